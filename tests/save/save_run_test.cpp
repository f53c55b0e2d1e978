// Whole runs of the built tpx, headless: a save made in the middle of a scene and loaded in
// another run gives the same next frames and Debmess lines; settings, flags and read marks
// survive a restart and a fatal error loses only what it should; killing the process during
// a hundred save writes never leaves a torn file.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "res/exception.h"
#include "res/heap.h"
#include "save/system_save.h"
#include "save_fixture.h"

namespace savetest {
namespace {

struct RunOutput {
  int status = -1;
  std::vector<std::string> lines;  // standard output
};

RunOutput Tpx(const std::string& args) {
  RunOutput r;
  const std::string cmd = "timeout 120 '" + Engine() + "' --headless --step 16 " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (size_t start = 0; start < out.size();) {
    size_t nl = out.find('\n', start);
    if (nl == std::string::npos) nl = out.size();
    r.lines.push_back(out.substr(start, nl - start));
    start = nl + 1;
  }
  return r;
}

std::string Q(const fs::path& p) { return Joined({"'", p.string(), "'"}); }

// A scene with pictures of the demo: a room, a turning and fading character, a thread that
// waits, a timer, an array and a text, a move and an alpha motion, parts
// cross-fading on the character, a message printed a character at a time, music looping and a
// looping sound effect; every 9th tick a Debmess line of its state. (Rotation motions
// are not part of a save, so a run that loads it cannot have them: the scene has none.)
const char kScene[] = R"(
title "scene";
screen 800x600;
global tick = 0, turn = 0, log, words = "", woken = 0;
function sleeper() {
  while (true) { ThreadWait(170); woken += 1; words = words + "z"; }
}
function talker() {
  while (true) {
    TextClear(0);
    TextPrint(0, "セーブとロードの間も、文字は一つずつ現れる。~二行目も同じ速さで続く。");
    ThreadWait(300);
  }
}
function main() {
  TextBuff(0, 700, 80);
  TextSpeed(0, 40);
  TextSize(0, 20);
  TextColor(0, 2, 1);
  ThreadStart(3, &talker);
  AudioType(1, 1);
  if (AudioLoad(1, "bgm/theme")) AudioPlay(1, true);
  SoundLoad(0, "se/click");
  SoundPlay(0, true);
  GraphLoad(0, "bg/room");
  GraphLoad(1, "cg/hero");
  GraphRGB(1, 120, 90, 60);
  PrimSetSprt(1, 0, 0, 0);
  PrimGroupIn(1, 0);
  PrimSetSprt(2, 1, 100, 40);
  PrimGroupIn(2, 0);
  ColorSet(3, 40, 80, 160, 200);
  PrimSetTile(3, 3, 500, 400, 200, 100);
  PrimGroupIn(3, 0);
  PrimSetText(5, 0, 20, 480);
  PrimGroupIn(5, 0);
  TimerSet(4, 3000);
  ThreadStart(2, &sleeper);
  GraphLoad(2, "cg/heroine");
  PrimSetSprt(4, 2, 420, 60);
  PrimGroupIn(4, 0);
  MotionMove(4, 420, 60, 200, 100, 5000, 2, false);
  MotionAlpha(3, 255, 40, 4000, 0);
  PartsLoad(1, "fx/eyes");
  PartsAssign(1, 2);
  PartsSelect(1, 0);
  PartsMotion(1, 2, 2500);
  while (true) {
    tick += 1;
    turn = (turn + 37) % 3600;
    log[tick % 5] = tick;
    PrimSetRS(2, turn, 1000);
    PrimSetAlpha(2, 128 + tick % 128);
    if (tick % 9 == 0) Debmess(words, TimerGet(4, 1000) + woken * 100000 + log[(tick + 1) % 5]);
    if (tick % 9 == 0) Debmess("music", AudioState(1));
    ThreadNext();
  }
}
)";

struct SaveRuns : ::testing::Test {
  TempDir dir;
  fs::path game, saves;
  void SetUp() override {
    game = dir.path() / "game";
    saves = dir.path() / "saves";
    fs::create_directories(game);
    for (const char* pack : {"bg.bin", "cg.bin", "bgm.bin", "se.bin"})
      fs::copy_file(fs::path(TPX_BINARY_DIR) / "demo" / "game" / pack, game / pack);
    WriteBytes(game / "fx" / "eyes", PartsData(40, 30, 3, 60, 50));
  }
  void Input(const std::string& name, const std::string& text) { std::ofstream(dir.path() / name) << text; }
};

TEST_F(SaveRuns, MidSceneSaveLoadedElsewhereGivesTheSameFramesAndLines) {
  Compile(game, kScene);
  constexpr int kSaveTick = 40, kMore = 60;
  Input("save.txt", std::to_string(kSaveTick) + " command 40006\n");
  std::string shotsA, shotsB;
  for (int k : {0, 1, 13, kMore}) {
    shotsA += " --shot " + std::to_string(kSaveTick + k) + ":" + Q(dir.path() / ("a" + std::to_string(k) + ".png"));
    shotsB += " --shot " + std::to_string(1 + k) + ":" + Q(dir.path() / ("b" + std::to_string(k) + ".png"));
  }
  // --audio-out: a headless run with a sound device, so the music really plays and loops.
  const RunOutput a = Tpx("--ticks " + std::to_string(kSaveTick + kMore) + " --audio-out " + Q(dir.path() / "a.wav") +
                          " --save-dir " + Q(saves) + " --input " +
                    Q(dir.path() / "save.txt") + " --answer slot:1" + shotsA + " " + Q(game));
  ASSERT_EQ(a.status, 0);
  ASSERT_TRUE(fs::exists(saves / "save001.bin"));
  Input("load.txt", "1 command 40005\n");
  const RunOutput b = Tpx("--ticks " + std::to_string(1 + kMore) + " --audio-out " + Q(dir.path() / "b.wav") +
                          " --save-dir " + Q(saves) + " --input " +
                    Q(dir.path() / "load.txt") + " --answer slot:1" + shotsB + " " + Q(game));
  ASSERT_EQ(b.status, 0);
  ASSERT_GT(b.lines.size(), 3u);
  EXPECT_NE(std::find(b.lines.begin(), b.lines.end(), "[info] music\\ntrue"), b.lines.end()) << "the music plays on";
  ASSERT_GT(a.lines.size(), b.lines.size());
  const std::vector<std::string> tail(a.lines.end() - long(b.lines.size()), a.lines.end());
  EXPECT_EQ(b.lines, tail);
  for (int k : {0, 1, 13, kMore}) {
    const Bytes pa = ReadBytes(dir.path() / ("a" + std::to_string(k) + ".png"));
    ASSERT_FALSE(pa.empty());
    EXPECT_EQ(ReadBytes(dir.path() / ("b" + std::to_string(k) + ".png")), pa) << "frame " << k << " after";
  }
}

// Settings (system variables), flags and read marks written at a normal end come back at the
// next start; what a run that ends in a fatal error changed is lost. (The full-screen choice
// is in system_save_test: a headless run has no full screen.)
TEST_F(SaveRuns, RestartKeepsWhatBelongsToThePlayer) {
  Compile(game, R"(
title "restart";
system_variables 18;
system runs = 17;
function main() {
  if (!FlagGet(3)) { FlagSet(3, true); runs = 0; }
  runs += 1;
  Debmess("runs", runs);
  Debmess("flag 9", FlagGet(9));
  Debmess("first line unread", TextTest("the first line"));
  if (runs == 2) { FlagSet(9, true); Debmess("second line unread", TextTest("the second line")); GraphLoad(0, "no/such"); }
  ThreadExit(false);
}
)");
  const std::string args = "--ticks 20 --save-dir " + Q(saves) + " " + Q(game);
  RunOutput first = Tpx(args);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.lines, (std::vector<std::string>{"[info] runs\\n1", "[info] flag 9\\nfalse",
                                                  "[info] first line unread\\ntrue"}));
  const fs::path file = saves / "save000.bin";
  ASSERT_TRUE(fs::exists(file));
  HHeapBlock block;
  block.ReadPacked(file.string().c_str());
  EXPECT_EQ(block.size, SystemSaveSize(18));
  RunOutput second = Tpx(args);  // ends in a fatal error: nothing of it is kept
  EXPECT_EQ(second.status, 1);
  ASSERT_GE(second.lines.size(), 4u);
  EXPECT_EQ(second.lines[0], "[info] runs\\n2");
  EXPECT_EQ(second.lines[2], "[info] first line unread\\nfalse");  // the read mark survived
  EXPECT_EQ(second.lines[3], "[info] second line unread\\ntrue");
  RunOutput third = Tpx(args);
  EXPECT_EQ(third.status, 1);
  ASSERT_GE(third.lines.size(), 4u);
  EXPECT_EQ(third.lines[0], "[info] runs\\n2");
  EXPECT_EQ(third.lines[1], "[info] flag 9\\nfalse");
  EXPECT_EQ(third.lines[3], "[info] second line unread\\ntrue");  // marked only in the lost run
}

