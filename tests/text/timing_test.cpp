// Printing over time, as a game sees it: small scripts compiled by the built tpxtool and run
// by the built tpx with `--headless --step 16 --input FILE --shot ...`. The shots show which
// characters are drawn in which tick; Debmess lines show when the printing thread goes on and
// what the functions return.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/png.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = TPX_BINARY_DIR "/tools/tpxtool/tpxtool";
const std::string kEngine = TPX_BINARY_DIR "/src/app/tpx";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Timing : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() / ("tpx_text_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "game");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Compile(const std::string& source) {
    std::ofstream(dir_ / "game.tps") << source;
    const std::string cmd = "'" + kTool + "' script compile '" + (dir_ / "game.tps").string() + "' -o '" +
                            (dir_ / "game" / "game.bch").string() + "' 2>'" + (dir_ / "err.txt").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll(dir_ / "err.txt");
  }

  // Runs `ticks` ticks with `input`; returns the Debmess lines ("label=value") and fills shots.
  std::vector<std::string> Run(int ticks, const std::string& input, const std::vector<int>& shotTicks = {},
                               const std::string& env = "") {
    std::ofstream(dir_ / "input.txt") << input;
    std::string cmd = env + " timeout 120 '" + kEngine + "' --headless --step 16 --ticks " + std::to_string(ticks) +
                      " --input '" + (dir_ / "input.txt").string() + "'";
    for (int t : shotTicks) cmd += " --shot " + std::to_string(t) + ":'" + Shot(t) + "'";
    cmd += " '" + (dir_ / "game").string() + "' >'" + (dir_ / "out.txt").string() + "' 2>&1";
    status_ = std::system(cmd.c_str());
    const std::string out = ReadAll(dir_ / "out.txt");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("[info] ", 0) == 0) {
        line = line.substr(7);
        const size_t nl = line.find("\\n");
        if (nl != std::string::npos) line = line.substr(0, nl) + "=" + line.substr(nl + 2);
      }
      lines.push_back(line);
    }
    return lines;
  }
  int ExitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

  std::string Shot(int t) const { return (dir_ / ("shot" + std::to_string(t) + ".png")).string(); }

  // How many of the 8 glyph cells (15 pixels apart from x = 0) hold pixels in the shot of tick t.
  int DrawnCells(int t) {
    PngImage p;
    std::string error;
    EXPECT_TRUE(ReadPng(Shot(t).c_str(), p, error)) << error;
    int cells = 0;
    for (int c = 0; c < 8; ++c) {
      bool any = false;
      for (int y = 0; y < 16 && !any; ++y)
        for (int x = c * 15; x < c * 15 + 15 && !any; ++x) any = (p.pixels[size_t(y) * p.width + x] & 0xFFFFFF) != 0;
      cells += any;
    }
    return cells;
  }

  fs::path dir_;
  int status_ = -1;
};

// Eight ■ at 30 ms a character, started in tick 5; thread 1 counts the ticks. With `more`, a
// second print on the same page follows, and a third after TextClear.
std::string PrintScript(int skipKeys, bool more = false) {
  return R"(title "t";
screen 640x480;
system_variables 17;
global ticks = 0;
function counter() { while (true) { ticks += 1; ThreadNext(); } }
function main() {
  ThreadStart(1, &counter);
  ColorSet(10, 255, 255, 255, 255);
  ColorSet(11, 0, 0, 128, 255);
  TextBuff(0, 400, 48);
  PrimSetText(1, 0, 0, 0);
  PrimGroupIn(1, 0);
  TextColor(0, 10, 11);
  TextSpeed(0, 30);
  TextSkip(0, )" + std::to_string(skipKeys) + R"();
  while (ticks < 4) ThreadNext();
  TextPrint(0, "■■■■■■■■");
  Debmess("resumed", ticks);
)" + std::string(more ? R"(  TextPrint(0, "■■");
  Debmess("second", ticks);
  TextClear(0);
  TextPrint(0, "■■");
  Debmess("third", ticks);
)" : "") + "}\n";
}

struct PrintCase {
  const char* name;
  int skipKeys;
  const char* input;
  std::vector<int> cells;  // drawn cells at ticks 4 … 20
  int resumed;             // ticks counted when the thread goes on
};

void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class Printing : public Timing, public testing::WithParamInterface<PrintCase> {};

const std::vector<int> kTimed = {0, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 8};
// A skip seen in tick 7 makes the interval 0; the time carried from tick 6 (28 ms) is not yet
// due in tick 7, so the rest comes in tick 8.
const std::vector<int> kSkippedAt7 = {0, 1, 2, 2, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
const std::vector<int> kInstant = {0, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

TEST_P(Printing, CharactersAppearInTheirTicks) {
  const PrintCase& c = GetParam();
  Compile(PrintScript(c.skipKeys));
  std::vector<int> shots;
  for (int t = 4; t <= 20; ++t) shots.push_back(t);
  const std::vector<std::string> lines = Run(60, c.input, shots);
  ASSERT_EQ(ExitStatus(), 0);
  std::vector<int> cells;
  for (int t : shots) cells.push_back(DrawnCells(t));
  EXPECT_EQ(cells, c.cells);
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0], "resumed=" + std::to_string(c.resumed));
}

