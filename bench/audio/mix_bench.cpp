// Mixing: 32 channels and 4 streams playing at once for 10 seconds of output, pulled in
// device periods of 1024 frames, against a peer doing the same work plainly: the same 36
// sources (the same bytes, rates, widths and channel counts), each resampled by the same
// linear interpolation at the same 32.32 step, with the same volume and pan gains, summed in
// floats and rounded and clamped the same way, one sample at a time with no runs or special
// cases. Both outputs are checked sample for sample (from fresh starts), and the figure is
// the pair's ratio (goal: no slower than the plain loop), with the mixer's share of one core
// for the 10 s beside it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include "audio/mixer.h"
#include "pair.h"

namespace {

constexpr uint32_t kSeconds = 10;
constexpr uint32_t kPeriod = 1024;

WaveFormat Format(uint32_t rate, uint16_t ch, uint16_t bits) {
  WaveFormat f;
  f.channels = ch;
  f.samplesPerSec = rate;
  f.bitsPerSample = bits;
  f.blockAlign = static_cast<uint16_t>(ch * bits / 8);
  f.avgBytesPerSec = rate * f.blockAlign;
  return f;
}

std::unique_ptr<SoundBuffer> Filled(HMixer& m, const WaveFormat& f, uint32_t bytes) {
  auto b = m.CreateBuffer(f, bytes);
  void *r1, *r2;
  uint32_t n1, n2;
  b->Lock(0, bytes, &r1, &n1, &r2, &n2);
  auto* p = static_cast<uint8_t*>(r1);
  for (uint32_t i = 0; i < n1; ++i) p[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
  b->Unlock(r1, n1, r2, n2);
  return b;
}

// Effects and voices as games ship them: a mix of rates, widths and channel counts, each
// with its volume and pan; then the rings of streamed music, 8 s of CD audio each.
struct Source {
  WaveFormat format;
  uint32_t bytes;
  int32_t volume, pan;
};
std::vector<Source> Sources() {
  const WaveFormat kinds[] = {Format(22050, 1, 16), Format(44100, 2, 16), Format(11025, 1, 8),
                              Format(44100, 1, 16)};
  std::vector<Source> v;
  for (int i = 0; i < 32; ++i) {
    const WaveFormat& f = kinds[i % 4];
    v.push_back({f, f.avgBytesPerSec * 2, -100 * (i % 20), 500 * (i % 9) - 2000});
  }
  for (int i = 0; i < 4; ++i) v.push_back({Format(44100, 2, 16), 1411200, 0, 0});
  return v;
}

uint8_t FillByte(uint32_t i) { return static_cast<uint8_t>(i * 37 + (i >> 7)); }

struct MixerRig {
  HMixer mixer;
  std::vector<std::unique_ptr<SoundBuffer>> buffers;
  MixerRig() {
    for (const Source& s : Sources()) {
      buffers.push_back(Filled(mixer, s.format, s.bytes));
      buffers.back()->SetVolume(s.volume);
      buffers.back()->SetPan(s.pan);
      buffers.back()->Play(true);
    }
  }
  ~MixerRig() { buffers.clear(); }
  void Mix(int16_t* out) { mixer.Mix(out, kPeriod); }
};

// The peer: every source as plain data, mixed frame by frame.
class PlainMixer {
 public:
  PlainMixer() {
    for (const Source& s : Sources()) {
      Voice v;
      v.bytes.resize(s.bytes);
      for (uint32_t i = 0; i < s.bytes; ++i) v.bytes[i] = FillByte(i);
      v.channels = s.format.channels;
      v.wide = s.format.bitsPerSample == 16;
      v.frames = s.bytes / s.format.blockAlign;
      v.step = (static_cast<uint64_t>(s.format.samplesPerSec) << 32) / kMixRate;
      // Volume and pan in hundredths of a decibel, as the sound buffers take them.
      const float level = Gain(s.volume);
      v.gainL = level * (s.pan > 0 ? Gain(-s.pan) : 1.0f);
      v.gainR = level * (s.pan < 0 ? Gain(s.pan) : 1.0f);
      voices_.push_back(std::move(v));
    }
  }
  void Mix(int16_t* out) {
    std::fill(acc_, acc_ + 2 * kPeriod, 0.0f);
    for (Voice& v : voices_) {
      const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
      for (uint32_t k = 0; k < kPeriod; ++k, v.position += v.step) {
        if (v.position >= end) v.position %= end;
        const uint32_t idx = static_cast<uint32_t>(v.position >> 32);
        const uint32_t next = idx + 1 < v.frames ? idx + 1 : 0;
        const float t = static_cast<float>(static_cast<uint32_t>(v.position)) * (1.0f / 4294967296.0f);
        float l = v.Sample(idx, 0);
        l += (v.Sample(next, 0) - l) * t;
        float r = l;
        if (v.channels == 2) {
          r = v.Sample(idx, 1);
          r += (v.Sample(next, 1) - r) * t;
        }
        acc_[2 * k] += l * v.gainL;
        acc_[2 * k + 1] += r * v.gainR;
      }
    }
    for (uint32_t i = 0; i < 2 * kPeriod; ++i) out[i] = static_cast<int16_t>(std::clamp(std::nearbyint(acc_[i]), -32768.0f, 32767.0f));
  }

 private:
  static float Gain(int32_t hundredths) {
    if (hundredths <= -10000) return 0.0f;
    if (hundredths >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
  }
  struct Voice {
    std::vector<uint8_t> bytes;
    uint16_t channels = 1;
    bool wide = true;
    uint32_t frames = 0;
    uint64_t step = 0, position = 0;
    float gainL = 1, gainR = 1;
    float Sample(uint32_t frame, int channel) const {
      const size_t i = static_cast<size_t>(frame) * channels + channel;
      if (wide) {
        int16_t v;
        std::memcpy(&v, bytes.data() + 2 * i, 2);
        return static_cast<float>(v);
      }
      return static_cast<float>((static_cast<int>(bytes[i]) - 128) * 256);
    }
  };
  std::vector<Voice> voices_;
  float acc_[2 * kPeriod];
};

constexpr uint32_t kPeriods = kSeconds * kMixRate / kPeriod;

// The first two seconds from fresh starts, sample for sample.
bool SameOutput() {
  MixerRig ours;
  PlainMixer peer;
  std::vector<int16_t> a(kPeriod * 2), b(kPeriod * 2);
  for (uint32_t p = 0; p < kPeriods / 5; ++p) {
    ours.Mix(a.data());
    peer.Mix(b.data());
    if (a != b) return false;
  }
  return true;
}

void BM_Mix32ChannelsAnd4Streams(benchmark::State& state) {
  MixerRig ours;
  PlainMixer peer;
  std::vector<int16_t> out(kPeriod * 2);
  MeasurePair(
      state,
      [&] {
        for (uint32_t p = 0; p < kPeriods; ++p) ours.Mix(out.data());
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        for (uint32_t p = 0; p < kPeriods; ++p) peer.Mix(out.data());
        benchmark::DoNotOptimize(out.data());
      },
      1, 1.0, SameOutput);
  // The mixer's seconds for the 10 s of output, as a percentage of one core.
  if (state.counters.count("tpx_ms")) state.counters["share_of_core_%"] = state.counters["tpx_ms"] / (kSeconds * 10.0);
  state.SetLabel("mix 32 channels + 4 streams, 10 s (peer: the same sources mixed plainly)");
}
BENCHMARK(BM_Mix32ChannelsAnd4Streams)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
