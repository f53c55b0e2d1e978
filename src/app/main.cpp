// tpx: the engine's executable. Parses the command line, picks the platform backend and the
// game folder, and hands over to RunEngine.
//
//   tpx [OPTIONS] [GAME_DIR]
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/engine_texts.h"
#include "app/entry.h"
#include "app/options.h"
#include "app/reader_settings.h"
#include "res/memory.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_dialogs.h"
#include "platform/headless/virtual_clock.h"
#include "platform/movie_player.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/single_instance.h"
#include "platform/texts.h"
#include "script/stop_request.h"
#include "texthook/text_hook.h"
#include "translation/translation.h"
#if TPX_WITH_QT
#include "platform/qt/qt_choice_dialog.h"
#include "platform/qt/qt_platform.h"
#endif
#if TPX_WITH_FREETYPE
#include "platform/freetype/freetype_rasterizer.h"
#endif
#if TPX_WITH_GAMEPAD
#include "gamepad/gamepad_config.h"
#include "platform/input_source.h"
#endif
#if TPX_WITH_SPEECH
#include "app/application.h"
#include "speech/self_voicing.h"
#include "speech/speaking_dialogs.h"
#endif
#if TPX_WITH_LIBRARY
#include <ctime>

#include "library/game_library.h"
#endif

namespace {

#if TPX_WITH_QT
// The window module (platform/modules.h): the Qt window and the pages and texts built on Qt.
// Opened on the first call; null after the error line is written.
const HWindowModule* WindowModule() {
  std::string error;
  const HWindowModule* module = LoadModuleAs<HWindowModule>("window", error);
  if (!module) std::fprintf(stderr, "tpx: error: %s\n", error.c_str());
  return module;
}

// The Qt window, or null after the error line is written.
std::unique_ptr<QtPlatform> CreateWindowPlatform(int& argc, char** argv, int scale) {
  const HWindowModule* module = WindowModule();
  if (!module) return nullptr;
  std::string displayError;
  std::unique_ptr<QtPlatform> qt = module->create(argc, argv, scale, displayError);
  if (!qt) std::fprintf(stderr, "tpx: error: %s\n", displayError.c_str());
  return qt;
}
#endif

#if TPX_WITH_QT
// The catalogue of `language` on Qt's translation files, read by the window module when the
// first text is looked up: a run that shows no engine text (a headless game that ends without
// a box) never loads Qt. Lookups may come from several threads.
class HLazyQtTexts : public Texts {
 public:
  explicit HLazyQtTexts(std::string language) : language_(std::move(language)) {}
  std::string Translate(const char* context, const char* source) const override {
    std::call_once(opened_, [this] { Open(); });
    return catalogue_ ? catalogue_->Translate(context, source) : std::string();
  }
  std::string Language() const override { return language_; }

 private:
  void Open() const {
    std::string error;
    if (const HWindowModule* module = LoadModuleAs<HWindowModule>("window", error))
      catalogue_ = module->createTexts(language_, error);
    if (!catalogue_) Log(LogLevel::Warn, "%s; the engine's own texts are used", error.c_str());
  }

  std::string language_;
  mutable std::once_flag opened_;
  mutable std::unique_ptr<Texts> catalogue_;
};
#endif

bool HoldsScriptImage(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    if (name.size() >= 4) {
      std::string tail = name.substr(name.size() - 4);
      for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (tail == ".bch") return true;
    }
  }
  return false;
}

// A script image named instead of its folder: the folder is played, and that image in it.
void SplitScriptImage(HOptions& options) {
  std::error_code ec;
  const std::filesystem::path given = options.gameDir;
  if (options.gameDir.empty() || !std::filesystem::is_regular_file(given, ec)) return;
  options.scriptImage = given.filename().string();
  options.gameDir = given.parent_path().empty() ? std::string(".") : given.parent_path().string();
}

