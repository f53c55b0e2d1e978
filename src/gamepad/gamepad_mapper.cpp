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

struct KeyOf {
  uint16_t button;
  uint32_t virtualKey;
};
constexpr KeyOf kArrows[] = {
    {PadState::kUp, kVkUp}, {PadState::kDown, kVkDown}, {PadState::kLeft, kVkLeft}, {PadState::kRight, kVkRight}};

}  // namespace

void GamepadMapper::Update(const PadState& pad, double ms, WindowEvents& events, Window& window, int width, int height) {
  Pointer(pad, ms, window, width, height);
  Buttons(pad.buttons, events, window, width, height);
  const bool ctrl = pad.rightTrigger >= kTriggerOn;
  if (ctrl != ctrl_) {
    if (ctrl) events.OnKeyDown(kVkControl, 1);
    else events.OnKeyUp(kVkControl);
    ctrl_ = ctrl;
  }
  Wheel(pad, ms, events);
  last_ = pad;
}

void GamepadMapper::Release(WindowEvents& events, Window& window) {
  Buttons(0, events, window, 0, 0);
  if (ctrl_) events.OnKeyUp(kVkControl);
  ctrl_ = false;
  last_ = PadState{};
  pushedMs_ = wheel_ = 0;
}

// A and B: a click at the pointer while it is over the game area, else the key; while a
// menu is open they (and the d-pad) walk the menu instead and the game sees nothing.
void GamepadMapper::Buttons(uint16_t now, WindowEvents& events, Window& window, int width, int height) {
  const uint16_t down = uint16_t(now & ~last_.buttons), up = uint16_t(last_.buttons & ~now);
  int x = -1, y = -1;
  window.GetPointer(x, y);
  const bool inside = Inside(x, y, width, height);
  struct Decide {
    uint16_t button;
    int code;
    uint32_t key;
    Went& went;
  } decides[] = {{PadState::kA, kInputLeft, kVkReturn, aWent_}, {PadState::kB, kInputRight, kVkEscape, bWent_}};
  for (Decide& d : decides) {
    if (down & d.button) {
      if (window.MenuKey(d.key)) {
        d.went = Went::ToMenu;
      } else if (inside) {
        d.went = Went::Click;
        events.OnButton(d.code, true, x, y);
      } else {
        d.went = Went::Key;
        events.OnKeyDown(d.key, 1);
      }
    } else if (up & d.button) {
      if (d.went == Went::Click) events.OnButton(d.code, false, x, y);
      else if (d.went == Went::Key) events.OnKeyUp(d.key);
      d.went = Went::Nowhere;
    }
  }
  for (const KeyOf& k : kArrows) {
    if ((down & k.button) && !window.MenuKey(k.virtualKey)) events.OnKeyDown(k.virtualKey, 1);
    if (up & k.button) events.OnKeyUp(k.virtualKey);
  }
  if (down & PadState::kStart) window.OpenMenu();
  if (down & PadState::kBack) events.OnWheel(120);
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
