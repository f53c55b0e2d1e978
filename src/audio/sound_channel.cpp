// One sound channel: loading RIFF/WAVE data, play, stop, fades, volume and pan.
#include "audio/sound_channel.h"

#include <cstring>

#include "audio/audio_messages.h"
#include "audio/riff.h"
#include "audio/sound_device.h"
#include "platform/log.h"
#include "res/exception.h"
#include "res/explain.h"
#include "res/pack.h"

// Loads one sound through the pack manager into a device buffer, then plays, stops and fades it.
// LoadSound must succeed first: it sets `loadState` to 2, without which StopSound does nothing.
// Volume, class level and fade level are combined anew on each change and pushed to the buffer,
// which does the attenuating.
void HSoundChannel::ReleaseBuffer() {
  buffer.reset();
  name.Set(static_cast<const char*>(nullptr));
  loadState = 0;
  playing = 0;
  fading = 0;
}

void HSoundChannel::CreateChannelBuffer(const WaveFormat& format, uint32_t bytes) {
  ReleaseBuffer();
  if (device && device->directSound) buffer = device->directSound->CreateBuffer(format, bytes);
}

bool HSoundChannel::Fill(const uint8_t* data, uint32_t bytes) {
  if (!buffer || bytes == 0) return false;
  void* r1 = nullptr;
  void* r2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // In the mixer's buffer a successful Lock holds the mixer's mutex until Unlock, so nothing
  // between the two may return early.
  if (!buffer->Lock(0, bytes, &r1, &n1, &r2, &n2)) return false;
  std::memcpy(r1, data, n1);
  if (r2 && n2) std::memcpy(r2, data + n1, n2);
  buffer->Unlock(r1, n1, r2, n2);
  return true;
}

namespace {

// The standard-error line of a refused sound: the file, what it is, and what to do.
void ExplainRefusedSound(const HPackManager& packs, const char* request, RiffResult r) {
  const std::string where = DescribeFoundResource(packs, request);
  const std::string convert = "convert it with `ffmpeg -i IN -c:a pcm_s16le OUT.wav`";
  if (r == RiffResult::NotSound)
    SetFailureDetail(where + " is " + DescribeDataKind(packs.loaded.data, packs.loaded.size) +
                     ", not a RIFF/WAVE sound: SoundLoad plays WAVE files (compressed music and voices play on the "
                     "streams, AudioLoad), or " + convert);
  else
    SetFailureDetail(where + " is a RIFF/WAVE file without a format chunk before its first data chunk, or without a "
                     "data chunk: save it again as PCM WAVE, or " + convert);
}

}  // namespace

void HSoundChannel::LoadSound(const char* request) {
  if (!device || !device->directSound) return;
  ReleaseBuffer();
  silent = 0;
  HPackManager& packs = device->packs;
  packs.Load(request);
  RiffWave wave;
  RiffResult r = ParseRiffWave(packs.loaded.data, static_cast<size_t>(packs.loaded.size), wave);
  if (r != RiffResult::Ok) {
    // The explanation reads `packs.loaded`, so it has to be built before the data is dropped.
    ExplainRefusedSound(packs, request, r);
    packs.loaded.Resize(0);
    RaiseException("%s", r == RiffResult::NotSound ? kMsgNotSoundData : kMsgUnusableSoundData);
  }
  CreateChannelBuffer(wave.format, wave.sampleBytes);
  if (buffer && Fill(wave.samples, wave.sampleBytes)) {
    name.Set(request);
    loadState = 2;
  } else {
    // No buffer or a failed copy raises nothing: the channel just stays empty, with `loadState` 0.
    buffer.reset();
  }
  // `wave.samples` points into the loaded data, which can go only once Fill has copied it.
  packs.loaded.Resize(0);
}

void HSoundChannel::PlaySound(bool loop) {
  if (!buffer) return;
  buffer->Stop();
  ApplyPan();
  // EndPlay resets `fadeLevel` without touching the buffer, so a faded-out sound gets its level
  // back here, before it is heard.
  ApplyVolume();
  buffer->SetCurrentPosition(0);
  buffer->Play(loop);
  playing = 1;
  looping = loop ? 1 : 0;
}

void HSoundChannel::EndPlay() {
  if (buffer) buffer->Stop();
  looping = 0;
  fading = 0;
  playing = 0;
  silent = 0;
  fadeLevel = 100;
}

void HSoundChannel::StopSound(uint32_t fadeMilliseconds) {
  if (loadState != 2) return;
  if (fadeMilliseconds == 0) {
    EndPlay();
    return;
  }
  // A second stop during a fade keeps the elapsed time: 500 ms in, a new duration of 600 leaves
  // 100 ms.
  if (!fading) fadeElapsed = 0;
  fading = 1;
  fadeDuration = fadeMilliseconds;
  playing = 0;
  silent = 0;
}

bool HSoundChannel::AdvanceFade(int32_t elapsed) {
  fadeElapsed += static_cast<uint32_t>(elapsed);
  // A negative step ends the fade at once. The comparison also rules out a zero divisor; 250 of
  // 1000 ms gives level 75.
  if (elapsed >= 0 && fadeElapsed < fadeDuration) {
    fadeLevel = static_cast<int8_t>(100 - fadeElapsed * 100u / fadeDuration);
    ApplyVolume();
    return false;
  }
  return true;
}

void HSoundChannel::SetVolume(int32_t value) {
  volume = static_cast<int8_t>(value);
  ApplyVolume();
}

void HSoundChannel::SetPan(int32_t value) {
  pan = static_cast<int8_t>(value);
  ApplyPan();
}

void HSoundChannel::ApplyVolume() {
  if (!buffer || !device) return;
  // An out-of-range class falls back to class 0. Volume 80, class 100 and fade 50 give p = 40,
  // hence -3000.
  int c = volumeClass >= 0 && volumeClass < kVolumeClassCount ? volumeClass : 0;
  buffer->SetVolume(VolumeLaw(volume, device->ClassLevel(c), fadeLevel));
}

void HSoundChannel::ApplyPan() {
  // Pan 30 becomes -3500, which quiets the right side by 35 dB.
  if (buffer) buffer->SetPan(PanLaw(pan));
}
