// Helpers of the audio tests: RIFF/WAVE bytes made in memory, tones, and measures of mixed
// output (level in dB, peak, frequency by zero crossings, where the sound starts and ends).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sound_output.h"

namespace audiotest {

inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
inline void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
inline void Chunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body) {
  v.insert(v.end(), id, id + 4);
  Put32(v, static_cast<uint32_t>(body.size()));
  v.insert(v.end(), body.begin(), body.end());
  if (body.size() & 1) v.push_back(0);
}
inline std::vector<uint8_t> FmtBody(const WaveFormat& f) {
  std::vector<uint8_t> b;
  Put16(b, f.formatTag);
  Put16(b, f.channels);
  Put32(b, f.samplesPerSec);
  Put32(b, f.avgBytesPerSec);
  Put16(b, f.blockAlign);
  Put16(b, f.bitsPerSample);
  return b;
}
inline WaveFormat Format(uint32_t rate, uint16_t channels, uint16_t bits) {
  WaveFormat f;
  f.channels = channels;
  f.samplesPerSec = rate;
  f.bitsPerSample = bits;
  f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}
// RIFF("WAVE", fmt, [extra chunks], data).
inline std::vector<uint8_t> Wave(const WaveFormat& f, const std::vector<uint8_t>& samples,
                                 const std::vector<uint8_t>& between = {}) {
  std::vector<uint8_t> body;
  Chunk(body, "fmt ", FmtBody(f));
  body.insert(body.end(), between.begin(), between.end());
  Chunk(body, "data", samples);
  std::vector<uint8_t> v{'R', 'I', 'F', 'F'};
  Put32(v, static_cast<uint32_t>(body.size() + 4));
  v.insert(v.end(), {'W', 'A', 'V', 'E'});
  v.insert(v.end(), body.begin(), body.end());
  return v;
}
// `frames` frames of a sine of `hz` at `amplitude` (of full scale 1.0) in format f.
inline std::vector<uint8_t> Tone(const WaveFormat& f, double hz, uint32_t frames, double amplitude = 1.0) {
  std::vector<uint8_t> v;
  for (uint32_t i = 0; i < frames; ++i) {
    double s = amplitude * std::sin(2 * M_PI * hz * i / f.samplesPerSec);
    for (int c = 0; c < f.channels; ++c) {
      if (f.bitsPerSample == 16) {
        Put16(v, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767))));
      } else {
        v.push_back(static_cast<uint8_t>(std::lround(128 + s * 127)));
      }
    }
  }
  return v;
}

// Milliseconds of output as frames.
inline size_t Ms(double ms) { return static_cast<size_t>(ms * 44.1); }

// Interleaved stereo 16-bit output.
struct Output {
  std::vector<int16_t> s;
  size_t Frames() const { return s.size() / 2; }
  int16_t L(size_t i) const { return s[2 * i]; }
  int16_t R(size_t i) const { return s[2 * i + 1]; }
  // RMS of one side (0 left, 1 right) over [from, to) frames, in dB of full scale.
  double Db(size_t from, size_t to, int side) const {
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
      double x = s[2 * i + side] / 32768.0;
      sum += x * x;
    }
    double rms = std::sqrt(sum / static_cast<double>(to - from));
    return rms > 0 ? 20 * std::log10(rms) : -200;
  }
  int Peak(size_t from, size_t to, int side) const {
    int p = 0;
    for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(static_cast<int>(s[2 * i + side])));
    return p;
  }
  // Frequency by counting upward zero crossings of the left side over [from, to).
  double Hz(size_t from, size_t to) const {
    int n = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to; ++i) {
      if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) {
        if (n == 0) first = i;
        last = i;
        ++n;
      }
    }
    return n > 1 ? (n - 1) * 44100.0 / static_cast<double>(last - first) : 0;
  }
  bool Heard(size_t i) const { return std::abs(L(i)) > 2 || std::abs(R(i)) > 2; }
  // The last frame (exclusive) in [from, to) where either side is not silent.
  size_t EndOfSound(size_t from = 0, size_t to = SIZE_MAX) const {
    size_t end = from;
    for (size_t i = from; i < std::min(to, Frames()); ++i)
      if (Heard(i)) end = i + 1;
    return end;
  }
  // The first frame from `from` where the sound is heard (Frames() when never).
  size_t StartOfSound(size_t from) const {
    for (size_t i = from; i < Frames(); ++i)
      if (Heard(i)) return i;
    return Frames();
  }
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The samples of a 44-byte-header WAVE file written by the headless device.
inline Output ReadWave(const std::string& path) {
  Output o;
  std::string bytes = ReadFile(path);
  if (bytes.size() < 44) return o;
  o.s.resize((bytes.size() - 44) / 2);
  std::memcpy(o.s.data(), bytes.data() + 44, o.s.size() * 2);
  return o;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace audiotest
