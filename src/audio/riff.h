// The RIFF/WAVE chunk walk: "RIFF", size R, "WAVE", then chunks (identifier, size n, n bytes,
// a pad byte when n is odd) up to offset 8 + R. The first "fmt " gives the wave format, the
// first "data" after it the samples; everything else is skipped.
//
// Checked against the data's own length: a RIFF size beyond the data is cut to the data, and
// a format or data chunk whose contents run past it is refused like a missing one, so no
// byte outside the data is ever read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sound_output.h"

enum class RiffResult {
  Ok,
  NotSound,  // no "RIFF" … "WAVE" header
  Unusable,  // no format chunk before the first data chunk, or no data chunk, or cut short
};

struct RiffWave {
  WaveFormat format;
  const uint8_t* samples = nullptr;
  uint32_t sampleBytes = 0;
};

RiffResult ParseRiffWave(const uint8_t* data, size_t size, RiffWave& wave);
