// The SDL 2 sound device.
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>

bool SdlAudio::Open(MixSource& source, std::string& error) {
  Close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  subsystem_ = true;
  // Set before the device opens, because the callback uses it without a null check.
  source_ = &source;
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = static_cast<int>(kMixRate);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(kMixChannels);
  want.samples = 1024;  // about 23 ms a period
  want.callback = &SdlAudio::Callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    error = SDL_GetError();
    Close();
    return false;
  }
  // SDL opens a device paused; callbacks begin only after this.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

// Each step tests its own state, so a repeated call changes nothing and a half-finished Open is
// undone.
void SdlAudio::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // waits for a running callback to return
    device_ = 0;
  }
  // Cleared only after the device closes, since a running callback still reads it.
  source_ = nullptr;
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

void SdlAudio::Callback(void* self, uint8_t* stream, int bytes) {
  auto* audio = static_cast<SdlAudio*>(self);
  // SDL counts bytes, the mixer frames: 4096 bytes of 16-bit stereo give 4096 / (2 * 2) = 1024.
  auto frames = static_cast<uint32_t>(bytes) / (sizeof(int16_t) * kMixChannels);
  audio->source_->Mix(reinterpret_cast<int16_t*>(stream), frames);
}
