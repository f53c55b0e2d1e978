// The sound module's entry (modules.h): built into tpx-sound.so with the rest of this folder
// and, in a build with gamepads, SDL's game controllers (src/gamepad adds them).
#include "platform/modules.h"
#include "platform/sdl/sdl_audio.h"
#if TPX_WITH_GAMEPAD
#include "gamepad/sdl_gamepad.h"
#endif

namespace {
std::unique_ptr<AudioDevice> CreateDevice() { return std::make_unique<SdlAudio>(); }
}  // namespace

extern "C" __attribute__((visibility("default"))) const void* tpx_module() {
#if TPX_WITH_GAMEPAD
  constexpr auto openGamepads = &OpenSdlGamepads;
#else
  constexpr decltype(HSoundModule::openGamepads) openGamepads = nullptr;
#endif
  static const HSoundModule entry{&CreateDevice, openGamepads};
  return &entry;
}
