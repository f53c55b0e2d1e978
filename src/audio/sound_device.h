// HSoundDevice: all sound of the game. Owns the engine's mixer (the sound output every buffer
// lives on), 32 sound channels (HSoundChannel, one RIFF/WAVE sound each, driven by the Sound
// functions) and 5 audio streams (HAudioStream, compressed audio: 0-3 for the Audio
// functions, 4 for the character dialog's voice sample), the five volume classes read from
// configuration slots 9-13, the fades of the tick and the saved form of the game save.
//
// The device is started once the window exists (StartDevice). Without a working audio device
// the game runs silent: every operation then does nothing (one line on standard error says
// so).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/audio_stream.h"
#include "audio/mixer.h"
#include "audio/sound_channel.h"

struct AudioDevice;
struct MediaReaderFactory;
struct HPackManager;
struct HSystem;
struct HByteBuffer;

inline constexpr int kSoundChannelCount = 32;
inline constexpr int kAudioStreamCount = 5;
inline constexpr int kSavedStreamCount = 4;   // streams 0-3 are in the game save
inline constexpr int kSampleVoiceStream = 4;  // the character dialog's voice sample
inline constexpr int kVolumeClassCount = 5;
inline constexpr int kVolumeClassSlot = 9;    // configuration slots 9-13

// The volume law: p = volume × classLevel × fadeLevel / 10000 (truncated); hundredths of a
// decibel: -10000 when p <= 0, 0 when p >= 100, else (p - 100) × 50.
int32_t VolumeLaw(int32_t volume, int32_t classLevel, int32_t fadeLevel);
// The pan law: 0 and |pan| >= 100 are centred; 0 < k < 100 gives (k - 100) × 50 (the right
// side attenuated), -100 < k < 0 gives (100 + k) × 50 (the left side attenuated).
int32_t PanLaw(int32_t pan);

// A scratch copy of the sound section of a game save, checked whole before it is applied.
struct HSoundRecord {
  int8_t volume = 100;
  int8_t pan = 0;
  int8_t volumeClass = 0;
  uint8_t loadState = 0;
  HString name;
  uint8_t silent = 0;
  uint8_t playing = 0;
  uint8_t restart = 0;
};
struct HSoundSaved {
  HSoundRecord channels[kSoundChannelCount];
  HSoundRecord streams[kSavedStreamCount];
};

struct HSoundDevice {
  HSoundDevice(HPackManager& packs, HSystem& system);
  HSoundDevice(const HSoundDevice&) = delete;
  HSoundDevice& operator=(const HSoundDevice&) = delete;
  ~HSoundDevice();

  // The platform's device and decoder, set by the entry point before StartDevice (either may
  // be null: no device means silence, no decoder means the streams stay empty).
  AudioDevice* audioDevice = nullptr;
  MediaReaderFactory* media = nullptr;

  HMixer mixer;
  // The sound output buffers are created on: the mixer once the device runs, else null.
  SoundOutput* directSound = nullptr;
  HSoundChannel channels[kSoundChannelCount];
  HAudioStream streams[kAudioStreamCount];
  int32_t classVolume[kVolumeClassCount] = {100, 100, 100, 100, 100};
  // When set, voice streams are decoded while playing, like music; off: voices (short) are
  // decoded whole, so they start at once.
  bool isWindows2000 = false;

  HPackManager& packs;
  HSystem& system;

  // Start-up: opens the audio device over the mixer; on failure one line on standard error
  // and silence. Then RefreshVolumes.
  void StartDevice();
  // classVolume = configuration slots 9-13; the volume of every channel and of streams 0-3
  // is applied again. Called after the sound settings change.
  void RefreshVolumes();
  // The level of class c, read live from its configuration slot (and kept in classVolume).
  int32_t ClassLevel(int c);
  // The tick: fades advance by the tick's true step (before the script threads run).
  void TickSound(int32_t elapsed);
  // The true time step of the tick now running (recorded by TickSound): what the game-clock
  // device mixes after the tick, so a sound started in tick T is heard from tick T's samples.
  int32_t tickStep = 0;
  // After the tick: the game-clock device (headless) mixes the tick's step; the streams are
  // first given the time to fill their rings, so the output is the same on every run.
  void AdvanceOutput(int32_t ms);
  // Restoring a game: every channel released, streams 0-3 unloaded.
  void ReleaseForRestore();
  // Shut-down: all buffers and streams released, the device closed.
  void ReleaseDevice();

  // The sound section of the game save: channels 0-31, then streams 0-3.
  void Save(HByteBuffer& out) const;
  // Reads and checks the section into `saved` without touching the device; raises
  // "データが途中で終わっています" for damaged data.
  static void ReadSaved(HByteBuffer& in, HSoundSaved& saved);
  // Applies a checked section: ReleaseForRestore, then every record is loaded and replayed.
  void ApplySaved(const HSoundSaved& saved);
  // Both steps at once.
  void RestoreSound(HByteBuffer& in);

  // --- for other subsystems ---
  // Lip animation: whether stream `slot` (0-3) plays (IsFinished is false). Cheap, const.
  bool IsStreamPlaying(int slot) const;
  // The character dialog's voice sample on stream 4: loads the resource `request` and plays
  // it once; StopSampleVoice stops and unloads it. Class and volume are the caller's
  // (SetSampleVoiceLevel) before playing.
  bool PlaySampleVoice(const char* request, int32_t volume, int32_t volumeClass);
  void StopSampleVoice();
  // The sound output a movie plays through (null while silent).
  SoundOutput* Output() { return directSound; }

  // The stream generation of the game clock: counted up by each AdvanceOutput, so a stream
  // can tell it has seen the latest play cursor.
  std::atomic<uint64_t> outputGeneration{0};
  bool OnGameClock() const;

 private:
  void SettleStreams();
  bool said_ = false;
};
