// The media reader on FFmpeg: libavformat demuxes the data from memory (a custom I/O context
// over the caller's bytes), libavcodec decodes the first audio stream, libswresample turns it
// into interleaved signed 16-bit PCM at the stream's own rate (more than two channels mixed
// down to stereo). Each reader has one worker thread, started with the first request, that
// carries out the requests in order and runs every callback.
#pragma once

#include <memory>

#include "platform/media_reader.h"

struct FfmpegMediaReaderFactory : MediaReaderFactory {
  std::unique_ptr<MediaReader> CreateReader() override;
};

std::unique_ptr<MediaReader> CreateFfmpegMediaReader();
