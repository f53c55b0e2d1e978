// tpx: the engine's executable. Parses the command line, picks the platform backend and the
// game folder, and hands over to RunEngine.
//
//   tpx [OPTIONS] [GAME_DIR]
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/entry.h"
#include "app/options.h"
#include "res/memory.h"
#include "platform/clock.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_dialogs.h"
#include "platform/headless/virtual_clock.h"
#include "platform/movie_player.h"
#include "platform/log.h"
#include "platform/single_instance.h"
#include "script/stop_request.h"
#include "translation/translation.h"
#if TPX_WITH_QT
#include "platform/qt/qt_platform.h"
#endif
#if TPX_WITH_FREETYPE
#include "platform/freetype/freetype_rasterizer.h"
#endif
#if TPX_WITH_SDL
#include "platform/sdl/sdl_audio.h"
#endif
#if TPX_WITH_FFMPEG
#include "platform/ffmpeg/media_reader_ffmpeg.h"
#endif

namespace {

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

}  // namespace

// Under LeakSanitizer (the test build): fontconfig keeps one-off allocations for the life of
// the process, which an exit on a bad command-line answer (status 2) leaves behind; they are
// not the engine's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
  HOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error) ||
      (!options.help && !options.version && !options.kill && !CheckOptionFiles(options, error))) {
    std::fprintf(stderr, "tpx: %s\nTry 'tpx --help'.\n", error.c_str());
    return 2;
  }
  SetMemoryLimit(options.memoryLimit);
  if (options.help) {
    std::fputs(OptionsHelp(), stdout);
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
    return QtPlatform::SendKill(folder.empty() ? nullptr : folder.c_str());
#else
    LogNotice("no copy of the engine is running");
    return 0;
#endif
  }
  options.gameDir = ChooseGameFolder(options.gameDir, argv[0]);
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
  std::unique_ptr<QtPlatform> qt;
  if (!options.headless) {
    std::string displayError;
    qt = QtPlatform::Create(argc, argv, options.scale, displayError);
    if (!qt) {
      std::fprintf(stderr, "tpx: error: %s\n", displayError.c_str());
      return 1;
    }
    qt->UseGameIcon(options.gameDir);
    platform.dialogs = qt->GetDialogs();
    platform.window = qt->GetWindow();
    platform.singleInstance = qt->GetSingleInstance();
  }
#endif
  // Movies: on FFmpeg in every run; a headless run decodes them without showing them.
  MovieFrameSink* movieSink = nullptr;
#if TPX_WITH_QT
  if (qt) movieSink = qt->GetMovieSink();
#endif
  std::unique_ptr<MoviePlayer> moviePlayer;
#if TPX_WITH_FFMPEG
  moviePlayer = CreateMoviePlayer(movieSink);
#endif
  (void)movieSink;
  platform.moviePlayer = moviePlayer.get();
  // The sound device: the mixer on the game clock (and --audio-out) headless, else SDL audio.
  HeadlessAudio headlessAudio(options.audioOut);
  if (options.headless) platform.audio = &headlessAudio;
#if TPX_WITH_SDL
  SdlAudio sdlAudio;
  if (!options.headless) platform.audio = &sdlAudio;
#endif
#if TPX_WITH_FFMPEG
  FfmpegMediaReaderFactory ffmpegMedia;
  platform.media = &ffmpegMedia;
#endif
  if (options.step >= 0) {
    platform.clock = &virtualClock;
    platform.virtualClock = &virtualClock;
  } else {
    platform.clock = &steady;
  }
  return RunEngine(options, platform);
}
