#include "gamepad/gamepad_mapper.h"

#include <algorithm>
#include <cmath>

#include "app/input.h"
#include "platform/window.h"

namespace {

// A stick's push beyond the dead zone, 0 … 1 on each axis.
double Push(int v) {
  const int a = std::abs(v);
  if (a <= GamepadMapper::kDeadZone) return 0;
  const double p = double(a - GamepadMapper::kDeadZone) / (32767 - GamepadMapper::kDeadZone);
  return std::min(p, 1.0) * (v < 0 ? -1 : 1);
}

bool Inside(int x, int y, int width, int height) { return x >= 0 && y >= 0 && x < width && y < height; }

constexpr uint16_t Bit(PadAction a) { return uint16_t(1u << int(a)); }

struct KeyOf {
  PadAction action;
  uint32_t virtualKey;
};
constexpr KeyOf kArrows[] = {
    {PadAction::Up, kVkUp}, {PadAction::Down, kVkDown}, {PadAction::Left, kVkLeft}, {PadAction::Right, kVkRight}};

}  // namespace

void GamepadMapper::Update(const PadState& pad, double ms, WindowEvents& events, Window& window, int width, int height) {
  Pointer(pad, ms, window, width, height);
  Actions(ActionsOf(pad), events, window, width, height);
  Wheel(pad, ms, events);
  last_ = pad;
}

uint16_t GamepadMapper::ActionsOf(const PadState& pad) const {
  uint16_t controls = pad.buttons;
  if (pad.leftTrigger >= kTriggerOn) controls |= PadState::kLeftTrigger;
  if (pad.rightTrigger >= kTriggerOn) controls |= PadState::kRightTrigger;
  uint16_t actions = 0;
  for (int c = 0; c < PadState::kControlCount; ++c)
    if (controls & (1u << c)) actions |= Bit(mapping_.action[c]);
  return uint16_t(actions & ~Bit(PadAction::None));
}

void GamepadMapper::Release(WindowEvents& events, Window& window) {
  Actions(0, events, window, 0, 0);
  last_ = PadState{};
  pushedMs_ = wheel_ = 0;
}

// Decide and Cancel: a click at the pointer while it is over the game area, else the key;
// while a menu is open they (and the arrows) walk the menu instead and the game sees nothing.
void GamepadMapper::Actions(uint16_t now, WindowEvents& events, Window& window, int width, int height) {
  const uint16_t down = uint16_t(now & ~lastActions_), up = uint16_t(lastActions_ & ~now);
  lastActions_ = now;
  int x = -1, y = -1;
  window.GetPointer(x, y);
  const bool inside = Inside(x, y, width, height);
  struct Decide {
    PadAction action;
    int code;
    uint32_t key;
    Went& went;
  } decides[] = {{PadAction::Decide, kInputLeft, kVkReturn, aWent_}, {PadAction::Cancel, kInputRight, kVkEscape, bWent_}};
  for (Decide& d : decides) {
    if (down & Bit(d.action)) {
      if (window.MenuKey(d.key)) {
        d.went = Went::ToMenu;
      } else if (inside) {
        d.went = Went::Click;
        events.OnButton(d.code, true, x, y);
      } else {
        d.went = Went::Key;
        events.OnKeyDown(d.key, 1);
      }
    } else if (up & Bit(d.action)) {
      if (d.went == Went::Click) events.OnButton(d.code, false, x, y);
      else if (d.went == Went::Key) events.OnKeyUp(d.key);
      d.went = Went::Nowhere;
    }
  }
  for (const KeyOf& k : kArrows) {
    if ((down & Bit(k.action)) && !window.MenuKey(k.virtualKey)) events.OnKeyDown(k.virtualKey, 1);
    if (up & Bit(k.action)) events.OnKeyUp(k.virtualKey);
  }
  if (down & Bit(PadAction::Menu)) window.OpenMenu();
  if (down & Bit(PadAction::History)) events.OnWheel(120);
  if (down & Bit(PadAction::Skip)) events.OnKeyDown(kVkControl, 1);
  if (up & Bit(PadAction::Skip)) events.OnKeyUp(kVkControl);
}

// The pointer moves from where it is (the centre when it is off the game area) by the
// push squared, so small pushes aim finely, and faster the longer the stick stays pushed.
void GamepadMapper::Pointer(const PadState& pad, double ms, Window& window, int width, int height) {
  const double px = Push(pad.leftX), py = Push(pad.leftY);
  if (px == 0 && py == 0) {
    pushedMs_ = 0;
    return;
  }
  if (width <= 0 || height <= 0) return;
  int x = -1, y = -1;
  window.GetPointer(x, y);
  // The player's mouse may have moved it since: start from where it really is.
  if (!Inside(x, y, width, height)) {
    pointerX_ = width / 2;
    pointerY_ = height / 2;
  } else if (std::lround(pointerX_) != x || std::lround(pointerY_) != y) {
    pointerX_ = x;
    pointerY_ = y;
  }
  pushedMs_ += ms;
  const double speed = kPointerSpeed * (1 + kAcceleration * std::min(pushedMs_, kAccelMs) / kAccelMs);
  pointerX_ = std::clamp(pointerX_ + px * std::abs(px) * speed * ms / 1000, 0.0, double(width - 1));
  pointerY_ = std::clamp(pointerY_ + py * std::abs(py) * speed * ms / 1000, 0.0, double(height - 1));
  window.MovePointer(int(std::lround(pointerX_)), int(std::lround(pointerY_)));
}

// Up (negative y) turns the wheel up (positive notches), as it scrolls back.
void GamepadMapper::Wheel(const PadState& pad, double ms, WindowEvents& events) {
  const double p = Push(pad.rightY);
  if (p == 0) {
    wheel_ = 0;
    return;
  }
  if ((wheel_ > 0) != (-p > 0)) wheel_ = 0;  // turned the other way: start afresh
  wheel_ += -p * kWheelNotches * 120 * ms / 1000;
  const int notches = int(wheel_ / 120);
  if (notches != 0) {
    events.OnWheel(notches * 120);
    wheel_ -= notches * 120;
  }
}
