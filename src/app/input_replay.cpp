// HInputReplay: parsing the replay file and delivering its events.
#include "app/input_replay.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "app/input.h"
#include "app/screenshot.h"
#include "app/window_shell.h"
#include "platform/file.h"
#include "platform/window.h"

namespace {

// A replay journal is text, one short line an event; anything bigger is no journal.
constexpr int64_t kMaxReplayBytes = int64_t(64) << 20;

struct KeyName {
  const char* name;
  uint32_t vk;
};

// Names are matched exactly and in lower case. Function keys, letters and digits are absent
// because ParseKey computes their codes.
constexpr KeyName kKeys[] = {
    {"shift", kVkShift}, {"ctrl", kVkControl}, {"alt", kVkMenu}, {"escape", kVkEscape}, {"enter", kVkReturn},
    {"space", kVkSpace}, {"up", kVkUp},        {"down", kVkDown},     {"left", kVkLeft},
    {"right", kVkRight}, {"print", kVkSnapshot},
};

// Accepts a decimal integer only if it fills the whole word and lies in lo..hi, both ends
// included. `out` is written on success alone, so a caller's default survives a failure.
bool ParseInt(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
  if (s.empty()) return false;
  // strtoll sets errno on overflow but never clears it, so an older error would otherwise reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Tries the table, then f1 to f12, then single characters. "f10" gives 0x70 + 9 = 0x79, which is
// kVkF10; a lone "f" is too short for the function-key test and becomes the letter F; "f13"
// matches nothing.
bool ParseKey(const std::string& s, uint32_t& vk) {
  for (const KeyName& k : kKeys) {
    if (s == k.name) return vk = k.vk, true;
  }
  int64_t n = 0;
  if (s.size() >= 2 && s[0] == 'f' && ParseInt(s.substr(1), 1, 12, n)) return vk = kVkF1 + uint32_t(n - 1), true;
  // Letter keys have the upper-case ASCII value as their virtual-key code, so "a" and "A" both
  // give 0x41.
  if (s.size() == 1 && s[0] >= 'a' && s[0] <= 'z') return vk = uint32_t(s[0] - 'a' + 'A'), true;
  if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'Z') return vk = uint32_t(s[0]), true;
  if (s.size() == 1 && s[0] >= '0' && s[0] <= '9') return vk = uint32_t(s[0]), true;
  return false;
}

// One line's words after the tick; fills `e` or says what is wrong.
std::string ParseEvent(const std::vector<std::string>& w, HInputReplay::Event& e) {
  using Event = HInputReplay::Event;
  const std::string& name = w[0];
  const size_t args = w.size() - 1;
  int64_t x = 0, y = 0;
  // Shared by all events that carry a position. The range is that of int16_t, the type InputEvent
  // and the cursor fields keep coordinates in, so later narrowing loses nothing. Note the order: y
  // goes to `b` and x to `c`.
  auto point = [&](Event::Kind kind, int32_t code) -> std::string {
    if (args != 2 || !ParseInt(w[1], -32768, 32767, x) || !ParseInt(w[2], -32768, 32767, y)) {
      return name + " needs X Y (integers from -32768 to 32767)";
    }
    e.kind = kind;
    e.a = code;
    e.b = int32_t(y);
    e.c = int32_t(x);
    return {};
  };
  if (name == "keydown" || name == "keyup") {
    uint32_t vk = 0;
    if (args < 1 || !ParseKey(w[1], vk)) return name + " needs a KEY (shift ctrl alt escape enter space up down left right f1-f12, print, a letter or a digit)";
    e.a = int32_t(vk);
    if (name == "keyup") {
      if (args != 1) return "keyup takes only a KEY";
      e.kind = Event::KeyUp;
      return {};
    }
    e.kind = Event::KeyDown;
    // Key data as HInput::KeyDown reads it: the repeat count in the low 16 bits, the auto-repeat
    // flag in bit 30. "keydown enter repeat 3" becomes 0x40000003.
    uint32_t data = 1;
    size_t i = 2;
    if (i < w.size() && w[i] == "repeat") data |= kKeyRepeatBit, ++i;
    if (i < w.size()) {
      int64_t n = 0;
      if (!ParseInt(w[i], 1, 0xFFFF, n)) return "keydown repeat count must be 1-65535";
      // The default count of 1 has to be replaced, not ORed into: 1 | 2 would give 3.
      data = (data & kKeyRepeatBit) | uint32_t(n);
      ++i;
    }
    // Words left over are an error, as is "repeat" written after the count.
    if (i != w.size()) return "keydown takes KEY [repeat] [N]";
    e.c = int32_t(data);
    return {};
  }
  if (name == "ldown") return point(Event::ButtonDown, kInputLeft);
  if (name == "lup") return point(Event::ButtonUp, kInputLeft);
  if (name == "rdown") return point(Event::ButtonDown, kInputRight);
  if (name == "rup") return point(Event::ButtonUp, kInputRight);
  if (name == "click") return point(Event::Click, kInputLeft);
  if (name == "move") return point(Event::Move, 0);
  int64_t n = 0;
  if (name == "wheel") {
    if (args != 1 || !ParseInt(w[1], INT32_MIN, INT32_MAX, n)) return "wheel needs DELTA (an integer from -2147483648 to 2147483647)";
    e.kind = Event::Wheel;
    e.a = int32_t(n);
    return {};
  }
  if (name == "command") {
    if (args != 1 || !ParseInt(w[1], 0, INT32_MAX, n)) return "command needs ID (an integer from 0 to 2147483647)";
    e.kind = Event::Command;
    e.a = int32_t(n);
    return {};
  }
  if (name == "activate") {
    if (args != 1 || !ParseInt(w[1], 0, 1, n)) return "activate needs 0 or 1";
    e.kind = Event::Activate;
    e.a = int32_t(n);
    return {};
  }
  return "unknown event \"" + name + "\" (keydown, keyup, ldown, lup, rdown, rup, click, move, wheel, command, activate)";
}

}  // namespace

