// AudioDevice: what pulls the engine's mixed sound out to the listener. The engine's mixer
// (src/audio/mixer.h) is the MixSource; a device either pulls from it on a thread of its own
// (the SDL backend, src/platform/sdl/) or is advanced by the game's own clock (the headless
// backend, src/platform/headless/headless_audio.h, which may also write the output to a
// WAVE file).
//
// The output format is fixed: 44 100 frames per second, 2 channels, signed 16-bit,
// interleaved left then right.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint32_t kMixRate = 44100;
inline constexpr uint32_t kMixChannels = 2;

struct MixSource {
  virtual ~MixSource() = default;
  // Fills `frames` frames of output (2 × frames samples); may be called from any thread.
  virtual void Mix(int16_t* out, uint32_t frames) = 0;
};

struct AudioDevice {
  virtual ~AudioDevice() = default;
  // Starts pulling from `source`; false with a one-line reason when there is no device.
  virtual bool Open(MixSource& source, std::string& error) = 0;
  // Stops pulling; after it returns the source is never called again.
  virtual void Close() = 0;
  // Devices on the game's clock: `ms` milliseconds of game time have passed. Real devices
  // run on their own time and ignore it.
  virtual void Advance(int32_t ms) { (void)ms; }
  // True for a device driven by Advance (the output moves only with the game's clock).
  virtual bool OnGameClock() const { return false; }
};
