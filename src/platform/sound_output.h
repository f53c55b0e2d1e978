// SoundOutput: the sound device the engine plays through, and SoundBuffer: one secondary
// buffer of PCM data on it. These are exactly the operations the sound device, sound data
// loading and streamed audio use; nothing else of a sound system is relied on.
//
// The engine's own mixer implements both (src/audio/): it mixes every playing buffer into
// 44 100 Hz stereo 16-bit output. The SDL backend (src/platform/sdl/) pulls that output
// from an audio device; the headless backend advances it on the virtual clock and may write
// it to a WAVE file (--audio-out).
//
// Threads: every operation may be called from the engine's thread and from the media
// reader's threads at the same time. Writes into a buffer's memory (between Lock and
// Unlock) are serialised by the caller; the other operations need no outside lock.
#pragma once

#include <cstdint>
#include <memory>

// The wave format a buffer is created with, as RIFF/WAVE data and decoders describe it
// (the fields of WAVEFORMATEX). Only PCM (formatTag 1) of 8 or 16 bits, 1 or 2 channels,
// at any rate, is accepted.
struct WaveFormat {
  uint16_t formatTag = 1;
  uint16_t channels = 2;
  uint32_t samplesPerSec = 44100;
  uint32_t avgBytesPerSec = 176400;
  uint16_t blockAlign = 4;
  uint16_t bitsPerSample = 16;
};

constexpr int32_t kSoundVolumeSilent = -10000;  // hundredths of a decibel
constexpr int32_t kSoundVolumeFull = 0;
constexpr int32_t kSoundPanLeft = -10000;        // a negative pan attenuates the right side
constexpr int32_t kSoundPanRight = 10000;

// One buffer of exactly the size it was created with. Destroying it releases it (it stops
// being heard at once).
struct SoundBuffer {
  virtual ~SoundBuffer() = default;

  // One or two writable regions that together cover `bytes` bytes from `offset`; the second
  // begins at the buffer's start when the range wraps (else it is null with size 0). False
  // when the range is not inside the buffer.
  virtual bool Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* size1,
                    void** region2, uint32_t* size2) = 0;
  virtual void Unlock(void* region1, uint32_t size1, void* region2, uint32_t size2) = 0;

  // Hundredths of a decibel, kSoundVolumeSilent … kSoundVolumeFull; the level of this buffer.
  virtual void SetVolume(int32_t volume) = 0;
  // Hundredths of a decibel, kSoundPanLeft … kSoundPanRight.
  virtual void SetPan(int32_t pan) = 0;
  // The byte offset the next play starts from.
  virtual void SetCurrentPosition(uint32_t offset) = 0;
  // Plays from the current position; at the end it stops, or wraps to its start when
  // looping. Play(false) on a playing buffer lets it stop at its end without interrupting it.
  virtual void Play(bool looping) = 0;
  // Silence at once; the position stays.
  virtual void Stop() = 0;
  virtual bool IsPlaying() const = 0;
  // The play cursor's byte offset in the buffer.
  virtual uint32_t GetCurrentPosition() const = 0;

  virtual uint32_t Size() const = 0;
  virtual const WaveFormat& Format() const = 0;
};

struct SoundOutput {
  virtual ~SoundOutput() = default;
  // A buffer of exactly `bytes` bytes in `format`, silent and stopped at position 0; null when
  // the format is not accepted or the size is 0.
  virtual std::unique_ptr<SoundBuffer> CreateBuffer(const WaveFormat& format, uint32_t bytes) = 0;
};
