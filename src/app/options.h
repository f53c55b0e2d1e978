// HOptions: the `tpx` command line, parsed into one struct. Every option of the command-line
// contract is parsed here; each behaviour lives with the subsystem that owns it (--shot in
// the graphics code, --input in the input code, the rest in the application and the
// headless backend).
//
//   tpx [OPTIONS] [GAME_DIR]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One --answer item.
struct HAnswer {
  enum Kind { Yes, No, Ok, Cancel, Slot, Set };
  Kind kind = Ok;
  int32_t slot = 0;      // Slot: the save slot chosen
  std::string control;   // Set: the control id
  std::string value;     // Set: the value given to it
  std::string text;      // the item as written
};

// One --shot TICK:FILE.png.
struct HShot {
  int64_t tick = 0;
  std::string file;
};

struct HOptions {
  bool headless = false;
  int32_t step = -1;          // --step MS; -1: measure the ticks
  int64_t ticks = -1;         // --ticks N; -1: no limit
  std::string inputFile;      // --input FILE
  std::vector<HShot> shots;   // --shot TICK:FILE.png, in the order given
  std::vector<HAnswer> answers;  // --answer LIST
  std::string saveDir;        // --save-dir DIR; empty: the game folder
  std::string audioOut;       // --audio-out FILE.wav
  int32_t maxFps = 0;         // --max-fps N; 0: the display's rate
  bool kill = false;          // --kill or /KILL (with GAME_DIR: only that game's copy)
  int32_t scale = -1;         // --scale N|auto: 1-4, 0 auto; -1 the default (auto on high-DPI screens)
  std::string logLevel = "warn";  // --log-level error|warn|info|debug
  std::string scriptImage;    // the file name of a *.bch given instead of its folder
  bool version = false;
  bool help = false;
  std::string gameDir;        // empty: the default choice (see main.cpp)
  // Beyond the game: the engine's own language (--lang ja|en; empty: from the locale in a
  // window, "ja" headless), which also picks GAME_DIR/translations/LANG.po; a game translation
  // (--translation FILE.po|FILE.mo|none; empty: by language); the message text served to
  // readers (--text-hook PORT on 127.0.0.1, 0: off; --text-clipboard).
  std::string lang;
  std::string translation;
  int32_t textHookPort = 0;
  bool textClipboard = false;
  // Self-voicing: on from the start (--self-voicing; the V key toggles it in any case), and
  // the reading rate in words a minute (--speech-rate WPM, 80-450).
  bool selfVoicing = false;
  int32_t speechRate = 175;
  bool speechAtStart = false;
  bool gamepadSettings = false;  // --gamepad-settings: the gamepad's settings page, then exit  // --speech-start: read as a message starts, not once complete
  // Hardening: the memory budget (bytes; --memory-limit SIZE, default 2 GiB).
  int64_t memoryLimit = int64_t(2) << 30;
};

// Parses argv[1..]; false with a one-line `error` for a bad command line (exit status 2).
bool ParseOptions(int argc, const char* const* argv, HOptions& options, std::string& error);
// Parses one --answer list ("yes,no,slot:3,set:1022=5,ok").
bool ParseAnswers(const std::string& list, std::vector<HAnswer>& answers, std::string& error);
// The files the options name exist and are regular files (a FIFO or a device would block
// the start-up); false with a one-line `error` (exit status 2).
bool CheckOptionFiles(const HOptions& options, std::string& error);
// The --help text.
const char* OptionsHelp();
