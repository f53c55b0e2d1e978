// Window: what the engine core asks of the game window. Implemented by the Qt backend
// (src/platform/qt) and the headless backend (src/platform/headless).
#pragma once

#include <cstdint>

struct Window {
  virtual ~Window() = default;
  // Shows the back buffer: width × height pixels of 32-bit B,G,R,X, `stride` bytes a row.
  // The memory stays the engine's; the window may keep pointing at it until the next call.
  virtual void Present(const uint32_t* pixels, int width, int height, int stride) = 0;
};
