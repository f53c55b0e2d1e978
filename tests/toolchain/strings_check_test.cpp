// `strings check` in-process: which values a call's integer arguments can have (the styler of
// a print, the sizes of its window), and the translated texts that reach TextPrint laid out in
// the window their styler is given, or named when that window is known only to the running game.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "script/tpx_toolchain.h"
#include "script_int_args.h"
#include "script_strings.h"
#include "script_strings_check.h"
#include "test_support.h"

namespace {

using namespace tpxscript;

// ---- integer arguments ---------------------------------------------------------------------

struct ArgCase {
  // Becomes the end of the test name, so it may hold only letters and digits and must not repeat
  // in the table.
  const char* name;
  const char* source;  // calls TextBuff once; its width is asked for
  // False when some value that may reach the call cannot be told from the script; one such source
  // is enough, whatever else is known.
  bool known;
  // Compared in this order, with each value listed once. Left empty and not compared when known is
  // false.
  std::vector<int64_t> values;
};

void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }

class ArgTest : public testing::TestWithParam<ArgCase> {};

// Decodes the compiled script, finds its one TextBuff call and asks for argument 1, counted from
// 0, which is the width.
TEST_P(ArgTest, GivesTheValuesTheScriptCanPass) {
  const Program p = DecodeImage(tpxtest::CompileText(GetParam().source), "test.bch");
  const CallArguments args(p);
  const std::vector<size_t> calls = args.SystemCalls("TextBuff");
  // Stops the test when the source breaks the rule of a single call, before calls[0] is read.
  ASSERT_EQ(calls.size(), 1u);
  const IntValues v = args.Values(calls[0], 1);
  EXPECT_EQ(v.known, GetParam().known);
  if (GetParam().known) {
    EXPECT_EQ(v.values, GetParam().values);
  }
}

// The arithmetic case works out in integers: (624 - 24) / 2 is 300, times 3 is 900, and 900 % 1000
// stays 900. Three callers passing 300, 400 and 300 give two values. A recursive call that hands
// on its own parameter brings nothing new, so 640 stays the only one. In the thread case the 5 of
// the plain call is not enough, because t is also started through its address.
const ArgCase kArgs[] = {
    {"Constant", "function main() { TextBuff(0, 400, 100); }", true, {400}},
    {"Arithmetic", "const W = 624; function main() { TextBuff(0, (W - 24) / 2 * 3 % 1000, 100); }", true, {900}},
    {"Negated", "function main() { var w = 5; TextBuff(0, -w, 100); }", true, {-5}},
    {"EveryCallersArgument",
     "function make(w) { TextBuff(0, w, 100); }\nfunction main() { make(300); make(400); make(300); }", true,
     {300, 400}},
    {"ThroughTwoLevelsOfParameters",
     "function make(w) { TextBuff(0, w, 100); }\nfunction wide(x) { make(x * 2); }\nfunction main() { wide(200); }",
     true, {400}},
    {"GlobalStoredTwice", "global w;\nfunction main() { w = 10; w = 20; TextBuff(0, w, 100); }", true, {10, 20}},
    {"ARecursionAddsNothing",
     "function make(w, n) { if (n > 0) make(w, n - 1); TextBuff(0, w, 100); }\nfunction main() { make(640, 3); }", true,
     {640}},
    {"FromTheRunningGame", "function main() { TextBuff(0, InputGetCursX(), 100); }", false, {}},
    {"ALocalOneStoreUnknown", "function main() { var w = 1; if (Rand()) w = Rand(); TextBuff(0, w, 100); }", false, {}},
    {"AnArrayElement", "global a;\nfunction main() { a[0] = 7; TextBuff(0, a[0], 100); }", false, {}},
    {"AParameterOfAThread",
     "function t(w) { TextBuff(0, w, 100); }\nfunction main() { t(5); ThreadStart(1, &t); }", false, {}},
};

