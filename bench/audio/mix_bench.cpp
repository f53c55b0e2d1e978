// Mixing: 32 channels and 4 streams playing at once for 10 seconds of output, pulled in
// device periods of 1024 frames. Goal: under 1 % of one core for that output (100 ms per
// 10 s). The peer is a plain loop that only adds 36 stereo 16-bit sources at the output rate
// with no resampling, volume or pan: the floor of what any mixer must do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/mixer.h"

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

void BM_Mix32ChannelsAnd4Streams(benchmark::State& state) {
  HMixer m;
  std::vector<std::unique_ptr<SoundBuffer>> buffers;
  // Effects and voices as games ship them: a mix of rates, widths and channel counts.
  const WaveFormat kinds[] = {Format(22050, 1, 16), Format(44100, 2, 16), Format(11025, 1, 8),
                              Format(44100, 1, 16)};
  for (int i = 0; i < 32; ++i) {
    const WaveFormat& f = kinds[i % 4];
    buffers.push_back(Filled(m, f, f.avgBytesPerSec * 2));
    buffers.back()->SetVolume(-100 * (i % 20));
    buffers.back()->SetPan(500 * (i % 9) - 2000);
    buffers.back()->Play(true);
  }
  for (int i = 0; i < 4; ++i) {  // the rings of streamed music: 8 s of CD audio
    buffers.push_back(Filled(m, Format(44100, 2, 16), 1411200));
    buffers.back()->Play(true);
  }
  std::vector<int16_t> out(kPeriod * 2);
  for (auto _ : state) {
    for (uint32_t done = 0; done < kSeconds * kMixRate; done += kPeriod) m.Mix(out.data(), kPeriod);
    benchmark::DoNotOptimize(out.data());
  }
  // Seconds of mixing per iteration over the 10 s of output it made, as a percentage.
  state.counters["share_of_core_%"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSeconds / 100.0,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Mix32ChannelsAnd4Streams)->Unit(benchmark::kMillisecond);

void BM_PeerPlainSumOf36Sources(benchmark::State& state) {
  std::vector<std::vector<int16_t>> sources(36, std::vector<int16_t>((kMixRate * 2 + kPeriod) * 2));
  for (auto& s : sources)
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 31);
  std::vector<int32_t> acc(kPeriod * 2);
  std::vector<int16_t> out(kPeriod * 2);
  for (auto _ : state) {
    size_t pos = 0;
    for (uint32_t done = 0; done < kSeconds * kMixRate; done += kPeriod) {
      std::fill(acc.begin(), acc.end(), 0);
      size_t at = (pos % (kMixRate * 2)) * 2;
      for (auto& s : sources)
        for (uint32_t i = 0; i < kPeriod * 2; ++i) acc[i] += s[at + i];
      for (uint32_t i = 0; i < kPeriod * 2; ++i)
        out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
      pos += kPeriod;
      benchmark::DoNotOptimize(out.data());
    }
  }
}
BENCHMARK(BM_PeerPlainSumOf36Sources)->Unit(benchmark::kMillisecond);

}  // namespace
