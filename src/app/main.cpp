// tpx: the engine's executable. Parses the command line, picks the platform backend and the
// game folder, and hands over to RunEngine.
//
//   tpx [OPTIONS] [GAME_DIR]
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/entry.h"
#include "app/options.h"
#include "platform/clock.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_dialogs.h"
#include "platform/headless/virtual_clock.h"
#include "platform/single_instance.h"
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

}  // namespace

// Under LeakSanitizer (the test build): fontconfig keeps one-off allocations for the life of
// the process, which an exit on a bad command-line answer (status 2) leaves behind; they are
// not the engine's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
  HOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "tpx: %s\nTry 'tpx --help'.\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(OptionsHelp(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts("tpx 0.1");
    return 0;
  }
  if (options.kill) {
    // Asks the running copy, if any, to close without asking; starts nothing else. With no
    // running copy (or no window backend to reach one through) there is nothing to do.
#if TPX_WITH_QT
    QtPlatform::SendKill(kSingleInstanceName);
#endif
    return 0;
  }
  options.gameDir = ChooseGameFolder(options.gameDir, argv[0]);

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
    qt = QtPlatform::Create(argc, argv);
    platform.dialogs = qt->GetDialogs();
    platform.window = qt->GetWindow();
    platform.singleInstance = qt->GetSingleInstance();
  }
#endif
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
