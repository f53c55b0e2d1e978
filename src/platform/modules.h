// The parts a run may do without — the Qt window (with the game library, the settings page and
// the engine's translated texts), SDL sound and gamepads, FFmpeg's audio and movies, the
// espeak-ng voice — are shared modules beside the program (tpx-window.so, tpx-sound.so,
// tpx-media.so, tpx-speech.so; see the README's layout), opened when first needed: a headless
// run of a game without movies loads none of their libraries.
// Each module exports one C function, `tpx_module`, that returns its entry table below. The
// module's code runs on the program's own engine core (the program exports it), so there is
// one copy of every engine global.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/audio_device.h"
#include "platform/media_reader.h"
#include "platform/movie_player.h"

class QtPlatform;
class Texts;
class InputSource;
struct ChoiceRow;
struct GamepadMapping;

// The window module's entry points: QtPlatform::Create and QtPlatform::SendKill, the engine's
// texts in a language (CreateQtTexts), the settings page (RunChoiceDialog) and the game
// library's window (RunLibraryWindow; null in a build without the library).
struct HWindowModule {
  std::unique_ptr<QtPlatform> (*create)(int& argc, char** argv, int scale, std::string& error);
  int (*sendKill)(const char* gameFolder);
  std::unique_ptr<Texts> (*createTexts)(const std::string& language, std::string& error);
  bool (*runChoiceDialog)(const std::string& title, const std::vector<std::string>& choices,
                          std::vector<ChoiceRow>& rows);
  int (*runLibrary)(const std::string& listFile, const std::string& program, const std::string& language);
};
// The sound module's: a new SDL audio device, and the gamepads with `mapping` started (null
// with a one-line `error` when SDL's game controllers cannot start; the entry itself is null in
// a build without gamepads).
struct HSoundModule {
  std::unique_ptr<AudioDevice> (*createDevice)();
  std::unique_ptr<InputSource> (*openGamepads)(const GamepadMapping& mapping, std::string& error);
};
// The speech module's: espeak-ng started (its sample rate, 0 with `error` when its data cannot
// be loaded) and one text spoken into `samples` (16-bit mono).
struct HSpeechModule {
  int (*initialize)(std::string& error);
  void (*synthesize)(std::string_view utf8, bool japanese, int wordsPerMinute, std::vector<int16_t>& samples);
};
// The media module's: a movie player showing into `sink` (may be null), and a factory of
// readers of compressed audio.
struct HMediaModule {
  std::unique_ptr<MoviePlayer> (*createMoviePlayer)(MovieFrameSink* sink);
  std::unique_ptr<MediaReaderFactory> (*createMediaFactory)();
};

// The entry table of module `name` ("window", "sound", "media", "speech"), opened once and kept for the
// life of the process; null with a one-line `error` when it is not there or not ours.
const void* LoadModule(const char* name, std::string& error);
template <class Entry>
const Entry* LoadModuleAs(const char* name, std::string& error) {
  return static_cast<const Entry*>(LoadModule(name, error));
}
// True once module `name` has been opened (tests, diagnostics).
bool ModuleLoaded(const char* name);

// Opens module `name` on a thread of its own, for a run that will soon need it: its first user
// then finds it open (or waits only for the rest of the opening) instead of opening it in the
// middle of a tick. Joined when this goes.
class HModuleOpening {
 public:
  explicit HModuleOpening(const char* name);
  ~HModuleOpening();
  HModuleOpening(const HModuleOpening&) = delete;
  HModuleOpening& operator=(const HModuleOpening&) = delete;

 private:
  std::thread thread_;
};

// Stand-ins that open their module on first use and then hand every call on; without the
// module they behave as no device, no movie and no reader.
class HLazyAudioDevice : public AudioDevice {
 public:
  // `device` stands in for the sound module's (tests); by default the module makes it.
  explicit HLazyAudioDevice(std::unique_ptr<AudioDevice> device = nullptr) : device_(std::move(device)) {}
  // A prepared device's thread pulls from attachable_ until the device is closed: closed here,
  // before any member goes.
  ~HLazyAudioDevice() override { Close(); }
  bool Open(MixSource& source, std::string& error) override;
  void Close() override;
  // Once the device has opened, module `name` is opened in the background (HModuleOpening).
  void ThenOpen(const char* name) { thenOpen_ = name; }
  // Opens the device ahead of the engine's Open, pulling silence until Open hands it the
  // engine's source (every period pulled after Open is the source's). The device's thread is then
  // made while no library is being loaded: a thread created during another thread's large
  // load waits for all of it, and the module ThenOpen names starts loading here, beside the
  // rest of the start. A failure is kept and told by Open.
  void Prepare();

 private:
  // What a prepared device pulls from: the engine's source once attached, silence before.
  class HAttachable : public MixSource {
   public:
    void Mix(int16_t* out, uint32_t frames) override;
    void Attach(MixSource* source) { source_.store(source, std::memory_order_release); }

   private:
    std::atomic<MixSource*> source_{nullptr};
  };
  bool OpenOn(MixSource& source, std::string& error);

  HAttachable attachable_;
  std::unique_ptr<AudioDevice> device_;
  bool open_ = false;            // the device is open (on attachable_ or the engine's source)
  bool prepared_ = false;        // open on attachable_, the engine's source not yet given
  std::string preparedError_;    // why Prepare found no device, until Open tells it
  const char* thenOpen_ = nullptr;
  std::optional<HModuleOpening> opening_;
};

class HLazyMoviePlayer : public MoviePlayer {
 public:
  explicit HLazyMoviePlayer(MovieFrameSink* sink) : sink_(sink) {}
  bool Start(std::unique_ptr<FileReader> file, int width, int height, SoundOutput* sound, std::string& reason) override;
  void Stop() override;
  Event TakeEvent(std::string* reason) override;
  void SetVirtualTime(bool on) override;
  void Advance(int milliseconds) override;
  int64_t FramesShown() const override;
  int64_t FramesDropped() const override;

 private:
  MoviePlayer* Player();
  MovieFrameSink* sink_;
  std::unique_ptr<MoviePlayer> player_;
  bool tried_ = false;
  bool virtualTime_ = false;
};

// Readers are made when the engine starts; the module is opened by the first Open.
class HLazyMediaFactory : public MediaReaderFactory {
 public:
  std::unique_ptr<MediaReader> CreateReader() override;
  // The module's factory, opened on the first call; null without the module.
  MediaReaderFactory* Factory();

 private:
  std::unique_ptr<MediaReaderFactory> factory_;
  bool tried_ = false;
};

class HLazyMediaReader : public MediaReader {
 public:
  explicit HLazyMediaReader(HLazyMediaFactory& factory) : factory_(factory) {}
  bool Open(const uint8_t* data, size_t size, MediaReaderCallback* callback) override;
  bool GetOutputFormat(WaveFormat& format) override { return reader_ && reader_->GetOutputFormat(format); }
  void SetUserProvidedClock(bool on) override;
  void Start() override {
    if (reader_) reader_->Start();
  }
  void Stop() override {
    if (reader_) reader_->Stop();
  }
  void Close() override {
    if (reader_) reader_->Close();
  }
  void DeliverTime(uint64_t time) override {
    if (reader_) reader_->DeliverTime(time);
  }

 private:
  HLazyMediaFactory& factory_;
  std::unique_ptr<MediaReader> reader_;
  bool userClock_ = false;
};