// Starts afresh on each call and stops at the first bad line. On failure the events of the earlier
// lines stay in `events`, so the result is usable only after true.
bool HInputReplay::Parse(const std::string& text, std::string& error) {
  events.clear();
  next = 0;
  std::istringstream in(text);
  std::string line;
  // Blank and comment lines are counted too, so the number in a message matches the line in the
  // file.
  for (int32_t number = 1; std::getline(in, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    Event e;
    e.line = number;
    int64_t tick = 0;
    std::string problem;
    // The size test comes first because ParseEvent reads its first word unchecked.
    if (w.size() < 2 || !ParseInt(w[0], 0, INT64_MAX, tick)) problem = "expected TICK EVENT ARGS";
    else problem = ParseEvent(std::vector<std::string>(w.begin() + 1, w.end()), e);
    if (!problem.empty()) {
      error = std::to_string(number) + ": " + problem;
      return false;
    }
    e.tick = tick;
    // DeliverUpTo stops at the first event beyond its tick, so the list must be in tick order.
    // Equal ticks are allowed and keep their file order.
    if (!events.empty() && tick < events.back().tick) {
      error = std::to_string(number) + ": ticks must not go back (" + std::to_string(tick) + " after " +
              std::to_string(events.back().tick) + ")";
      return false;
    }
    events.push_back(e);
  }
  return true;
}

bool HInputReplay::Load(const std::string& path, std::string& error) {
  // Opened the engine's way: without blocking, and only a regular file (a FIFO or a device
  // put in the file's place after the command line was checked is refused too).
  std::unique_ptr<FileReader> file = OpenFileForReading(path.c_str());
  const int64_t size = file ? file->Size() : 0;
  if (!file || size > kMaxReplayBytes) {
    error = file ? "input file " + path + " is larger than 64 MiB" : "cannot read input file " + path;
    return false;
  }
  std::string text(size_t(size), '\0');
  // Cuts the text to the bytes really read; after a short read, the zero bytes of the unfilled
  // tail would otherwise be parsed.
  text.resize(size_t(file->Read(text.data(), size)));
  if (!Parse(text, error)) {
    error = path + ":" + error;
    return false;
  }
  return true;
}

// `next` persists between calls, so each event goes out once, and a call that jumps several ticks
// catches up on all of them. With a null window the pointer moves are skipped but buttons are
// still delivered.
void HInputReplay::DeliverUpTo(int64_t tick, HMainWindow& target, Window* window) {
  for (; next < events.size() && events[next].tick <= tick; ++next) {
    const Event& e = events[next];
    switch (e.kind) {
      case Event::KeyDown: target.OnKeyDown(uint32_t(e.a), uint32_t(e.c)); break;
      case Event::KeyUp: target.OnKeyUp(uint32_t(e.a)); break;
      case Event::ButtonDown:
      case Event::ButtonUp:
      case Event::Click:
        if (window) window->MovePointer(e.c, e.b);
        // A click passes both tests, so its press and release go out in this one call, in that
        // order.
        if (e.kind != Event::ButtonUp) target.OnButton(e.a, true, e.c, e.b);
        if (e.kind != Event::ButtonDown) target.OnButton(e.a, false, e.c, e.b);
        break;
      case Event::Move:
        if (window) window->MovePointer(e.c, e.b);
        break;
      case Event::Wheel: target.OnWheel(e.a); break;
      case Event::Command: target.OnCommand(e.a); break;
      case Event::Activate: target.OnActivate(e.a != 0); break;
    }
  }
}
