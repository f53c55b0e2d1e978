// HInputReplay: `tpx --input FILE`, input events replayed in headless and windowed runs.
// One event a line, `TICK EVENT ARGS`, delivered before tick TICK (ticks count from 1) samples
// the input; `#` starts a comment, blank lines are skipped. Events:
//   keydown KEY [repeat] [N]   a key press; `repeat` marks an auto-repeat (the key was already
//                              down), N the repeat count folded into the message (default 1)
//   keyup KEY
//   ldown X Y, lup X Y, rdown X Y, rup X Y, click X Y (left down and up)
//   move X Y                   the pointer, in client pixels
//   wheel DELTA                120 a notch, negative toward the player
//   command ID                 a menu command (1 is Alt+Enter)
//   activate 0|1               the application loses or gains activation
// KEY: shift ctrl alt escape enter space up down left right f1 … f12, or a letter or a digit
// (F10 and keys pressed while alt is down are system keys, which the game never sees).
// Button events put the pointer where they happen first, as a real click would.
//
// Events take the road real ones take: through the window's event callbacks (HMainWindow),
// so a replayed key and a pressed one cannot differ. The file is read whole before the first
// tick; delivering allocates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HMainWindow;
struct Window;

struct HInputReplay {
  struct Event {
    enum Kind : uint8_t { KeyDown, KeyUp, ButtonDown, ButtonUp, Click, Move, Wheel, Command, Activate };
    int64_t tick = 0;
    Kind kind = KeyDown;
    int32_t a = 0;       // virtual key, button code (4, 5), wheel delta, command id, active
    int32_t b = 0;       // y of a pointer event
    int32_t c = 0;       // x of a pointer event; the key data of a key press
    int32_t line = 0;    // where it was written, for messages
  };

  std::vector<Event> events;
  size_t next = 0;

  // Parses the text of a replay file; false with "LINE: message" in `error`.
  bool Parse(const std::string& text, std::string& error);
  // Reads and parses a file; false with a message naming the file in `error`.
  bool Load(const std::string& path, std::string& error);
  // Delivers every event of a tick up to `tick` not delivered yet, in file order.
  void DeliverUpTo(int64_t tick, HMainWindow& target, Window* window);
  bool Done() const { return next >= events.size(); }
  // The tick of the next event not delivered yet (0 when none is left).
  int64_t NextTick() const { return Done() ? 0 : events[next].tick; }
};
