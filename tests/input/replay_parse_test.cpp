// HInputReplay::Parse: the --input file format, and its errors with line numbers.
#include "app/input_replay.h"

#include <gtest/gtest.h>

#include "app/input.h"

namespace {

using Event = HInputReplay::Event;

TEST(InputReplayParse, EveryEventKindWithItsArguments) {
  HInputReplay r;
  std::string error;
  ASSERT_TRUE(r.Parse("# a comment line\n"
                      "1 keydown enter\n"
                      "2 keydown enter repeat   # held\n"
                      "2 keydown f12 repeat 3\n"
                      "\n"
                      "3 keyup enter\n"
                      "3 keydown a 2\n"
                      "4 ldown 10 20\n"
                      "4 lup 11 21\n"
                      "5 rdown -5 7\n"
                      "5 rup 0 0\n"
                      "6 click 320 240\n"
                      "6 move -1 480\n"
                      "7 wheel -240\n"
                      "7 command 40013\n"
                      "8 activate 0\n",
                      error))
      << error;
  // 16 lines less the comment and the blank one leave 14 events. An assert, because the loop below
  // indexes by this count.
  ASSERT_EQ(r.events.size(), 14u);
  // The meaning of `a`, `b` and `c` depends on the kind. For keys `a` is the virtual key and `c`
  // the repeat count, with the repeat bit added for "repeat". For buttons and clicks `a` is the
  // button code; there and for moves `b` is Y and `c` is X, the reverse of the file's order, so
  // "ldown 10 20" gives b = 20 and c = 10. Wheel, command and activate use `a` alone.
  struct Expect { int64_t tick; Event::Kind kind; int32_t a, b, c; } expect[] = {
      {1, Event::KeyDown, 0x0D, 0, 1},
      {2, Event::KeyDown, 0x0D, 0, int32_t(kKeyRepeatBit | 1)},
      {2, Event::KeyDown, 0x7B, 0, int32_t(kKeyRepeatBit | 3)},
      {3, Event::KeyUp, 0x0D, 0, 0},
      {3, Event::KeyDown, 'A', 0, 2},
      {4, Event::ButtonDown, 4, 20, 10},
      {4, Event::ButtonUp, 4, 21, 11},
      {5, Event::ButtonDown, 5, 7, -5},
      {5, Event::ButtonUp, 5, 0, 0},
      {6, Event::Click, 4, 240, 320},
      {6, Event::Move, 0, 480, -1},
      {7, Event::Wheel, -240, 0, 0},
      {7, Event::Command, 40013, 0, 0},
      {8, Event::Activate, 0, 0, 0},
  };
  for (size_t i = 0; i < std::size(expect); ++i) {
    const Event& e = r.events[i];
    EXPECT_EQ(e.tick, expect[i].tick) << i;
    EXPECT_EQ(e.kind, expect[i].kind) << i;
    EXPECT_EQ(e.a, expect[i].a) << i;
    EXPECT_EQ(e.b, expect[i].b) << i;
    EXPECT_EQ(e.c, expect[i].c) << i;
  }
}

TEST(InputReplayParse, KeyNamesCoverTheInputTable) {
  HInputReplay r;
  std::string error;
  ASSERT_TRUE(r.Parse("1 keydown shift\n1 keydown ctrl\n1 keydown escape\n1 keydown space\n1 keydown up\n"
                      "1 keydown down\n1 keydown left\n1 keydown right\n1 keydown f1\n1 keydown 7\n",
                      error));
  // Digits, like letters, stand for their own character code, and letters for the upper-case one:
  // "a" gave 'A' in the test above. All ten events share tick 1, since equal ticks are allowed.
  const int32_t vks[] = {0x10, 0x11, 0x1B, 0x20, 0x26, 0x28, 0x25, 0x27, 0x70, '7'};
  for (size_t i = 0; i < std::size(vks); ++i) EXPECT_EQ(r.events[i].a, vks[i]) << i;
}

TEST(InputReplayParse, BadLinesAreRefusedWithTheirLineNumber) {
  // Line numbers start at 1 and count blank lines, so the bad line after two empty ones is
  // reported as 3. The last case is refused for its second line: tick 4 after tick 5.
  const struct { const char* text; const char* error; } cases[] = {
      {"1 keydown\n", "1: keydown needs a KEY"},
      {"\n\n1 keydown tab\n", "3: keydown needs a KEY"},
      {"1 keydown f13\n", "1: keydown needs a KEY"},
      {"1 keydown enter 0\n", "1: keydown repeat count must be 1-65535"},
      {"1 keydown enter repeat x\n", "1: keydown repeat count"},
      {"1 keyup enter 2\n", "1: keyup takes only a KEY"},
      {"1 click 10\n", "1: click needs X Y"},
      {"1 move 10 99999\n", "1: move needs X Y"},
      {"1 wheel\n", "1: wheel needs DELTA"},
      {"1 command x\n", "1: command needs ID"},
      {"1 activate 2\n", "1: activate needs 0 or 1"},
      {"1 jump 1\n", "1: unknown event \"jump\""},
      {"x keydown enter\n", "1: expected TICK EVENT ARGS"},
      {"-1 keydown enter\n", "1: expected TICK EVENT ARGS"},
      {"5\n", "1: expected TICK EVENT ARGS"},
      {"5 keydown enter\n4 keyup enter\n", "2: ticks must not go back"},
  };
  // Each case gets a fresh replay, so ticks or events from an earlier text cannot affect it.
  for (const auto& c : cases) {
    HInputReplay r;
    std::string error;
    EXPECT_FALSE(r.Parse(c.text, error)) << c.text;
    // Searching backwards from position 0 can match only at the start, so this checks a prefix.
    // The table can therefore leave out the tail of a message, such as the allowed range after
    // "click needs X Y".
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
  }
}

TEST(InputReplayParse, AMissingFileIsNamed) {
  HInputReplay r;
  std::string error;
  EXPECT_FALSE(r.Load("/nonexistent/replay.txt", error));
  // Looks just for the path, leaving the rest of the wording free.
  EXPECT_NE(error.find("/nonexistent/replay.txt"), std::string::npos);
}

}  // namespace
