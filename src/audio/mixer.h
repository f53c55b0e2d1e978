// HMixer: the engine's own sound output. Every SoundBuffer it creates is mixed, when playing,
// into 44 100 Hz stereo 16-bit output: 8- or 16-bit PCM, mono or stereo, at any rate
// (resampled by linear interpolation; a source at the output rate is copied sample-exact),
// with a volume and a pan in hundredths of a decibel (amplitude 10^(hundredths / 2000)).
// Each buffer's sample memory is counted in the memory budget (res/memory.h); CreateBuffer
// gives none when it would pass the budget.
//
// Threads: one recursive mutex guards every buffer's state and memory. Mix holds it for one
// pass; Lock takes it and Unlock gives it back, so a writer and the mixing thread never touch
// the same bytes at once. A pass is short (one device period), so the wait is too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_device.h"
#include "platform/sound_output.h"

class HMixerBuffer;

// The mixed sum (floats, full scale 32768) as 16-bit samples: rounded to nearest (even on a
// tie) and clamped to the 16-bit range.
void ConvertMixedSamples(const float* acc, int16_t* out, size_t n);

class HMixer : public SoundOutput, public MixSource {
 public:
  HMixer() = default;
  HMixer(const HMixer&) = delete;
  HMixer& operator=(const HMixer&) = delete;
  ~HMixer() override;

  std::unique_ptr<SoundBuffer> CreateBuffer(const WaveFormat& format, uint32_t bytes) override;
  void Mix(int16_t* out, uint32_t frames) override;

  // How many buffers exist and how many are playing (tests, diagnostics).
  int BufferCount();
  int PlayingCount();

 private:
  friend class HMixerBuffer;
  void Remove(HMixerBuffer* buffer);
  std::recursive_mutex mutex_;
  std::vector<HMixerBuffer*> buffers_;
  std::vector<float> accumulator_;
};
