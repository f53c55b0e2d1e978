// InputSource: a device besides the window's keyboard and mouse that plays the game the way
// they do (a gamepad). The main loop polls it once a pass, right after the window's own
// events, on the engine's thread; it reports through the same WindowEvents the window uses
// and moves the pointer through the Window, so the game sees only keys, buttons, the wheel
// and the pointer. `nowMs` is the engine's clock (the virtual one of a --step run).
#pragma once

#include <cstdint>

struct Window;
struct WindowEvents;

struct InputSource {
  virtual ~InputSource() = default;
  virtual void Poll(WindowEvents& events, Window& window, int clientWidth, int clientHeight, uint32_t nowMs) = 0;
};
