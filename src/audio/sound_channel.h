// HSoundChannel: one sound channel — a buffer on the sound output holding one sound, the
// resource it came from, its volume, pan, volume class and fade. Every audio stream embeds
// one as its `channel`. LoadSound fills it from RIFF/WAVE data (riff.h walks the chunks).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/sound_output.h"
#include "res/hstring.h"

struct HSoundDevice;
struct HByteBuffer;

struct HSoundChannel {
  std::unique_ptr<SoundBuffer> buffer;
  HString name;
  uint8_t loadState = 0;  // 0 empty, 1 named only (streams), 2 loaded
  uint8_t playing = 0;
  int8_t volume = 100;
  int8_t pan = 0;
  int8_t fadeLevel = 100;
  int8_t volumeClass = 0;
  uint8_t silent = 0;
  uint8_t looping = 0;
  uint8_t fading = 0;
  uint32_t fadeElapsed = 0;
  uint32_t fadeDuration = 0;
  HSoundDevice* device = nullptr;  // set by the device

  // Loads RIFF/WAVE data through the pack manager (nothing without a device).
  void LoadSound(const char* request);
  // Replaces the buffer by a new one of `bytes` bytes in `format` (empty when refused); the
  // channel becomes empty (name, loadState, playing, fading).
  void CreateChannelBuffer(const WaveFormat& format, uint32_t bytes);
  // Copies `bytes` bytes into the buffer from its start; false when it cannot be locked.
  bool Fill(const uint8_t* data, uint32_t bytes);
  // Releases the buffer: name empty; loadState, playing, fading 0.
  void ReleaseBuffer();
  void PlaySound(bool loop);
  void StopSound(uint32_t fadeMilliseconds);
  void SetVolume(int32_t value);
  void SetPan(int32_t value);
  void SetClass(int32_t value) { volumeClass = static_cast<int8_t>(value); }
  void ApplyVolume();
  void ApplyPan();
  // One tick of a running fade; true when it is over (the caller ends the sound).
  bool AdvanceFade(int32_t elapsed);
  // The end of a fade or a stop: silence, flags cleared, level back to 100.
  void EndPlay();
  // The saved record.
  void Save(HByteBuffer& out) const;
};
