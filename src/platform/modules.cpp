// Opening the backend modules (modules.h): beside the program (in the build tree and where it
// is installed). Only the program's own folder is looked in, never a search path or the
// current directory, so no outside file or variable decides what code is loaded.
#include "platform/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/file.h"
#include "platform/log.h"

namespace {

// Each module is opened once, by whichever thread asks first; asking for one never waits for
// another being opened.
struct Opened {
  explicit Opened(const char* moduleName) : name(moduleName) {}
  const char* name;
  std::once_flag once{};
  const void* entry = nullptr;
  std::string error;
  // Lets ModuleLoaded look at `entry` without entering call_once: the release store after the
  // opening pairs with its acquire load, so a reader that sees true also sees the finished entry.
  std::atomic<bool> done{false};
};

Opened gModules[] = {Opened("window"), Opened("sound"), Opened("media"), Opened("speech")};

std::string ProgramFolder() {
  char path[4096];
  // readlink does not terminate the text, so one byte of the buffer is kept for the zero written
  // below. A program at /opt/game/tpx gives /opt/game.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  path[n] = 0;
  std::string s(path);
  const size_t slash = s.rfind('/');
  return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

const void* Open(const char* name, std::string& error) {
  const std::string folder = ProgramFolder();
  if (folder.empty()) {
    error = "the program's own folder is unknown";
    return nullptr;
  }
  const std::string file = std::string("tpx-") + name + ".so";
  std::string reasons;
  for (const std::string& path : {folder + "/" + file}) {
    // RTLD_NOW resolves the module's functions here, so a missing one fails the load and not a
    // call in the middle of the game. RTLD_LOCAL keeps its symbols out of the lookup of modules
    // loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      // A file that exists but did not load keeps the loader's own reason; a missing one gets the
      // plain "not found" message at the end.
      if (::access(path.c_str(), F_OK) == 0) reasons = why ? why : path;  // there but refused
      continue;
    }
    using EntryFunction = const void* (*)();
    auto entry = reinterpret_cast<EntryFunction>(::dlsym(handle, "tpx_module"));
    if (!entry) {
      error = path + ": no module entry";
      ::dlclose(handle);
      return nullptr;
    }
    return entry();  // kept open for the life of the process
  }
  error = reasons.empty() ? "module " + file + " not found beside the program" : reasons;
  return nullptr;
}

}  // namespace

const void* LoadModule(const char* name, std::string& error) {
  for (Opened& m : gModules) {
    if (std::strcmp(m.name, name) != 0) continue;
    // A failure is kept like a success: the module is not tried again, the warning is logged once,
    // and later callers get the stored error. A second thread asking for the same module waits
    // here until the first has finished.
    std::call_once(m.once, [&m] {
      m.entry = Open(m.name, m.error);
      if (!m.entry) Log(LogLevel::Warn, "%s", m.error.c_str());
      m.done.store(true, std::memory_order_release);
    });
    if (!m.entry) error = m.error;
    return m.entry;
  }
  error = std::string("no module named ") + name;
  return nullptr;
}

// Never opens anything or waits: a module still being opened counts as not loaded.
bool ModuleLoaded(const char* name) {
  for (const Opened& m : gModules)
    if (std::strcmp(m.name, name) == 0) return m.done.load(std::memory_order_acquire) && m.entry != nullptr;
  return false;
}

// The thread captures the pointer and not the text, so `name` must stay valid until the thread
// ends; a string literal does.
HModuleOpening::HModuleOpening(const char* name)
    : thread_([name] {
        std::string error;
        LoadModule(name, error);  // a failure is logged once, and told again to whoever asks
      }) {}

// Waits for an opening still under way, so destroying this object can take as long as the load.
HModuleOpening::~HModuleOpening() {
  if (thread_.joinable()) thread_.join();
}

void HLazyAudioDevice::HAttachable::Mix(int16_t* out, uint32_t frames) {
  // The pointer is loaded once, so the source tested is the one used even if another is attached
  // meanwhile. With none attached the device plays silence.
  if (MixSource* source = source_.load(std::memory_order_acquire)) source->Mix(out, frames);
  else std::memset(out, 0, size_t{frames} * kMixChannels * sizeof(int16_t));
}