INSTANTIATE_TEST_SUITE_P(
    Text, Printing,
    testing::Values(
        // Due at 0, 30, 60 … ms against 16, 32, 48 … ms: ticks 5, 6, 8, 10, …; the end of the
        // text is read in tick 20 and the thread goes on in tick 21.
        PrintCase{"timed", 0, "", kTimed, 20},
        // A click in the tick the print starts in does not skip it, even when clicks may.
        PrintCase{"click_in_first_tick", 1, "5 ldown 10 10\n6 lup 10 10\n", kTimed, 20},
        PrintCase{"click_not_allowed", 0, "7 ldown 10 10\n8 lup 10 10\n", kTimed, 20},
        PrintCase{"click_allowed", 1, "7 ldown 10 10\n8 lup 10 10\n", kSkippedAt7, 8},
        PrintCase{"enter_allowed", 1, "7 keydown enter\n8 keyup enter\n", kSkippedAt7, 8},
        PrintCase{"right_not_allowed", 1, "7 rdown 10 10\n8 rup 10 10\n", kTimed, 20},
        PrintCase{"right_allowed", 2, "7 rdown 10 10\n8 rup 10 10\n", kSkippedAt7, 8},
        PrintCase{"escape_allowed", 2, "7 keydown escape\n8 keyup escape\n", kSkippedAt7, 8},
        PrintCase{"ctrl_always", 0, "7 keydown ctrl\n8 keyup ctrl\n", kSkippedAt7, 8},
        // Ctrl held when TextPrint is called: instant, the thread does not wait.
        PrintCase{"ctrl_held", 0, "3 keydown ctrl\n9 keyup ctrl\n", kInstant, 4}),
    [](const testing::TestParamInfo<PrintCase>& info) { return std::string(info.param.name); });

TEST_F(Timing, AfterASkipPrintsAreInstantUntilTextClear) {
  Compile(PrintScript(1, true));
  const std::vector<std::string> lines = Run(60, "7 ldown 10 10\n8 lup 10 10\n");
  ASSERT_EQ(ExitStatus(), 0);
  // Skipped from tick 7, finished in tick 8; the second print on the page is instant (in
  // tick 9's run); after TextClear the third is timed again: drawn in ticks 9 and 10, its end
  // read in tick 12.
  EXPECT_EQ(lines, (std::vector<std::string>{"resumed=8", "second=8", "third=12"}));
}

TEST_F(Timing, ReadMarksOncePerStringConstantNeverForAText) {
  Compile(R"(title "t";
system_variables 17;
function main() {
  for (var i = 0; i < 2; i += 1) Debmess("test", TextTest("read me"));
  TextBuff(0, 200, 40);
  for (var j = 0; j < 2; j += 1) Debmess("print", TextPrint(0, "print me"));
  var t = "tex" + "t";
  Debmess("text", TextPrint(0, t));
  Debmess("text", TextTest(t));
  var s = "both";
  Debmess("tested", TextTest(s));
  Debmess("printed", TextPrint(0, s));
  Debmess("int", TextTest(5));
}
)");
  const std::vector<std::string> lines = Run(3, "");
  ASSERT_EQ(ExitStatus(), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"test=true", "test=false", "print=true", "print=false", "text=false",
                                             "text=false", "tested=true", "printed=false", "int=false"}));
}

TEST_F(Timing, HistoryAndPageValuesAtTheRingsEnds) {
  Compile(R"(title "t";
system_variables 17;
function main() {
  TextBuff(0, 100, 20);
  Debmess("off", TextHistory(0, -1, false, false));
  TextHistory(0, true, 3, 4);
  for (var i = 0; i < 105; i += 1) { TextClear(0); TextDataSet(0, 0, i); }
  TextDataSet(0, 1, -9);
  Debmess("count", TextHistory(0, -1, 0, 0));
  Debmess("back0", TextDataGet(0, 0, 0));
  Debmess("which1", TextDataGet(0, 0, 1));
  Debmess("back99", TextDataGet(0, 99, 0));
  Debmess("back100", TextDataGet(0, 100, 0));
  Debmess("back101", TextDataGet(0, 101, 0));
  Debmess("which2", TextDataGet(0, 0, 2));
  Debmess("show99", TextHistory(0, 99, 3, 4));
  Debmess("show100", TextHistory(0, 100, 3, 4));
  Debmess("shown", TextHistory(0, 0, 3, 4));
  TextHistory(0, false, 0, 0);
  Debmess("after", TextHistory(0, 0, 0, 0));
  Debmess("back1", TextDataGet(0, 1, 0));
  Debmess("back2", TextDataGet(0, 2, 0));
  Debmess("styler8", TextDataGet(8, 0, 0));
}
)");
  const std::vector<std::string> lines = Run(3, "");
  ASSERT_EQ(ExitStatus(), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"off=1", "count=100", "back0=104", "which1=-9", "back99=5", "back100=104",
                                             "back101=false", "which2=false", "show99=false", "show100=100",
                                             "shown=false", "after=1", "back1=103", "back2=false",
                                             "styler8=false"}));
}

// Without the message faces a game runs until its first text is laid out, then ends with one
// clear error; one that never prints never needs them.
TEST_F(Timing, AMissingFaceIsOneClearErrorAtTheFirstText) {
  std::ofstream(dir_ / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  const std::string noFonts = "FONTCONFIG_FILE='" + (dir_ / "fonts.conf").string() + "'";
  Compile("title \"t\";\nfunction main() { Debmess(\"started\", 1); TextBuff(0, 400, 48); TextPrint(0, \"A\"); }\n");
  EXPECT_EQ(Run(3, "", {}, noFonts),
            (std::vector<std::string>{"started=1", "tpx: fatal error at " + (dir_ / "game.tps").string() + ":2 in main",
                                      "[error] フォント「IPAGothic」が見つかりません"}));
  EXPECT_EQ(ExitStatus(), 1);
  Compile("title \"t\";\nfunction main() { Debmess(\"started\", 1); }\n");
  EXPECT_EQ(Run(3, "", {}, noFonts), (std::vector<std::string>{"started=1"}));
  EXPECT_EQ(ExitStatus(), 0);
}

}  // namespace
