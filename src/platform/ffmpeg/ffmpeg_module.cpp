// The media module's entry (modules.h): built into tpx-media.so with the rest of this folder.
#include "platform/ffmpeg/media_reader_ffmpeg.h"
#include "platform/modules.h"

namespace {
std::unique_ptr<MediaReaderFactory> CreateFactory() { return std::make_unique<FfmpegMediaReaderFactory>(); }
}  // namespace

extern "C" __attribute__((visibility("default"))) const void* tpx_module() {
  static const HMediaModule entry{&CreateMoviePlayer, &CreateFactory};
  return &entry;
}
