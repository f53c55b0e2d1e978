// The sound device: start-up, volume classes, fades, the game clock's output, shut-down.
#include "audio/sound_device.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/audio_device.h"
#include "script/system.h"

// The product is taken in 64 bits before dividing. Volume 80, class 50 and fade 100 give p = 40,
// so (40 - 100) * 50 = -3000.
int32_t VolumeLaw(int32_t volume, int32_t classLevel, int32_t fadeLevel) {
  int64_t p = static_cast<int64_t>(volume) * classLevel * fadeLevel / 10000;
  if (p <= 0) return kSoundVolumeSilent;
  if (p >= 100) return kSoundVolumeFull;
  return static_cast<int32_t>((p - 100) * 50);
}

// For example, 25 gives -3750 and -25 gives 3750.
int32_t PanLaw(int32_t k) {
  if (k == 0 || k >= 100 || k <= -100) return 0;
  return k > 0 ? (k - 100) * 50 : (100 + k) * 50;
}

// Channels and streams keep a pointer back to this object, so it must stay at one address.
HSoundDevice::HSoundDevice(HPackManager& packs, HSystem& system) : packs(packs), system(system) {
  for (HSoundChannel& c : channels) c.device = this;
  for (HAudioStream& s : streams) s.channel.device = this;
}

HSoundDevice::~HSoundDevice() { ReleaseDevice(); }

bool HSoundDevice::OnGameClock() const { return audioDevice && audioDevice->OnGameClock(); }

// directSound is set only when the device opens, and the other methods take a null there as
// silence. said_ keeps the message to one line however often a start fails.
void HSoundDevice::StartDevice() {
  std::string error = "no audio device";
  if (!directSound && audioDevice && audioDevice->Open(mixer, error)) directSound = &mixer;
  if (!directSound) {
    if (!said_) std::fprintf(stderr, "tpx: no sound device (%s); the game runs silent\n", error.c_str());
    said_ = true;
    return;
  }
  for (HAudioStream& s : streams) s.Construct(*this);
  RefreshVolumes();
}

// Reads the slots and then applies them. Stream 4 is not touched here; PlaySampleVoice sets its
// level for each sample.
void HSoundDevice::RefreshVolumes() {
  for (int c = 0; c < kVolumeClassCount; ++c) classVolume[c] = system.GetSystemVariable(kVolumeClassSlot + c);
  for (HSoundChannel& c : channels) c.ApplyVolume();
  for (int s = 0; s < kSavedStreamCount; ++s) streams[s].channel.ApplyVolume();
}

// c must be a valid class, as it is not checked here. ApplyVolume calls this, so each volume it
// sets uses the slot's present value.
int32_t HSoundDevice::ClassLevel(int c) {
  classVolume[c] = system.GetSystemVariable(kVolumeClassSlot + c);
  return classVolume[c];
}

void HSoundDevice::TickSound(int32_t elapsed) {
  // Recorded even when there is no sound output.
  tickStep = elapsed;
  if (!directSound) return;
  // The player's levels are the configuration slots, live: a changed slot is heard from the
  // next tick on, whoever changed it (the settings dialog, ConfigSet, the script).
  for (int c = 0; c < kVolumeClassCount; ++c) {
    if (classVolume[c] != system.GetSystemVariable(kVolumeClassSlot + c)) {
      // One call takes in all the slots, so the search can stop at the first change.
      RefreshVolumes();
      break;
    }
  }
  for (HSoundChannel& c : channels) {
    // AdvanceFade must run on each tick of a fade, as it also lowers the volume. It returns true
    // on the last one, and EndPlay then stops the buffer and clears the flags.
    if (c.fading && c.AdvanceFade(elapsed) && c.loadState == 2) c.EndPlay();
  }
  for (int s = 0; s < kSavedStreamCount; ++s) {
    HSoundChannel& c = streams[s].channel;
    if (c.fading && c.AdvanceFade(elapsed)) streams[s].StopStream(0);
  }
}

// A ring that is being filled must be full (or its data ended) before the game clock moves
// the play cursor on; on a real device the reader simply runs ahead in real time.
void HSoundDevice::SettleStreams() {
  uint64_t generation = outputGeneration.load();
  // One deadline for all streams together, so a reader that does not fill its ring delays a tick
  // by about 10 seconds at most instead of hanging the game.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (HAudioStream& s : streams) {
    while (s.NeedsSettling(generation) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// The order matters: rings are filled, the device then consumes them, and the generation is raised
// before the readers are woken, so they see the new value. Does nothing on a device that runs in
// real time.
void HSoundDevice::AdvanceOutput(int32_t ms) {
  if (!directSound || !audioDevice || !audioDevice->OnGameClock()) return;
  SettleStreams();
  audioDevice->Advance(ms);
  outputGeneration.fetch_add(1);
  for (HAudioStream& s : streams) {
    // Held while notifying, so the wake-up cannot fall between a reader's check and its wait when
    // both are done under this mutex.
    std::lock_guard lock(s.wakeMutex);
    s.wake.notify_all();
  }
}

void HSoundDevice::ReleaseForRestore() {
  for (HSoundChannel& c : channels) c.ReleaseBuffer();
  for (int s = 0; s < kSavedStreamCount; ++s) streams[s].UnloadStream();
}

// Buffers and streams go before the device is closed. directSound is cleared last, so a second
// call, such as the destructor's after an explicit shut-down, returns at once.
void HSoundDevice::ReleaseDevice() {
  if (!directSound) return;
  for (HSoundChannel& c : channels) c.ReleaseBuffer();
  for (HAudioStream& s : streams) s.Shutdown();
  if (audioDevice) audioDevice->Close();
  directSound = nullptr;
}

bool HSoundDevice::IsStreamPlaying(int slot) const {
  // Any slot outside 0-3 counts as not playing, stream 4 included.
  if (slot < 0 || slot >= kSavedStreamCount) return false;
  return !streams[slot].IsFinished();
}

bool HSoundDevice::PlaySampleVoice(const char* request, int32_t volume, int32_t volumeClass) {
  HAudioStream& s = streams[kSampleVoiceStream];
  if (!directSound || !request) return false;
  // The class is set before the volume, because SetVolume applies the level at once and uses the
  // class for it.
  s.channel.SetClass(volumeClass);
  s.channel.SetVolume(volume);
  if (!s.LoadStream(request, true)) return false;
  s.PlayStream(false, false);
  return true;
}

void HSoundDevice::StopSampleVoice() { streams[kSampleVoiceStream].UnloadStream(); }
