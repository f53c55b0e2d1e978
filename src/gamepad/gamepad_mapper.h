// GamepadMapper: what a gamepad's buttons and sticks mean to a game made for keyboard and
// mouse. Given the pad's state at each poll, it reports the changes as window events and
// moves the pointer:
//
//   A           left click at the pointer (Enter while the pointer is off the game area)
//   B           right click at the pointer (Escape while it is off the game area)
//   d-pad       the arrow keys
//   right trigger, held   Ctrl (skip)
//   left stick  the pointer, faster the longer it is pushed, kept inside the client area
//   right stick up/down   the wheel
//   Start       the menu bar (Window::OpenMenu)
//   Back        the history: one notch of the wheel up
//
// That is the default mapping; GamepadMapping (gamepad_config.h reads it from the engine's own
// settings) may give any control any action. A and B are a click or a key, never both: a game that takes either (a left click and Enter
// both "decide") would otherwise see two presses. No SDL here: the SDL side fills PadState.
#pragma once

#include <cstdint>

struct Window;
struct WindowEvents;

struct PadState {
  // The pad's controls, as bits of `buttons`; the triggers count as pressed past kTriggerOn.
  enum Button : uint16_t {
    kA = 1 << 0, kB = 1 << 1, kBack = 1 << 2, kStart = 1 << 3,
    kUp = 1 << 4, kDown = 1 << 5, kLeft = 1 << 6, kRight = 1 << 7,
    kX = 1 << 8, kY = 1 << 9, kLeftShoulder = 1 << 10, kRightShoulder = 1 << 11,
    kLeftTrigger = 1 << 12, kRightTrigger = 1 << 13,
  };
  static constexpr int kControlCount = 14;
  uint16_t buttons = 0;
  // -32768 … 32767, y down positive (SDL's convention); triggers 0 … 32767.
  int16_t leftX = 0, leftY = 0, rightX = 0, rightY = 0;
  int16_t leftTrigger = 0, rightTrigger = 0;
};

// What a control does. The sticks are fixed (the pointer, the wheel).
enum class PadAction : uint8_t { None, Decide, Cancel, Up, Down, Left, Right, Skip, Menu, History };
inline constexpr int kPadActionCount = 10;

// Which action each control (bit k of PadState::buttons is control k) performs.
struct GamepadMapping {
  PadAction action[PadState::kControlCount] = {
      PadAction::Decide, PadAction::Cancel, PadAction::History, PadAction::Menu,
      PadAction::Up,     PadAction::Down,   PadAction::Left,    PadAction::Right,
      PadAction::None,   PadAction::None,   PadAction::None,    PadAction::None,
      PadAction::None,   PadAction::Skip,
  };
};

class GamepadMapper {
 public:
  static constexpr int kDeadZone = 8000;
  static constexpr int kTriggerOn = 16000;
  static constexpr double kPointerSpeed = 500;   // pixels a second at full push, at first
  static constexpr double kAcceleration = 2;     // … up to three times that after kAccelMs
  static constexpr double kAccelMs = 1000;
  static constexpr double kWheelNotches = 8;     // notches a second at full push

  void SetMapping(const GamepadMapping& mapping) { mapping_ = mapping; }
  const GamepadMapping& Mapping() const { return mapping_; }
  // One poll: `ms` since the previous one (0 for the first).
  void Update(const PadState& pad, double ms, WindowEvents& events, Window& window, int width, int height);
  // The pad has gone: everything it held is released.
  void Release(WindowEvents& events, Window& window);

 private:
  // The actions held now, as bits (1 << PadAction).
  uint16_t ActionsOf(const PadState& pad) const;
  void Actions(uint16_t now, WindowEvents& events, Window& window, int width, int height);
  void Pointer(const PadState& pad, double ms, Window& window, int width, int height);
  void Wheel(const PadState& pad, double ms, WindowEvents& events);

  GamepadMapping mapping_;
  PadState last_;
  uint16_t lastActions_ = 0;
  // How A and B went down (a click, a key or into a menu), so they come up the same way.
  enum class Went : uint8_t { Nowhere, Click, Key, ToMenu };
  Went aWent_ = Went::Nowhere, bWent_ = Went::Nowhere;
  double pointerX_ = -1, pointerY_ = -1;  // where this mapper last put the pointer
  double pushedMs_ = 0;                    // how long the left stick has been pushed
  double wheel_ = 0;                       // wheel travel not yet reported (120 a notch)
};