// A system save that cannot be written at the end is reported, and the run still ends
// normally.
TEST_F(SaveRuns, FailingSystemSaveAtTheEndIsReported) {
  Compile(game, "title \"end\";\nfunction main() { ThreadExit(false); }\n");
  WriteBytes(dir.path() / "file", Bytes{1});
  const RunOutput r = Tpx("--ticks 5 --save-dir " + Q(dir.path() / "file" / "saves") + " " + Q(game));
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_NE(r.lines[0].find("save000.bin'の作成に失敗しました"), std::string::npos) << r.lines[0];
}

// Help text and README both say where saves go.
TEST(SaveDocs, HelpAndReadmeNameTheSaveFolder) {
  RunOutput help = Tpx("--help");
  std::string all;
  for (const std::string& l : help.lines) all += l + "\n";
  EXPECT_NE(all.find("--save-dir DIR"), std::string::npos);
  EXPECT_NE(all.find("$XDG_DATA_HOME/tpx/<game folder name>"), std::string::npos) << all;
  const Bytes readme = ReadBytes(fs::path(TPX_SOURCE_DIR) / "README.md");
  const std::string text(readme.begin(), readme.end());
  EXPECT_NE(text.find("$XDG_DATA_HOME/tpx/<game folder name>"), std::string::npos);
}

