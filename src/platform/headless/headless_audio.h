// HeadlessAudio: the sound device of a headless run. It has no sound card: the mixer is run
// on the game's clock, exactly as many output frames as the ticks' time steps add up to
// (44.1 frames a millisecond, the fraction carried over), so play cursors and "is playing"
// advance with the ticks and every run is the same. With a file name (--audio-out) the output
// is also written there as a RIFF/WAVE file, 44 100 Hz stereo 16-bit; its header is completed
// when the device closes.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/audio_device.h"

class HeadlessAudio : public AudioDevice {
 public:
  explicit HeadlessAudio(std::string outFile = {}) : outFile_(std::move(outFile)) {}
  ~HeadlessAudio() override { Close(); }

  bool Open(MixSource& source, std::string& error) override;
  void Close() override;
  void Advance(int32_t ms) override;
  bool OnGameClock() const override { return true; }

  // Output frames produced so far.
  uint64_t FramesMixed() const { return frames_; }

 private:
  void Produce(uint64_t frames);
  std::string outFile_;
  MixSource* source_ = nullptr;
  FILE* file_ = nullptr;
  uint64_t milliseconds_ = 0;
  uint64_t frames_ = 0;
  uint64_t dataBytes_ = 0;
  std::vector<int16_t> block_;
};

// Writes a canonical 44-byte RIFF/WAVE header of PCM data (also used to patch the sizes).
void WriteWaveHeader(FILE* file, uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes);
