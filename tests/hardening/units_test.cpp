// Unit checks of the hardened pieces: the memory budget, the saturating wheel, system keys,
// the string order, message escaping and the replay messages.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "app/input.h"
#include "app/input_replay.h"
#include "gfx/graph.h"
#include "platform/headless/headless_dialogs.h"
#include "res/cp932.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/hstring.h"
#include "res/memory.h"
#include "res/messages.h"

namespace {

template <class F>
std::string AllocMessage(F f) {
  try {
    f();
  } catch (HAllocException* e) {
    std::string m = e->message;
    delete e;
    return m;
  }
  return "<none>";
}

// Restores the budget after each test.
struct Budget : testing::Test {
  // Read while the fixture is built, before the test body can lower the limit, so TearDown puts
  // the old one back even when an assertion ends the test early.
  int64_t saved = MemoryLimit();
  void TearDown() override { SetMemoryLimit(saved); }
};

}  // namespace

TEST_F(Budget, BlocksStringsAndPixelsAreCountedAndGivenBack) {
  // Other objects may already be counted, so each check is relative to this start.
  const int64_t base = MemoryInUse();
  {
    HHeapBlock block;
    block.Resize(1000);
    EXPECT_EQ(MemoryInUse(), base + 1000);
    block.Resize(300);
    EXPECT_EQ(MemoryInUse(), base + 300);
    // A move hands the 300 bytes over; counting them for both blocks would give 600.
    HHeapBlock moved = std::move(block);
    EXPECT_EQ(MemoryInUse(), base + 300);
    HString s;
    s.Set("0123456789");
    s.Append("abc");
    // 10 + 3 characters and the terminating zero make 14 bytes.
    EXPECT_EQ(MemoryInUse(), base + 300 + 14);
    HGraph g;
    g.CreateSurface(10, 20, PixelFormat32bppRGB);
    // 10 x 20 pixels of 4 bytes each are 800 bytes.
    EXPECT_EQ(MemoryInUse(), base + 300 + 14 + 800);
  }
  EXPECT_EQ(MemoryInUse(), base);
}

TEST_F(Budget, PastTheBudgetIsTheOutOfMemoryPath) {
  // Leaves exactly 1 MiB (1048576 bytes) above what is in use now.
  SetMemoryLimit(MemoryInUse() + (1 << 20));
  const int64_t base = MemoryInUse();
  HHeapBlock block;
  block.Resize(1 << 19);
  // One byte more than the whole budget. The block loses its earlier 512 KiB too, so the count
  // falls back to `base`.
  EXPECT_EQ(AllocMessage([&] { block.Resize((1 << 20) + 1); }), kMsgOutOfMemory);
  EXPECT_EQ(block.data, nullptr);  // the contents are gone, as after any failed allocation
  EXPECT_EQ(MemoryInUse(), base);
  HString big;
  const std::string text((1 << 20) + 5, 'x');
  EXPECT_NE(AllocMessage([&] { big.Set(text.c_str()); }), "<none>");
  EXPECT_EQ(MemoryInUse(), base);
  HGraph g;
  // 1000 x 1000 x 4 = 4000000 bytes, nearly four times the budget.
  EXPECT_NE(AllocMessage([&] { g.CreateSurface(1000, 1000, PixelFormat32bppRGB); }), "<none>");
  EXPECT_EQ(MemoryInUse(), base);
  // Also shows that a block can be resized again after a failed allocation.
  block.Resize(1 << 20);  // exactly the budget still fits
  EXPECT_EQ(MemoryInUse(), base + (1 << 20));
}

TEST(Wheel, TheTotalSaturates) {
  HInput input;
  input.AddWheel(INT32_MAX);
  input.AddWheel(INT32_MAX);
  EXPECT_EQ(input.wheel, INT32_MAX);
  input.AddWheel(-120);
  EXPECT_EQ(input.wheel, INT32_MAX - 120);
  input.wheel = 0;
  // The first call gives -2147483647; the second would reach -4294967294 and stops at INT32_MIN.
  input.AddWheel(-INT32_MAX);
  input.AddWheel(-INT32_MAX);
  EXPECT_EQ(input.wheel, INT32_MIN);
}

