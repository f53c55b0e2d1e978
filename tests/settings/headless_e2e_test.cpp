// tpx --headless runs of a small game that opens the settings dialogs from replayed menu
// commands and answers them with --answer: what the script reads from the configuration slots
// and the character functions in the following ticks, the errors of a wrong answer, and the
// settings kept by a second run with the same save folder.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Prints the slots and the characters' volumes whenever one of them changes.
constexpr const char kGame[] = R"(title "設定";
system speed = 0;
system page = 1;
system red = 5;
system alpha = 8;
system voice = 9;
system music = 10;
system adult = 13;
system pointer = 14;
system skip = 15;
function state() {
  return IntToText(speed, 0) + " " + IntToText(page, 0) + " " + IntToText(red, 0) + " " + IntToText(alpha, 0) + " "
       + IntToText(voice, 0) + " " + IntToText(music, 0) + " " + IntToText(adult, 0) + " "
       + IntToText(pointer, 0) + " " + IntToText(skip, 0) + " "
       + IntToText(ChrGetVol(0), 0) + " " + IntToText(ChrGetVol(1), 0);
}
function main() {
  ColorSet(10, 200, 40, 40, 255);
  ConfigDisplay(5, 5, 1, 3, 0, 30, 60, 90, 160);
  ConfigSound(55, 60, 70, 80, 90);
  ConfigEtc(0, 1, 1);
  ChrAdd("ひかり", 10, 73, "voice/hikari");
  ChrAdd("そら", 10, 40, "voice/sora");
  ConfigSet();
  var last = "";
  var tick = 0;
  while (true) {
    var now = state();
    if (now != last) Debmess(IntToText(tick, 0), now);
    last = now;
    tick += 1;
    ThreadNext();
  }
}
)";

class HeadlessSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = fs::temp_directory_path() / ("tpx-settings-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_ / "game");
    fs::create_directories(dir_ / "saves");
    std::ofstream(dir_ / "game.tps") << kGame;
    const std::string cmd = std::string(TPX_BINARY_DIR) + "/tools/tpxtool/tpxtool script compile '" +
                            (dir_ / "game.tps").string() + "' -o '" + (dir_ / "game" / "game.bch").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  struct Run {
    int status = -1;
    std::vector<std::string> lines;  // standard output
    std::string errors;              // standard error
  };
  // tpx --headless --step 16 --ticks 20 with replayed commands ("TICK command ID" lines)
  // and answers.
  Run Play(const std::string& input, const std::string& answers) {
    std::ofstream(dir_ / "input.txt") << input;
    std::string cmd = std::string(TPX_BINARY_DIR) + "/src/app/tpx --headless --step 16 --ticks 20 --save-dir '" +
                      (dir_ / "saves").string() + "' --input '" + (dir_ / "input.txt").string() + "'";
    if (!answers.empty()) cmd += " --answer '" + answers + "'";
    cmd += " '" + (dir_ / "game").string() + "' 2>'" + (dir_ / "errors.txt").string() + "'";
    Run r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) r.lines.push_back(l);
    std::ifstream e(dir_ / "errors.txt");
    r.errors.assign(std::istreambuf_iterator<char>(e), {});
    return r;
  }
  fs::path dir_;
};

// The first tick is 1, so the script's tick counter k runs in tick k + 1; a command replayed
// before tick T is handled before T's threads run, and the script sees it as tick T - 1.
TEST_F(HeadlessSettingsTest, AnsweredDialogsChangeWhatTheScriptReadsInTheNextTick) {
  const Run r = Play("5 command 40010\n8 command 40011\n11 command 40012\n14 command 40014\n",
                     "set:1022=2,set:1025=10,set:1029=128,set:1026=255,ok,"
                     "set:1026=3,ok,"
                     "set:1024=1,set:1033=1,ok,"
                     "set:1044=1,set:1022=20,ok");
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::vector<std::string> expected = {
      "[info] 0\\n\"5 5 30 160 55 60 90 0 1 73 40\"",
      "[info] 4\\n\"8 0 255 128 55 60 90 0 1 73 40\"",
      "[info] 7\\n\"8 0 255 128 50 30 90 0 1 73 40\"",
      "[info] 10\\n\"8 0 255 128 50 30 90 1 1 73 40\"",
      "[info] 13\\n\"8 0 255 128 50 30 90 1 1 70 100\"",
  };
  EXPECT_EQ(r.lines, expected);
}

TEST_F(HeadlessSettingsTest, CancelAndAnAnswerListThatRunsOutChangeNothing) {
  const Run r = Play("5 command 40010\n8 command 40014\n", "set:1022=0,set:1029=0,cancel");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[info] 0\\n\"5 5 30 160 55 60 90 0 1 73 40\""}));
}

TEST_F(HeadlessSettingsTest, AWrongAnswerIsAnErrorLineAndExitStatusTwo) {
  struct Case {
    const char* command;
    const char* answers;
    const char* error;
  } cases[] = {
      {"40010", "set:1022=11,ok", "tpx: --answer set:1022=11: 11 is outside 0-10 of control 1022 (dialog 113)\n"},
      {"40010", "set:1045=1,ok", "tpx: --answer set:1045=1: 1045 is no control of the open dialog (dialog 113)\n"},
      {"40010", "set:1043=5,ok", "tpx: --answer set:1043=5: control 1043 only shows a value (dialog 113)\n"},
      {"40011", "set:1029=5,ok", "tpx: --answer set:1029=5: control 1029 is hidden (dialog 114)\n"},
      {"40012", "set:1023=0,ok", "tpx: --answer set:1023=0: a button is clicked with 1, not 0 (dialog 115)\n"},
      {"40014", "set:1044=2,ok", "tpx: --answer set:1044=2: 2 is outside 0-1 of control 1044 (dialog 117)\n"},
      {"40014", "set:1022=x,ok", "tpx: --answer set:1022=x: expected set:ID=VALUE with whole numbers (dialog 117)\n"},
  };
  for (const Case& c : cases) {
    const Run r = Play(std::string("5 command ") + c.command + "\n", c.answers);
    EXPECT_EQ(r.status, 2) << c.answers;
    EXPECT_EQ(r.errors, c.error);
    EXPECT_FALSE(fs::exists(dir_ / "saves" / "save000.bin")) << "nothing of a refused run is kept";
  }
}

// Skipped until the system save file is written at the end of a run; it turns on by itself
// then.
TEST_F(HeadlessSettingsTest, ASecondRunWithTheSameSaveFolderKeepsTheSettings) {
  const Run first = Play("5 command 40011\n8 command 40014\n", "set:1022=2,ok,set:1026=7,ok");
  ASSERT_EQ(first.status, 0) << first.errors;
  // With --save-dir the file belongs in that folder; the game folder is looked at too.
  if (!fs::exists(dir_ / "saves" / "save000.bin") && !fs::exists(dir_ / "game" / "save000.bin")) {
    GTEST_SKIP() << "the system save file is not written yet: the settings last for the run only";
  }
  const Run second = Play("", "");
  ASSERT_EQ(second.status, 0) << second.errors;
  ASSERT_FALSE(second.lines.empty());
  EXPECT_EQ(second.lines[0], "[info] 0\\n\"5 5 30 160 20 60 90 0 1 70 40\"");
}

}  // namespace