// GAME_DIR as given; else the program's own folder if it holds a *.bch; else the current
// folder. Always made absolute, since the engine makes it the current directory.
std::string ChooseGameFolder(const std::string& given, const char* argv0) {
  std::error_code ec;
  std::filesystem::path dir;
  if (!given.empty()) {
    dir = given;
  } else {
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    dir = self.parent_path();
    if (dir.empty() || !HoldsScriptImage(dir)) dir = std::filesystem::current_path(ec);
  }
  std::filesystem::path absolute = std::filesystem::absolute(dir, ec).lexically_normal();
  std::string text = absolute.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// SIGTERM and SIGINT (Ctrl+C) end the game through the normal shut-down, also when a script
// loops without yielding: the handler only sets the stop request. It serves once; a second
// signal, should the shut-down itself hang, ends the process the default way.
void OnStopSignal(int) { RequestStop(); }

void InstallStopSignals() {
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

#if TPX_WITH_QT && TPX_WITH_GAMEPAD
// --gamepad-settings: the page of the gamepad's mapping, in the engine's language, written to
// the engine's own settings on OK. Exit status 0 after OK or Cancel, 1 when it cannot show or
// write.
int RunGamepadSettings(int& argc, char** argv, const HOptions& options) {
  std::unique_ptr<QtPlatform> qt = CreateWindowPlatform(argc, argv, options.scale);
  if (!qt) return 1;
  const char* locale = std::getenv("LANG");
  const bool japanese = options.lang == "ja" || (options.lang.empty() && locale && std::string(locale).rfind("ja", 0) == 0);
  const std::string path = GamepadMappingPath();
  GamepadMapping mapping = LoadGamepadMapping(path);
  std::vector<std::string> actions;
  for (int a = 0; a < kPadActionCount; ++a) actions.push_back(PadActionLabel(a, japanese));
  std::vector<ChoiceRow> rows;
  for (int c = 0; c < PadState::kControlCount; ++c)
    rows.push_back({GamepadControlName(c), GamepadControlLabel(c, japanese), int(mapping.action[c])});
  if (!WindowModule()->runChoiceDialog(japanese ? "ゲームパッドの設定" : "Gamepad settings", actions, rows)) return 0;
  for (int c = 0; c < PadState::kControlCount; ++c) mapping.action[c] = PadAction(rows[c].choice);
  if (!SaveGamepadMapping(path, mapping)) {
    std::fprintf(stderr, "tpx: error: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
#endif

#if TPX_WITH_LIBRARY
// This program, as the library starts it again for each game.
std::string SelfPath(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::absolute(argv0, ec).string() : self.string();
}
#endif

// The engine's texts in the chosen language, for the whole run. Without the Qt backend (no
// translation files) the engine keeps its own Japanese texts.
// --help is no run: it follows --lang and the locale also beside --headless.
std::unique_ptr<Texts> LoadEngineTexts(const HOptions& options) {
  const std::string language = ChooseLanguage(options.lang, options.headless && !options.help);
  std::unique_ptr<Texts> texts;
  if (language.empty()) return texts;
#if TPX_WITH_QT
  texts = std::make_unique<HLazyQtTexts>(language);
#else
  Log(LogLevel::Info, "this build has only the engine's own texts");
#endif
  UseEngineTexts(texts.get());
  return texts;
}

}  // namespace

// Under LeakSanitizer (the test build): fontconfig keeps one-off allocations for the life of
// the process, which an exit on a bad command-line answer (status 2) leaves behind; they are
// not the engine's. The same for the D-Bus library, which SDL's game controller start-up and
// Qt's accessibility bridge open on a desktop and whose connections live as long as the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
// Under AddressSanitizer: the window, sound, media and speech libraries are opened after start,
// so their thread-local storage is allocated dynamically, and this sanitizer runtime misreads
// glibc's dynamic TLS blocks: its leak tracer then crashes at exit (about two runs in three of a
// windowed game). Not following those blocks keeps the check sound: the engine's own
// thread-locals are static TLS, which the leak tracer still scans.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

int main(int argc, char** argv) {
  HOptions options;
  std::string error;
  LoadReaderSettings(ReaderSettingsPath(), options);  // the player's stored settings; the command line wins
  if (!ParseOptions(argc, argv, options, error) ||
      (!options.help && !options.version && !options.kill && !CheckOptionFiles(options, error))) {
    std::fprintf(stderr, "tpx: %s\nTry 'tpx --help'.\n", error.c_str());
    return 2;
  }
  SetMemoryLimit(options.memoryLimit);
  const std::unique_ptr<Texts> texts = LoadEngineTexts(options);
  if (options.help) {
    std::fputs(TrParagraphs("help", OptionsHelp()).c_str(), stdout);
    // Which game translation a run with these options would use, for the game folder given
    // (or the default one).
    SplitScriptImage(options);
    const HTranslationChoice choice = ChooseTranslation(options.translation, options.lang, options.headless,
                                                        ChooseGameFolder(options.gameDir, argv[0]));
    std::printf("\nTranslation: %s\n", choice.reason.c_str());
    return 0;
  }
  if (options.version) {
    std::puts("tpx 0.1");
    return 0;
  }
  LogLevel level = LogLevel::Warn;
  ParseLogLevel(options.logLevel, level);
  SetLogLevel(level);
  SplitScriptImage(options);
  if (options.kill) {
    // Asks the copy playing GAME_DIR (without one, every copy of this user) to close without
    // asking; starts nothing else. Without a window backend no copy can be running.
#if TPX_WITH_QT
    const std::string folder = options.gameDir.empty() ? std::string() : ChooseGameFolder(options.gameDir, argv[0]);
    const HWindowModule* module = WindowModule();
    return module ? module->sendKill(folder.empty() ? nullptr : folder.c_str()) : 1;
#else
    LogNotice("no copy of the engine is running");
    return 0;
#endif
  }
  if (options.gamepadSettings) {
#if TPX_WITH_QT && TPX_WITH_GAMEPAD
    return RunGamepadSettings(argc, argv, options);
#else
    LogNotice("this build has no gamepad support");
    return 0;
#endif
  }
  const bool folderGiven = !options.gameDir.empty();
  options.gameDir = ChooseGameFolder(options.gameDir, argv[0]);
  // In a window, no game at all opens the game library instead of the error box; a folder
  // named without a script image gets the error box, then the library. Headless runs never
  // open it.
  const bool hasGame = HoldsScriptImage(options.gameDir);
  const bool libraryFirst = !options.headless && !folderGiven && !hasGame;
  const bool libraryAfter = !options.headless && folderGiven && !hasGame;
  InstallStopSignals();

  // The headless backend: message boxes on standard output (a windowed run replaces them).
  std::deque<std::string> answers;
  for (const HAnswer& a : options.answers) answers.push_back(a.text);
  HeadlessDialogs dialogs(answers);
  SteadyClock steady;
  VirtualClock virtualClock;
  HPlatform platform;
  platform.dialogs = &dialogs;
#if TPX_WITH_FREETYPE
  // The message faces, in windowed and headless runs alike (shots show the messages).
  std::unique_ptr<GlyphRasterizer> glyphs = CreateFreeTypeRasterizer();
  platform.glyphRasterizer = glyphs.get();
#endif
#if TPX_WITH_QT
  // A windowed run: the Qt window, its message boxes (also for an error before the window
  // shows) and the single-instance server. Created first, destroyed after the engine.
  // The window backend is a module opened here, so a headless run never loads Qt.
  std::unique_ptr<QtPlatform> qt;
  if (!options.headless) {
    qt = CreateWindowPlatform(argc, argv, options.scale);
    if (!qt) return 1;
#if TPX_WITH_LIBRARY
    if (libraryFirst) return WindowModule()->runLibrary(GameLibrary::DefaultFile(), SelfPath(argv[0]), options.lang);
    if (hasGame) RecordPlayed(GameLibrary::DefaultFile(), options.gameDir, std::time(nullptr));
#endif
    qt->UseGameIcon(options.gameDir);
    platform.dialogs = qt->GetDialogs();
    platform.window = qt->GetWindow();
    platform.singleInstance = qt->GetSingleInstance();
    platform.messageListeners.push_back(qt->GetAccessibilityListener());
    if (options.textClipboard) platform.messageListeners.push_back(qt->GetClipboardListener());
  }
#endif
  // Movies: on FFmpeg in every run; a headless run decodes them without showing them.
  MovieFrameSink* movieSink = nullptr;
#if TPX_WITH_QT
  if (qt) movieSink = qt->GetMovieSink();
#endif
  // Movies and compressed sound: FFmpeg's module is opened by the first one played.
  std::unique_ptr<MoviePlayer> moviePlayer;
#if TPX_WITH_FFMPEG
  moviePlayer = std::make_unique<HLazyMoviePlayer>(movieSink);
#endif
  (void)movieSink;
  platform.moviePlayer = moviePlayer.get();
  // The sound device: the mixer on the game clock (and --audio-out) headless, else SDL audio.
  HeadlessAudio headlessAudio(options.audioOut);
  if (options.headless) platform.audio = &headlessAudio;
#if TPX_WITH_SDL
  HLazyAudioDevice sdlAudio;  // SDL's module, opened with the device
  if (!options.headless) platform.audio = &sdlAudio;
#if TPX_WITH_FFMPEG
  // Music is always decoded by FFmpeg, and a game with sound plays it from its first scenes:
  // once the device is open, FFmpeg's module (the largest) is opened on a thread of its own
  // beside the rest of the start, rather than in the middle of the first tick, which would
  // hold back the first frame.
  sdlAudio.ThenOpen("media");
#endif
#endif
#if TPX_WITH_FFMPEG
  HLazyMediaFactory ffmpegMedia;
  platform.media = &ffmpegMedia;
#endif
  // The message text for readers' tools: a WebSocket on 127.0.0.1. A port that cannot be had
  // leaves the game playing without it.
  HTextHook textHook;
  if (options.textHookPort > 0) {
    std::string hookError;
    if (textHook.Start(static_cast<uint16_t>(options.textHookPort), hookError))
      platform.messageListeners.push_back(&textHook);
    else
      LogNotice("text hook: %s", hookError.c_str());
  }
#if TPX_WITH_SPEECH
  // Self-voicing: through the engine's mixer at the voice class's volume (class 0), both read
  // while the engine runs. Listening always, reading only while on.
  HSelfVoicing::Sink speechSink;
  speechSink.output = [] { return theApp ? theApp->sound.Output() : nullptr; };
  speechSink.volume = [] { return theApp ? VolumeLaw(100, theApp->sound.ClassLevel(0), 100) : 0; };
  HSelfVoicing selfVoicing(speechSink, options.speechRate, options.speechAtStart);
  // The toggle's words in the engine's language (Japanese unless English is asked for, or the
  // windowed locale is not Japanese).
  const char* locale = std::getenv("LANG");
  const bool englishWords = options.lang == "en" ||
                            (options.lang.empty() && !options.headless && !(locale && std::string(locale).rfind("ja", 0) == 0));
  if (englishWords) selfVoicing.SetAnnouncements("Self-voicing on.", "Self-voicing off.");
  else selfVoicing.SetAnnouncements("よみあげ、オン。", "よみあげ、オフ。");  // in kana: the voice has no kanji readings
  if (options.selfVoicing) {
    std::string speechError;
    if (!selfVoicing.TurnOn(speechError)) LogNotice("self-voicing: %s", speechError.c_str());
  }
  platform.speech = &selfVoicing;
  platform.messageListeners.push_back(&selfVoicing);
  SpeakingDialogs speakingDialogs(*platform.dialogs, selfVoicing);
  platform.dialogs = &speakingDialogs;
#endif
#if TPX_WITH_GAMEPAD
  // Gamepads play windowed games; headless runs take their input from --input alone.
  // SDL's game controllers live in the sound module.
  std::unique_ptr<InputSource> gamepad;
  if (!options.headless) {
    std::string padError;
    const HSoundModule* sound = LoadModuleAs<HSoundModule>("sound", padError);
    if (sound && sound->openGamepads) gamepad = sound->openGamepads(LoadGamepadMapping(GamepadMappingPath()), padError);
    if (gamepad) platform.inputSource = gamepad.get();
    else Log(LogLevel::Info, "no gamepads: %s", padError.c_str());
  }
#endif
#if TPX_WITH_SDL
  if (!options.headless) {
    // The threads the start makes and the system modules it loads, then the sound device (its
    // thread too), all before FFmpeg's module starts loading beside the engine's start: a
    // thread created or a library loaded during that load waits for all of it. The device
    // pulls silence until the engine opens it.
#if TPX_WITH_QT
    qt->MakeStartThreads();
#endif
    PrepareTextConversions();  // the game folder's names are read in them
    sdlAudio.Prepare();
  }
#endif
  if (options.step >= 0) {
    platform.clock = &virtualClock;
    platform.virtualClock = &virtualClock;
  } else {
    platform.clock = &steady;
  }
  const int status = RunEngine(options, platform);
#if TPX_WITH_LIBRARY
  // After the box that said the folder holds no game, unless the player asked the copy to end.
  if (qt && libraryAfter && !StopRequested())
    return WindowModule()->runLibrary(GameLibrary::DefaultFile(), SelfPath(argv[0]), options.lang);
#endif
  (void)libraryFirst, (void)libraryAfter;
  return status;
}
