// Parsing of the tpx command line into HOptions.
#include "app/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The engine changes into the game folder at start-up; file names given on the command line
// mean what they meant where the user typed them, so they are made absolute here.
static std::string FromHere(const std::string& path) {
  std::error_code ignored;
  // Only the path text is worked out here, so the file need not exist yet, which suits output
  // files. A failure is reported through the error code instead of an exception and leaves an
  // empty path, and the text is then returned as it was given.
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  return absolute.empty() ? path : absolute.string();
}

// Accepts a decimal number in lo to hi, both included, and writes it to `out` only on success; a
// refused text leaves `out` as it was.
bool ParseInteger(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // `end` must have reached the terminator: "12x" stops at the x and "abc" stops at its first
  // letter, so both are refused.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Turns one item of an answer list into `a`. The result is reset first and keeps the item's whole
// text whatever its kind; when false is returned, `a` may be partly filled and is not to be used.
bool ParseAnswer(const std::string& item, HAnswer& a) {
  a = HAnswer();
  a.text = item;
  if (item == "yes") a.kind = HAnswer::Yes;
  else if (item == "no") a.kind = HAnswer::No;
  else if (item == "ok") a.kind = HAnswer::Ok;
  else if (item == "cancel") a.kind = HAnswer::Cancel;
  else if (item.rfind("slot:", 0) == 0) {
    int64_t n;
    // The number starts after the five characters of "slot:", so "slot:12" gives slot 12, while
    // "slot:0" and "slot:201" are refused.
    if (!ParseInteger(item.substr(5), 1, 200, n)) return false;
    a.kind = HAnswer::Slot;
    a.slot = static_cast<int32_t>(n);
  } else if (item.rfind("set:", 0) == 0) {
    std::string rest = item.substr(4);
    size_t eq = rest.find('=');
    // An ID is required but a value is not: "set:=1" is refused, and "set:7=" sets control "7" to
    // an empty text.
    if (eq == std::string::npos || eq == 0) return false;
    a.kind = HAnswer::Set;
    // The split is at the first '=', so later ones belong to the value: "set:7=a=b" gives control
    // "7" and value "a=b".
    a.control = rest.substr(0, eq);
    a.value = rest.substr(eq + 1);
  } else {
    return false;
  }
  return true;
}

// "512M", "2G", "1048576": bytes, with K, M or G for powers of 1024.
bool ParseSize(const std::string& text, int64_t lo, int64_t hi, int64_t& out) {
  // strtoull would skip leading blanks and take a sign, turning "-1" into a huge number, so the
  // first character has to be a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  int shift = 0;
  // Each branch runs both halves of the comma expression: it sets the shift and steps over the
  // letter, so that the end test below also refuses anything after it, as in "2GB".
  if (*end == 'K' || *end == 'k') shift = 10, ++end;
  else if (*end == 'M' || *end == 'm') shift = 20, ++end;
  else if (*end == 'G' || *end == 'g') shift = 30, ++end;
  // The limit is shifted down instead of the value up, so the multiplication below cannot
  // overflow. With hi at 2^46 and the suffix G, v may be at most 65536.
  if (errno != 0 || *end != '\0' || v > (uint64_t(hi) >> shift)) return false;
  const int64_t bytes = int64_t(v << shift);
  // The lower bound applies to the bytes, not to the typed number: with lo at 1048576, "1023K"
  // (1047552) is refused and "1024K" is accepted.
  if (bytes < lo) return false;
  out = bytes;
  return true;
}

// A file named on the command line must be a regular file: a FIFO or a device would block
// the start-up or never end, a folder is a mistake.
bool CommandLineFile(const std::string& name, const std::string& path, std::string& error) {
  std::error_code ec;
  // status follows symbolic links, so a link to a regular file passes.
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(st)) error = name + ": '" + path + "' does not exist";
  else if (!std::filesystem::is_regular_file(st)) error = name + ": '" + path + "' is not a regular file";
  else return true;
  return false;
}

}  // namespace

