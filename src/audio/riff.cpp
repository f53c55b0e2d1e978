// The RIFF/WAVE chunk walk.
#include "audio/riff.h"

#include <cstring>

namespace {

// Little-endian, read byte by byte, so p needs no alignment. The casts come before the shifts to
// keep the top byte out of a signed int's sign bit.
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

RiffResult ParseRiffWave(const uint8_t* data, size_t size, RiffWave& wave) {
  // The size test comes first, so the compares stay within the 12 header bytes.
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return RiffResult::NotSound;
  // In 64 bits, so a huge stored size cannot wrap to a small end.
  uint64_t end = 8 + static_cast<uint64_t>(Get32(data + 4));
  if (end > size) end = size;
  const uint8_t* fmt = nullptr;
  uint32_t fmtSize = 0;
  uint64_t pos = 12;
  while (pos + 8 <= end) {
    const uint8_t* id = data + pos;
    uint32_t n = Get32(data + pos + 4);
    pos += 8;
    if (std::memcmp(id, "fmt ", 4) == 0) {
      fmt = data + pos;
      fmtSize = n;
    } else if (std::memcmp(id, "data", 4) == 0) {
      // The last field read below ends at byte 16, so a shorter format chunk is refused.
      if (!fmt || fmtSize < 16 || fmt + fmtSize > data + size) return RiffResult::Unusable;
      if (pos + n > size) return RiffResult::Unusable;
      WaveFormat& f = wave.format;
      f.formatTag = Get16(fmt);
      f.channels = Get16(fmt + 2);
      f.samplesPerSec = Get32(fmt + 4);
      f.avgBytesPerSec = Get32(fmt + 8);
      f.blockAlign = Get16(fmt + 12);
      f.bitsPerSample = Get16(fmt + 14);
      // Points into the caller's data, which must outlive its use. On failure wave is left
      // unchanged.
      wave.samples = data + pos;
      wave.sampleBytes = n;
      return RiffResult::Ok;
    }
    // A chunk of 5 bytes takes 6 with its pad byte.
    pos += n + (n & 1u);
  }
  return RiffResult::Unusable;
}
