// The sound module's entry (modules.h): built into tpx-sound.so with the rest of this folder.
#include "platform/modules.h"
#include "platform/sdl/sdl_audio.h"

namespace {
std::unique_ptr<AudioDevice> CreateDevice() { return std::make_unique<SdlAudio>(); }
}  // namespace

extern "C" __attribute__((visibility("default"))) const void* tpx_module() {
  static const HSoundModule entry{&CreateDevice};
  return &entry;
}