// Appends to `answers` without clearing it, so a repeated --answer continues the list in order.
// The items before a bad one have already been added when false is returned.
bool ParseAnswers(const std::string& list, std::vector<HAnswer>& answers, std::string& error) {
  size_t start = 0;
  // The test is <= so that an empty item at the end is still seen: for "yes," start becomes 4, the
  // size of the list, and the empty item is refused. An empty list fails in the same way.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    HAnswer a;
    if (!ParseAnswer(item, a)) {
      error = "bad answer '" + item + "' (yes, no, ok, cancel, slot:N, set:ID=VALUE)";
      return false;
    }
    answers.push_back(a);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// Goes through the arguments from left to right and stops at the first bad one, leaving `o` with
// what was set before it. `error` has to come in empty, because some branches write their message
// only when none is there yet. Files to be read are not looked at here; CheckOptionFiles does
// that.
bool ParseOptions(int argc, const char* const* argv, HOptions& o, std::string& error) {
  bool positionalOnly = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Tested before the folder case, which would otherwise take it as a game folder because it
    // does not start with '-'. After "--" it is an ordinary folder name.
    if (!positionalOnly && arg == "/KILL") {
      o.kill = true;
      continue;
    }
    if (positionalOnly || arg.empty() || arg[0] != '-' || arg == "-") {
      if (!o.gameDir.empty()) {
        error = "more than one game folder given ('" + o.gameDir + "', '" + arg + "')";
        return false;
      }
      o.gameDir = arg;
      continue;
    }
    if (arg == "--") {
      positionalOnly = true;
      continue;
    }
    // --name VALUE or --name=VALUE
    std::string name = arg, value;
    // Tells "--name=" with an empty value from "--name" with none, since `value` is empty in both
    // cases.
    bool inlineValue = false;
    // Only the first '=' splits, so "--answer=set:7=1" gives the name "--answer" and the value
    // "set:7=1".
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inlineValue = true;
    }
    // The three helpers below share one contract: they return false with `error` already filled
    // in, and the result goes into `ok`.
    auto flag = [&](bool& target) {
      if (inlineValue) {
        error = name + " takes no value";
        return false;
      }
      target = true;
      return true;
    };
    auto takeValue = [&]() {
      if (inlineValue) return true;
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return false;
      }
      // Moves the loop's own index, so the next argument is used up as the value, even when it
      // starts with '-'.
      value = argv[++i];
      return true;
    };
    auto integer = [&](int64_t lo, int64_t hi, int64_t& out) {
      if (!takeValue()) return false;
      if (!ParseInteger(value, lo, hi, out)) {
        error = name + ": '" + value + "' is not a number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
      }
      return true;
    };
    // Stays 0 when a number is refused. The branches below store it even then, but the false `ok`
    // ends the parsing before the options are reported as good.
    int64_t n = 0;
    bool ok = true;
    if (name == "--headless") ok = flag(o.headless);
    else if (name == "--kill") ok = flag(o.kill);
    else if (name == "--version") ok = flag(o.version);
    else if (name == "--help" || name == "-h") ok = flag(o.help);
    else if (name == "--text-clipboard") ok = flag(o.textClipboard);
    else if (name == "--self-voicing") ok = flag(o.selfVoicing);
    else if (name == "--speech-start") ok = flag(o.speechAtStart);
    else if (name == "--gamepad-settings") ok = flag(o.gamepadSettings);
    else if (name == "--lang") {
      ok = takeValue();
      if (ok && value != "ja" && value != "en") {
        error = "--lang: '" + value + "' is not ja or en";
        ok = false;
      }
      if (ok) o.lang = value;
    } else if (name == "--translation") {
      ok = takeValue() && !value.empty();
      if (!ok && error.empty()) error = name + " needs a value";
      // "none" is kept as a word, because CheckOptionFiles compares against it and a path made
      // from it would no longer match.
      if (ok) o.translation = value == "none" ? value : FromHere(value);
    } else if (name == "--text-hook") {
      ok = integer(1, 65535, n);
      o.textHookPort = static_cast<int32_t>(n);
    } else if (name == "--speech-rate") {
      ok = integer(80, 450, n);
      o.speechRate = static_cast<int32_t>(n);
    }
    else if (name == "--step") {
      ok = integer(0, 60000, n);
      o.step = static_cast<int32_t>(n);
    } else if (name == "--ticks") {
      ok = integer(0, INT64_MAX, n);
      o.ticks = n;
    } else if (name == "--max-fps") {
      ok = integer(0, 1000, n);
      o.maxFps = static_cast<int32_t>(n);
    } else if (name == "--input" || name == "--save-dir" || name == "--audio-out") {
      ok = takeValue() && !value.empty();
      if (!ok && error.empty()) error = name + " needs a value";
      // The nested conditional picks the string to assign to; all three options store an absolute
      // path.
      if (ok) (name == "--input" ? o.inputFile : name == "--save-dir" ? o.saveDir : o.audioOut) = FromHere(value);
    } else if (name == "--shot") {
      ok = takeValue();
      if (ok) {
        size_t colon = value.find(':');
        HShot shot;
        int64_t tick;
        // The missing colon is tested first, since substr would otherwise take the whole value as
        // the tick. For "10:out.png" the tick is 10 and the file is "out.png"; "10:" is refused
        // for its empty name. Further colons belong to the file name.
        if (colon == std::string::npos || !ParseInteger(value.substr(0, colon), 0, INT64_MAX, tick) ||
            colon + 1 >= value.size()) {
          error = "--shot: '" + value + "' is not TICK:FILE.png";
          ok = false;
        } else {
          shot.tick = tick;
          shot.file = FromHere(value.substr(colon + 1));
          o.shots.push_back(shot);
        }
      }
    } else if (name == "--scale") {
      ok = takeValue();
      if (ok && value == "auto") {
        // 0 stands for auto and cannot be typed as a number, because the range below starts at 1.
        o.scale = 0;
      } else if (ok && !ParseInteger(value, 1, 4, n)) {
        error = "--scale: '" + value + "' is not 1, 2, 3, 4 or auto";
        ok = false;
      } else if (ok) {
        o.scale = static_cast<int32_t>(n);
      }
    } else if (name == "--log-level") {
      ok = takeValue();
      if (ok && value != "error" && value != "warn" && value != "info" && value != "debug") {
        error = "--log-level: '" + value + "' is not error, warn, info or debug";
        ok = false;
      }
      if (ok) o.logLevel = value;
    } else if (name == "--memory-limit") {
      // The bounds are 2^20 (1M) and 2^46 (64T) bytes. G is the largest suffix ParseSize knows, so
      // the upper bound is written 65536G. ParseSize gives no message of its own, so the next line
      // adds one unless takeValue has already done so.
      ok = takeValue() && ParseSize(value, int64_t(1) << 20, int64_t(1) << 46, o.memoryLimit);
      if (!ok && error.empty()) error = "--memory-limit: '" + value + "' is not a size from 1M to 64T (bytes, or with K, M or G)";
    } else if (name == "--answer") {
      ok = takeValue() && ParseAnswers(value, o.answers, error);
    } else {
      error = "unknown option '" + arg + "'";
      ok = false;
    }
    // The one exit for every failed option. The general message is used only when the branch left
    // none.
    if (!ok) {
      if (error.empty()) error = "bad option '" + arg + "'";
      return false;
    }
  }
  return true;
}