// A value handed down through thousands of functions: given up on, not followed to the
// bottom of the machine's stack.
TEST(Args, AVeryLongChainOfParametersIsNotKnown) {
  std::string source = "function f0(w) { TextBuff(0, w, 100); }\n";
  // Each function only passes its parameter to the one before it, so the 640 given to f2999 would
  // have to be followed through 3000 functions to reach TextBuff.
  for (int k = 1; k < 3000; ++k)
    source += "function f" + std::to_string(k) + "(w) { f" + std::to_string(k - 1) + "(w); }\n";
  source += "function main() { f2999(640); }\n";
  const Program p = DecodeImage(tpxtest::CompileText(source), "test.bch");
  const CallArguments args(p);
  const std::vector<size_t> calls = args.SystemCalls("TextBuff");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(args.Values(calls[0], 1).known);
  // Giving up on one argument must not spoil the others: the height is a constant in f0 itself and
  // needs no caller.
  EXPECT_EQ(args.Values(calls[0], 2).values, std::vector<int64_t>{100});
}

// Crafted code: a function reading slots past its arguments, called with too few values on
// the stack, or taking a negative count of them. Nothing known, nothing read past an end.
TEST(Args, SlotsOutsideTheArgumentsAreNotKnown) {
  const Program p = ParseAssembly(
      ".entry start\n.import TextBuff 3\n"
      "start:\n    Enter 0, 0\n    PushByte 5\n    Call one\n    Call odd\n    Return\n"
      "one:\n    Enter 1, 0\n    PushByte 0\n    PushLocal -1\n    PushLocal 3\n    CallSystem TextBuff\n"
      "    Return\n"
      "odd:\n    Enter -2, 0\n    PushLocal -5\n    PushLocal -1\n    PushByte 1\n    CallSystem TextBuff\n"
      "    Return\n",
      "crafted.tas");
  const CallArguments args(p);
  const std::vector<size_t> calls = args.SystemCalls("TextBuff");
  ASSERT_EQ(calls.size(), 2u);
  // One row for each call in code order, one column for each argument. Only the PushByte constants
  // are known: 0 as the first argument in the function one, and 1 as the last in odd. The slots
  // -1, 3 and -5 are not.
  const std::vector<std::vector<bool>> known = {{true, false, false}, {false, false, true}};
  for (size_t c = 0; c < calls.size(); ++c) {
    for (int a = 0; a < 3; ++a) EXPECT_EQ(args.Values(calls[c], a).known, known[c][size_t(a)]) << c << " " << a;
    // The call has arguments 0 to 2, so the positions just before and just after them must be
    // answered as not known instead of being read.
    EXPECT_FALSE(args.Values(calls[c], -1).known);
    EXPECT_FALSE(args.Values(calls[c], 3).known);
  }
}