TEST(SystemKeys, F10AndAltCombinationsAreNotSeen) {
  HInput input;
  input.KeyDown(kVkF10, 1);
  EXPECT_EQ(input.PopEvent(), nullptr);
  EXPECT_EQ(input.held, 0u);
  input.KeyDown(kVkMenu, 1);
  input.KeyDown(kVkReturn, 1);
  input.KeyDown(kVkSpace, 1);
  EXPECT_EQ(input.PopEvent(), nullptr);
  EXPECT_EQ(input.held, 0u);
  input.KeyUp(kVkMenu);
  input.KeyDown(kVkReturn, 1);
  ASSERT_NE(input.PopEvent(), nullptr);
  // `held` has the Enter bit alone; the derived decide bit joins when a tick samples the state.
  EXPECT_EQ(input.held, 1u << kInputEnter);
  // A key held before Alt went down is still let go while Alt is down.
  input.KeyDown(kVkMenu, 1);
  input.KeyUp(kVkReturn);
  EXPECT_EQ(input.held, 0u);
}

TEST(ScriptOrder, AsciiTextInTheDesktopsOrder) {
  // Case breaks ties between otherwise equal texts: "AB" comes before "abc", though "ab" comes
  // before "AB". The hyphen does not sort like "!" ahead of the letters, so "co-op" lands right
  // after "coop".
  const char* ascending[] = {"", "!", "#", "0", "1", "9", "a", "A", "ab", "aB", "Ab", "AB", "abc", "ABC",
                             "apple", "b", "B", "co", "coop", "co-op", "Zebra", "z\x81\x40", "\x81\x40",
                             "\x88\x9F", "\xA1"};
  const int n = int(sizeof ascending / sizeof *ascending);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // Each pair is compared both ways round, so the sign must flip with the arguments, and zero
      // may come only from an entry compared with itself.
      const int c = CompareScriptText(ascending[i], ascending[j]);
      EXPECT_EQ(c < 0, i < j) << '"' << ascending[i] << "\" vs \"" << ascending[j] << '"';
      EXPECT_EQ(c == 0, i == j) << '"' << ascending[i] << "\" vs \"" << ascending[j] << '"';
    }
  // Equality and the archive order are untouched.
  EXPECT_NE(CompareText("abc", "ABC"), 0);
  EXPECT_EQ(CompareTextNoCase("abc", "ABC"), 0);
  // Here the byte values decide: 'B' is 0x42 and 'a' is 0x61, the reverse of the script order
  // above.
  EXPECT_LT(CompareText("B", "a"), 0);
}

TEST(Messages, OnlyTheBytesThatAreNotCp932AreEscaped) {
  // The trail byte of the first character is the ASCII letter X, so it must be taken together with
  // its lead byte. After the bad 0xFF, decoding resumes with the next byte.
  EXPECT_EQ(HeadlessDialogs::FormatLine("error", "\x83X\xFF\x83N"), "[error] ス\\xFFク");
  // A lead byte at the end of the text has no partner and is escaped alone.
  EXPECT_EQ(HeadlessDialogs::FormatLine("info", "\x93\xFA\x96\x7B \x81"), "[info] 日本 \\x81");
  // 0x85 0x40 has the shape of a pair but no character. The lead byte is escaped and 0x40 is read
  // afresh as "@".
  EXPECT_EQ(HeadlessDialogs::FormatLine("info", "\x85\x40x\n\xB1"), "[info] \\x85@x\\nｱ");
}

TEST(Messages, ReplayErrorsSayTheAllowedRange) {
  struct Case {
    const char* line;
    const char* says;
  } cases[] = {
      {"1 click 32768 0\n", "1: click needs X Y (integers from -32768 to 32767)"},
      {"1 move 0 -32769\n", "1: move needs X Y (integers from -32768 to 32767)"},
      {"1 command -1\n", "1: command needs ID (an integer from 0 to 2147483647)"},
      {"1 wheel 2147483648\n", "1: wheel needs DELTA (an integer from -2147483648 to 2147483647)"},
  };
  for (const Case& c : cases) {
    HInputReplay replay;
    std::string error;
    EXPECT_FALSE(replay.Parse(c.line, error));
    EXPECT_EQ(error, c.says);
  }
}
