// The SDL 2 sound device.
#include "platform/sdl/sdl_audio.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/log.h"

namespace {

// The sound libraries under SDL (ALSA above all) print their own complaints on standard error
// while SDL probes them, for instance when the machine has no sound card. While the device
// opens, standard error goes to a scratch file; what they said is logged at info level and
// the game says "no sound device" once, in its own words, when none opened.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    scratch_ = std::tmpfile();
    if (scratch_) saved_ = dup(2);
    if (saved_ >= 0 && dup2(fileno(scratch_), 2) < 0) {
      close(saved_);
      saved_ = -1;
    }
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
    if (!scratch_) return;
    std::string said;
    char chunk[512];
    std::rewind(scratch_);
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, scratch_)) > 0 && said.size() < 8192;) said.append(chunk, n);
    std::fclose(scratch_);
    while (!said.empty() && said.back() == '\n') said.pop_back();
    if (!said.empty()) Log(LogLevel::Info, "sound libraries: %s", said.c_str());
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  FILE* scratch_ = nullptr;
  int saved_ = -1;
};

}  // namespace

bool SdlAudio::Open(MixSource& source, std::string& error) {
  Close();
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  subsystem_ = true;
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
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::Close() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // waits for a running callback to return
    device_ = 0;
  }
  source_ = nullptr;
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

void SdlAudio::Callback(void* self, uint8_t* stream, int bytes) {
  auto* audio = static_cast<SdlAudio*>(self);
  auto frames = static_cast<uint32_t>(bytes) / (sizeof(int16_t) * kMixChannels);
  audio->source_->Mix(reinterpret_cast<int16_t*>(stream), frames);
}