// The device is created on the first call and kept, so a later opening reuses it. The first
// success also starts loading the module named by `thenOpen_`, if there is one, in the background;
// `opening_` keeps that from being started twice.
bool HLazyAudioDevice::OpenOn(MixSource& source, std::string& error) {
  if (!device_) {
    const HSoundModule* sound = LoadModuleAs<HSoundModule>("sound", error);
    if (!sound) return false;
    device_ = sound->createDevice();
  }
  if (!device_->Open(source, error)) return false;
  open_ = true;
  if (thenOpen_ && !opening_) opening_.emplace(thenOpen_);
  return true;
}

// Opens the device ahead of time on a source that is still empty, so it runs silent until Open
// attaches the real one. The outcome waits in `prepared_` or `preparedError_` for that call.
void HLazyAudioDevice::Prepare() {
  if (open_) return;
  attachable_.Attach(nullptr);
  std::string error;
  prepared_ = OpenOn(attachable_, error);
  // The fallback text keeps a failure's message from being empty, since Open recognises a failed
  // Prepare by a non-empty one.
  preparedError_ = prepared_ ? std::string() : (error.empty() ? "no audio device" : error);
}

bool HLazyAudioDevice::Open(MixSource& source, std::string& error) {
  if (prepared_) {
    prepared_ = false;
    attachable_.Attach(&source);
    return true;
  }
  if (!preparedError_.empty()) {
    // Found a moment ago, at the start: asking the system again now would only repeat it.
    error = preparedError_;
    // Reported once only: the next Open asks the system again.
    preparedError_.clear();
    return false;
  }
  return OpenOn(source, error);
}

void HLazyAudioDevice::Close() {
  if (device_) device_->Close();  // after it returns, no source is pulled
  attachable_.Attach(nullptr);
  prepared_ = false;
  open_ = false;
}

// `tried_` is set before the load, so a missing module leaves the player null for good without
// further attempts. A virtual time chosen earlier is passed on as soon as the player exists.
MoviePlayer* HLazyMoviePlayer::Player() {
  if (!tried_) {
    tried_ = true;
    std::string error;
    if (const HMediaModule* media = LoadModuleAs<HMediaModule>("media", error)) {
      player_ = media->createMoviePlayer(sink_);
      if (player_ && virtualTime_) player_->SetVirtualTime(true);
    }
  }
  return player_.get();
}

bool HLazyMoviePlayer::Start(std::unique_ptr<FileReader> file, int width, int height, SoundOutput* sound,
                             std::string& reason) {
  // Start is what brings the module in; the other methods use the player only if it already
  // exists, so stopping or polling before the first movie loads nothing.
  MoviePlayer* p = Player();
  if (!p) {
    reason = "movies cannot be played: the media module is missing";
    return false;
  }
  return p->Start(std::move(file), width, height, sound, reason);
}

void HLazyMoviePlayer::Stop() {
  if (player_) player_->Stop();
}

MoviePlayer::Event HLazyMoviePlayer::TakeEvent(std::string* reason) {
  return player_ ? player_->TakeEvent(reason) : Event::None;
}

void HLazyMoviePlayer::SetVirtualTime(bool on) {
  virtualTime_ = on;
  if (player_) player_->SetVirtualTime(on);
}

void HLazyMoviePlayer::Advance(int milliseconds) {
  if (player_) player_->Advance(milliseconds);
}

int64_t HLazyMoviePlayer::FramesShown() const { return player_ ? player_->FramesShown() : 0; }
int64_t HLazyMoviePlayer::FramesDropped() const { return player_ ? player_->FramesDropped() : 0; }

MediaReaderFactory* HLazyMediaFactory::Factory() {
  if (!tried_) {
    tried_ = true;
    std::string error;
    if (const HMediaModule* media = LoadModuleAs<HMediaModule>("media", error)) factory_ = media->createMediaFactory();
  }
  return factory_.get();
}

// The wrapper is handed out without loading the module, so a missing one shows up as a false from
// the reader's Open and not as a null reader here.
std::unique_ptr<MediaReader> HLazyMediaFactory::CreateReader() { return std::make_unique<HLazyMediaReader>(*this); }

bool HLazyMediaReader::Open(const uint8_t* data, size_t size, MediaReaderCallback* callback) {
  if (!reader_) {
    if (MediaReaderFactory* f = factory_.Factory()) reader_ = f->CreateReader();
    if (!reader_) return false;
    // The setting may have been made before there was a reader to take it, so it is handed over
    // before the data is opened.
    if (userClock_) reader_->SetUserProvidedClock(true);
  }
  return reader_->Open(data, size, callback);
}

void HLazyMediaReader::SetUserProvidedClock(bool on) {
  userClock_ = on;
  if (reader_) reader_->SetUserProvidedClock(on);
}
