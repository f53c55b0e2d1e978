// Fuzz target: the RIFF/WAVE chunk walk, then — for data it accepts — the samples played
// through the mixer in the format the data claims, looping, for a few device periods.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio/mixer.h"
#include "audio/riff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  RiffWave wave;
  if (ParseRiffWave(data, size, wave) != RiffResult::Ok) return 0;
  // What the walk hands out lies inside the input.
  if (wave.samples < data || wave.samples + wave.sampleBytes > data + size) __builtin_trap();
  HMixer mixer;
  auto buffer = mixer.CreateBuffer(wave.format, wave.sampleBytes);
  if (!buffer) return 0;
  void *r1, *r2;
  uint32_t n1, n2;
  if (buffer->Lock(0, wave.sampleBytes, &r1, &n1, &r2, &n2)) {
    std::memcpy(r1, wave.samples, n1);
    buffer->Unlock(r1, n1, r2, n2);
  }
  buffer->SetVolume(-600);
  buffer->SetPan(static_cast<int32_t>(wave.sampleBytes % 20001) - 10000);
  buffer->Play(true);
  int16_t out[2 * 512];
  for (int i = 0; i < 4; ++i) mixer.Mix(out, 512);
  (void)buffer->GetCurrentPosition();
  return 0;
}