INSTANTIATE_TEST_SUITE_P(Args, ArgTest, testing::ValuesIn(kArgs),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the check -------------------------------------------------------------------------------

// The exported catalog of `image` with "原文" translated as `text`.
std::string TranslatedPo(const std::string& image, const std::string& text) {
  std::istringstream in(ExportStrings(image, "test.bch"));
  // id keeps the latest msgid while the lines go by, so that a msgstr can be matched with the
  // entry it belongs to.
  std::string out, line, id;
  while (std::getline(in, line)) {
    // Takes off the seven characters up to the opening quote and the closing quote at the end,
    // eight in all.
    if (line.rfind("msgid \"", 0) == 0) id = line.substr(7, line.size() - 8);
    // Only an empty msgstr under the wanted msgid is filled; the other entries pass through
    // unchanged and so stay untranslated.
    if (line == "msgstr \"\"" && id == "原文") line = "msgstr \"" + text + "\"";
    out += line + "\n";
  }
  return out;
}

// Goes into the catalog between quotes without escaping, so it must not hold a quote or a
// backslash.
const std::string kLong = "A long message that takes two lines or more in a narrow window, each of its words kept whole.";

struct CheckCase {
  const char* name;
  const char* source;
  // The expected Failures() count. A text that could not be laid out is no failure: such a case
  // has 0 here and gives its reason in the report.
  int failures;
  const char* expected;  // a part of the report
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckTest : public testing::TestWithParam<CheckCase> {};

// Compiles the source, translates its one string as the long message and runs the check on image
// and catalog, without the game.
TEST_P(CheckTest, LaysOutWhatReachesTextPrintOrSaysWhyNot) {
  const std::string image = tpxtest::CompileText(GetParam().source);
  const StringsCheck check = CheckStrings(image, "test.bch", TranslatedPo(image, kLong), "test.po");
  // The count alone cannot tell a text that fits from one that was not laid out, so the report is
  // searched as well.
  EXPECT_EQ(check.Failures(), GetParam().failures) << check.report;
  EXPECT_NE(check.report.find(GetParam().expected), std::string::npos) << check.report;
}

// Every window is 600 x 24 at size 20: one line; the message takes two.
const CheckCase kChecks[] = {
    {"Direct", "function main() { TextBuff(0, 600, 24); TextSize(0, 20); TextPrint(0, \"原文\"); }", 1,
     ": line 2 of the text lies below the window of styler 0 (2 lines of 20 pixels; the window is 600 x 24 and holds 1)"},
    {"ThroughVariablesParametersAndASetUpFunction",
     "global m;\n"
     "function show(s, t) { TextPrint(s, t); }\n"
     "function window(s, w, h) { TextBuff(s, w, h); TextSize(s, 20); }\n"
     "function main() { m[0] = \"原文\"; window(3, 600, 24); show(3, m[0]); }",
     1, "line 2 of the text lies below the window of styler 3"},
    {"TheSetUpAfterThePrintInTheCode",
     "function show(t) { TextPrint(1, t); }\n"
     "function main() { TextBuff(1, 600, 200); show(\"原文\"); }",
     0, "1 printed by TextPrint laid out, 0 in a window not known without running; 0 lines overflow"},
    {"TwoStylers",
     "global m;\n"
     "function show(s, t) { TextPrint(s, t); }\n"
     "function main() { TextBuff(0, 600, 200); TextBuff(1, 600, 24); TextSize(1, 20); m = \"原文\"; show(0, m); "
     "show(1, m); }",
     1, "window of styler 1"},
    {"AWindowOfTheRunningGame",
     "function main() { TextBuff(0, InputGetCursX(), 24); TextPrint(0, \"原文\"); }", 0,
     ": entry 0x00000016: not laid out: the layout of styler 0 is not known: its width is not known without running: "
     "TextBuff at 0x0000000F gives it a value known only when the game runs"},
    {"TwoDifferentWindows",
     "function main() { if (Rand()) TextBuff(0, 600, 24); else TextBuff(0, 300, 24); TextPrint(0, \"原文\"); }", 0,
     "its width is not known without running: set to 600 and to 300"},
    {"NoWindow", "function main() { TextPrint(0, \"原文\"); }", 0,
     "the layout of styler 0 is not known: its window is not made by a TextBuff with known values"},
    {"AStylerOfTheRunningGame", "function main() { TextBuff(0, 600, 24); TextPrint(Rand(), \"原文\"); }", 0,
     "prints it with a styler known only when the game runs\n"
     "test.bch: 1 translated entries; 0 printed by TextPrint laid out, 1 in a window not known without running"},
    {"ASetterForAnUnknownStyler",
     "function main() { TextBuff(0, 600, 24); TextSize(Rand(), 20); TextPrint(0, \"原文\"); }", 0,
     "its font size is not known without running: TextSize at 0x00000017 sets it for a styler known only when the game "
     "runs"},
    {"APartOfALongerText", "function main() { TextBuff(0, 600, 24); TextPrint(0, \"原文\" + IntToText(1, 1)); }", 0,
     "0 printed by TextPrint laid out, 0 in a window not known without running, 1 printed only as a part of a longer "
     "text"},
};

INSTANTIATE_TEST_SUITE_P(Check, CheckTest, testing::ValuesIn(kChecks),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