// Killed at random moments while it writes a hundred saves (each one replacing save001.bin
// and then the system save file), tpx leaves every file either as it was or whole.
TEST_F(SaveRuns, KillingDuringAHundredWritesNeverTearsAFile) {
  Compile(game, R"(
title "writer";
global n = 0, pad;
function main() {
  for (var i = 0; i < 300; i += 1) pad[i] = i;
  while (true) { n += 1; SaveFile(); ThreadNext(); }
}
)");
  std::string answers = "slot:1";
  for (int i = 1; i < 100; ++i) answers += ",slot:1";
  // A reference image and system save of this game, from a run that is not killed.
  ASSERT_EQ(Tpx("--ticks 3 --save-dir " + Q(saves) + " --answer slot:1 " + Q(game)).status, 0);
  const size_t imageSize = ReadBytes(saves / "save001.bin").size();
  ASSERT_GT(imageSize, 10u);
  std::mt19937 random(12345);
  int killedMidway = 0;
  for (int round = 0; round < 12; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string engine = Engine(), dirArg = saves.string(), gameArg = game.string();
      int devnull = ::open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execl(engine.c_str(), engine.c_str(), "--headless", "--step", "16", "--ticks", "400", "--save-dir",
            dirArg.c_str(), "--answer", answers.c_str(), gameArg.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 600));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++killedMidway;
    const Bytes image = ReadBytes(saves / "save001.bin");
    ASSERT_EQ(image.size(), imageSize) << "round " << round;
    const uint8_t end[10] = {8, 0, 'S', 'a', 'v', 'e', 'E', 'n', 'd', 0};
    EXPECT_EQ(std::memcmp(image.data() + image.size() - 10, end, 10), 0) << "round " << round;
    HHeapBlock block;
    try {
      block.ReadPacked((saves / "save000.bin").string().c_str());
    } catch (HException* e) {  // a torn block does not unpack
      ADD_FAILURE() << "round " << round << ": " << Utf8(e->message);
      delete e;
    }
    EXPECT_EQ(block.size, SystemSaveSize(17)) << "round " << round;
  }
  EXPECT_GT(killedMidway, 6);  // most rounds were killed while writing, not after
}

}  // namespace
}  // namespace savetest
