// SdlAudio: the sound device on SDL 2 audio. One callback-driven device, opened at 44 100 Hz
// stereo signed 16-bit (SDL converts when the hardware wants another format); the callback,
// on SDL's audio thread, asks the mixer for each period. SDL's audio subsystem is started by
// Open and stopped by Close, so nothing else of SDL is touched.
#pragma once

#include <cstdint>

#include "platform/audio_device.h"

class SdlAudio : public AudioDevice {
 public:
  SdlAudio() = default;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;
  ~SdlAudio() override { Close(); }

  bool Open(MixSource& source, std::string& error) override;
  void Close() override;

 private:
  static void Callback(void* self, uint8_t* stream, int bytes);
  MixSource* source_ = nullptr;
  uint32_t device_ = 0;
  bool subsystem_ = false;
};