// Checks the files that are to be read, in the absolute form ParseOptions stored. An empty name
// means the option was not given, and "none" is not a file. Output paths are left out, as they may
// not exist yet. The first failure sets `error`.
bool CheckOptionFiles(const HOptions& o, std::string& error) {
  if (!o.translation.empty() && o.translation != "none" && !CommandLineFile("--translation", o.translation, error))
    return false;
  return o.inputFile.empty() || CommandLineFile("--input", o.inputFile, error);
}

// Returns one string literal, joined from the adjacent pieces, which lives as long as the program
// and must not be freed. The ranges and names in it are typed by hand, so a change to a limit in
// ParseOptions, such as 80 to 450 for --speech-rate, has to be repeated here.
const char* OptionsHelp() {
  return "Usage: tpx [OPTIONS] [GAME_DIR]\n"
         "Plays the game in GAME_DIR (its script image *.bch, pack archives *.bin, saves).\n"
         "Without GAME_DIR: the program's own folder if it holds a *.bch, else the current folder;\n"
         "in a window, when neither holds one, the game library opens.\n"
         "GAME_DIR may also be the script image itself (GAME_DIR/NAME.bch).\n"
         "The Print key saves a screenshot in $XDG_PICTURES_DIR/TPX (~/Pictures/TPX).\n"
         "\n"
         "  --headless          no window and no sound device; every message box is printed as one\n"
         "                      line on standard output: [info] TEXT, [question] TEXT, [error] TEXT\n"
         "                      (UTF-8, line breaks written as \\n). A build without the window\n"
         "                      backend always runs this way.\n"
         "  --step MS           every tick's time step is exactly MS milliseconds (reproducible runs)\n"
         "  --ticks N           end normally after tick N\n"
         "  --input FILE        replay input events from FILE (one 'TICK EVENT ARGS' a line):\n"
         "                      keydown KEY [repeat], keyup KEY, ldown X Y, lup X Y, rdown X Y,\n"
         "                      rup X Y, click X Y, move X Y, wheel DELTA, command ID, activate 0|1;\n"
         "                      KEY: shift ctrl escape enter space up down left right f1-f12,\n"
         "                      a letter or a digit\n"
         "  --shot TICK:FILE.png  after tick TICK has rendered, write the back buffer as PNG\n"
         "                      (may be given several times)\n"
         "  --answer LIST       answers for message boxes and dialogs, comma-separated, in order:\n"
         "                      yes, no, ok, cancel, slot:N, set:ID=VALUE\n"
         "  --save-dir DIR      where save files go; without it the game folder when it is writable,\n"
         "                      else $XDG_DATA_HOME/tpx/<game folder name> (~/.local/share/tpx/...),\n"
         "                      created when the first save is written\n"
         "  --audio-out FILE.wav  (headless) write the mixed sound to a RIFF/WAVE file\n"
         "  --max-fps N         cap the frame rate at N (default: the display's rate)\n"
         "  --scale N|auto      (windowed) show the game N times its size (1-4), or the largest\n"
         "                      whole scale that fits the screen (auto, the default on high-DPI\n"
         "                      screens); the picture stays sharp and the game keeps its size\n"
         "  --log-level LEVEL   what goes to standard error: error, warn (default), info, debug\n"
         "  --memory-limit SIZE  the game's memory budget: pictures, texts, arrays and decoded\n"
         "                      data past SIZE end the game with the out-of-memory message\n"
         "                      (bytes, or with K, M or G; default 2G)\n"
         "  --lang ja|en        the engine's own texts (menus, dialogs, boxes) in Japanese or\n"
         "                      English (default: from the locale; ja in headless runs); also\n"
         "                      picks the game translation GAME_DIR/translations/LANG.po\n"
         "  --translation FILE  play with the translation FILE.po (or .mo); none: untranslated\n"
         "  --text-hook PORT    serve each completed message as UTF-8 over a WebSocket on\n"
         "                      127.0.0.1:PORT (the last 20 to a client that connects later)\n"
         "  --text-clipboard    copy each completed message to the clipboard\n"
         "  --self-voicing      read each message aloud from the start (the V key turns it on\n"
         "                      and off at any time)\n"
         "  --speech-rate WPM   the reading speed, 80-450 words a minute (default 175)\n"
         "  --speech-start      read each message as it starts printing, not once it is complete\n"
         "  --gamepad-settings  choose what each gamepad button does (kept in\n"
         "                      $XDG_CONFIG_HOME/tpx/gamepad.conf), then exit\n"
         "  --kill, /KILL       close the copy playing GAME_DIR, or without GAME_DIR every copy\n"
         "                      of this user, and exit (says on standard error what it found)\n"
         "  --version           print the version and exit\n"
         "  --help              print this help and exit\n"
         "\n"
         "Exit status: 0 after a normal end, 1 after a fatal error, 2 for a bad command line.\n"
         "Script functions, resource names and input codes: docs/functions.md.\n";
}
