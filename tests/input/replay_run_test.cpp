// --input replays through `tpx --headless`: small games compiled with `tpxtool script
// compile` print what they read from the input state on every tick (one Debmess line per
// probe), and the lines are compared with what the replayed events must produce.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
  std::vector<std::string> lines;  // output lines; a trailing "\n0" (Debmess value 0) is cut
  int status = -1;
};

std::string MakeTempDir() {
  std::string pattern = std::string(TPX_BINARY_DIR) + "/tests/input/run-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const char* dir = mkdtemp(buffer.data());
  return dir ? dir : "";
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int Shell(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) {
    if (out) out->append(buffer, n);
  }
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compiles `script` and runs it headless for `ticks` ticks of 16 ms with `input` replayed.
Result RunGame(const std::string& script, const std::string& input, int ticks, const std::string& extra = "") {
  Result r;
  const std::string dir = MakeTempDir();
  EXPECT_FALSE(dir.empty());
  WriteFile(dir + "/game.tps", script);
  WriteFile(dir + "/input.txt", input);
  std::string diagnostics;
  const std::string tpxtool = std::string(TPX_BINARY_DIR) + "/tools/tpxtool/tpxtool";
  if (Shell(tpxtool + " script compile " + dir + "/game.tps -o " + dir + "/game.bch 2>&1", &diagnostics) != 0) {
    ADD_FAILURE() << "compile failed: " << diagnostics;
    return r;
  }
  std::string out;
  r.status = Shell(std::string(TPX_BINARY_DIR) + "/src/app/tpx --headless --step 16 --ticks " + std::to_string(ticks) +
                       " --input " + dir + "/input.txt " + extra + " " + dir,
                   &out);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // A probe line is Debmess(TEXT, 0): drop the value line.
    if (line.size() >= 3 && line.compare(line.size() - 3, 3, "\\n0") == 0) line.erase(line.size() - 3);
    r.lines.push_back(line);
  }
  Shell("rm -rf " + dir, nullptr);
  return r;
}

// The probe: every tick, one line with the tick number, the state, pressed and released
// masks, the wheel, the pointer and the events taken from the queue (code@x,y).
constexpr const char kProbe[] = R"(
title "probe";
global setup;

function show(tick) {
  var e = InputGetEvent();
  var ev = "";
  var n = 0;
  while (e) {
    if (n < 3) { ev = ev + " " + IntToText(e[0], 0) + "@" + IntToText(e[1], 0) + "," + IntToText(e[2], 0); }
    n += 1;
    e = InputGetEvent();
  }
  var inside = "out";
  if (InputGetCursIn()) { inside = "in"; }
  Debmess("t" + IntToText(tick, 0) + " s" + IntToText(InputGetState(), 0) + " d" + IntToText(InputGetDown(), 0)
          + " u" + IntToText(InputGetUp(), 0) + " w" + IntToText(InputGetWheel(), 0)
          + " p" + IntToText(InputGetCursX(), 0) + "," + IntToText(InputGetCursY(), 0) + inside
          + " n" + IntToText(n, 0) + ev, 0);
}

function main() {
  var tick = 1;
  SETUP
  while (true) {
    show(tick);
    tick += 1;
    ThreadNext();
  }
}
)";

std::string Probe(const std::string& setup = "") {
  std::string s = kProbe;
  s.replace(s.find("SETUP"), 5, setup);
  return s;
}

TEST(InputReplay, EnterHeldOverSeveralTicks) {
  // State (Enter 7 and the derived 2: 132) on every tick, pressed on the first only, and the
  // auto-repeats queuing events at the repeat rate (one, then two folded into one message).
  const Result r = RunGame(Probe(), "1 keydown enter\n2 keydown enter repeat\n3 keydown enter repeat 2\n4 keyup enter\n", 5);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "[info] t1 s132 d132 u0 w0 p-1,-1out n1 7@0,0",
                         "[info] t2 s132 d0 u0 w0 p-1,-1out n1 7@0,0",
                         "[info] t3 s132 d0 u0 w0 p-1,-1out n2 7@0,0 7@0,0",
                         "[info] t4 s0 d0 u132 w0 p-1,-1out n0",
                         "[info] t5 s0 d0 u0 w0 p-1,-1out n0",
                     }));
}

TEST(InputReplay, AClickWithinOneTickQueuesOneEventAndNeverShowsInTheState) {
  const Result r = RunGame(Probe(), "2 click 10 20\n3 rdown 30 40\n4 rup 31 41\n", 4);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "[info] t1 s0 d0 u0 w0 p-1,-1out n0",
                         "[info] t2 s0 d0 u0 w0 p10,20in n1 4@10,20",
                         "[info] t3 s40 d40 u0 w0 p30,40in n0",        // right button 5 and derived 3
                         "[info] t4 s0 d0 u40 w0 p31,41in n1 5@31,41",  // queued at the release
                     }));
}

TEST(InputReplay, InputSetClickTakesTheModeStoredJustBeforeTheCall) {
  // `mode = 1; InputSetClick();` queues at the press; then `mode = 0;` goes back to the
  // release. The call with nothing stored before it (the integer 2 is no mode) keeps the mode.
  const Result r = RunGame(Probe("var mode = 2; InputSetClick(); mode = 1; InputSetClick(); setup = 2; InputSetClick();"),
                           "2 ldown 5 6\n3 lup 7 8\n", 3);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "[info] t1 s0 d0 u0 w0 p-1,-1out n0",
                         "[info] t2 s20 d20 u0 w0 p5,6in n1 4@5,6",
                         "[info] t3 s0 d0 u20 w0 p7,8in n0",
                     }));
  const Result back = RunGame(Probe("var mode = 1; InputSetClick(); mode = 0; InputSetClick();"), "2 ldown 5 6\n3 lup 7 8\n", 3);
  EXPECT_EQ(back.lines, (std::vector<std::string>{
                            "[info] t1 s0 d0 u0 w0 p-1,-1out n0",
                            "[info] t2 s20 d20 u0 w0 p5,6in n0",
                            "[info] t3 s0 d0 u20 w0 p7,8in n1 4@7,8",
                        }));
}

TEST(InputReplay, ShiftAndCtrlChangeTheMasksButNeverQueue) {
  const Result r = RunGame(Probe(), "1 keydown shift\n1 keydown ctrl\n2 keydown ctrl repeat 5\n2 keyup shift\n3 keyup ctrl\n", 3);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "[info] t1 s3 d3 u0 w0 p-1,-1out n0",
                         "[info] t2 s2 d0 u1 w0 p-1,-1out n0",
                         "[info] t3 s0 d0 u2 w0 p-1,-1out n0",
                     }));
}

TEST(InputReplay, The64thEventIsDropped) {
  // 70 repeats folded into one message: 63 fit into the ring, the rest are dropped.
  const Result r = RunGame(Probe(), "1 keydown space 70\n", 2);
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], "[info] t1 s256 d256 u0 w0 p-1,-1out n63 8@0,0 8@0,0 8@0,0");
  EXPECT_EQ(r.lines[1], "[info] t2 s256 d0 u0 w0 p-1,-1out n0");
}

TEST(InputReplay, ControlMaskKeepsCtrlOutOfTheState) {
  // Masked during tick 1 (after tick 1 sampled Ctrl); a second thread unmasks it during
  // tick 3, once its 20 ms wait ran out (tick 1 has step 0, the next ones 16 ms).
  const std::string script = Probe("ControlMask(true); ThreadStart(1, &unmask);") + R"(
function unmask() { ThreadWait(20); ControlMask(false); }
)";
  const Result r = RunGame(script, "1 keydown ctrl\n", 4);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "[info] t1 s2 d2 u0 w0 p-1,-1out n0",
                         "[info] t2 s0 d0 u2 w0 p-1,-1out n0",  // held, but masked
                         "[info] t3 s0 d0 u0 w0 p-1,-1out n0",
                         "[info] t4 s2 d2 u0 w0 p-1,-1out n0",
                     }));
}

TEST(InputReplay, CursorMoveIsGatedBySlot14OrForced) {
  // Slot 14 starts as 0: the unforced move does nothing, the forced one moves the pointer,
  // and with slot 14 = 1 the unforced one moves it too.
  const std::string script = Probe("") + R"(
system pointerAtChoices = 14;
function mover() {
  CursorMove(100, 50, false); ThreadNext();
  CursorMove(100, 50, true); ThreadNext();
  pointerAtChoices = 1; CursorMove(7, 8, false); ThreadNext();
  CursorMove(9, "x", true);
}
)";
  std::string s = script;
  s.replace(s.find("while (true)"), 12, "ThreadStart(1, &mover); while (true)");
  const Result r = RunGame(s, "", 4);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "[info] t1 s0 d0 u0 w0 p-1,-1out n0",
                         "[info] t2 s0 d0 u0 w0 p-1,-1out n0",     // the unforced move did nothing
                         "[info] t3 s0 d0 u0 w0 p100,50in n0",     // forced
                         "[info] t4 s0 d0 u0 w0 p7,8in n0",        // slot 14 = 1; "x" is no y
                     }));
}

TEST(InputReplay, TheWheelIsSeenByEveryThreadOfOneTickAndClearedAfterIt) {
  const std::string script = R"(
title "wheel";
function other() {
  while (true) { Debmess("other", InputGetWheel()); ThreadNext(); }
}
function main() {
  ThreadStart(3, &other);
  while (true) { Debmess("main", InputGetWheel()); ThreadNext(); }
}
)";
  Result r = RunGame(script, "2 wheel -120\n2 wheel -240\n", 3);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[info] main", "[info] other", "[info] main\\n-360",
                                                "[info] other\\n-360", "[info] main", "[info] other"}));
}

TEST(InputReplay, CtrlLeavesTheThreadsTimeAlone) {
  // With Ctrl held the tick hands the motions a negated step; the timers and waits of the
  // threads still count forward by the true one.
  const std::string script = R"(
title "timer";
function main() {
  TimerSet(0, 100000);
  while (true) { Debmess("timer", TimerGet(0, false)); ThreadNext(); }
}
)";
  const Result r = RunGame(script, "1 keydown ctrl\n", 4);
  // Read before the timers advance: tick 1 has step 0, every later one 16 ms.
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[info] timer", "[info] timer", "[info] timer\\n16",
                                                "[info] timer\\n32"}));
}

TEST(InputReplay, TheExitCommandAsksAndYesEndsTheGame) {
  const Result r = RunGame(Probe(), "2 command 40001\n", 10, "--answer yes");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[info] t1 s0 d0 u0 w0 p-1,-1out n0",
                                                "[question] 終了してもよろしいですか？"}));
}

TEST(InputReplay, NoInTheExitBoxKeepsTheGameRunningWithTheInputCleared) {
  // The space held and the click queued before the box are gone after it.
  const Result r = RunGame(Probe(), "2 keydown space\n3 click 1 1\n3 command 40001\n", 4, "--answer no");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "[info] t1 s0 d0 u0 w0 p-1,-1out n0",
                         "[info] t2 s256 d256 u0 w0 p-1,-1out n1 8@0,0",
                         "[question] 終了してもよろしいですか？",
                         "[info] t3 s0 d0 u0 w0 p1,1in n0",
                         "[info] t4 s0 d0 u0 w0 p1,1in n0",
                     }));
}

TEST(InputReplay, ActivationChangesClearTheInput) {
  const Result r = RunGame(Probe(), "1 keydown space\n2 activate 0\n2 activate 1\n", 2);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[info] t1 s256 d256 u0 w0 p-1,-1out n1 8@0,0",
                                                "[info] t2 s0 d0 u0 w0 p-1,-1out n0"}));
}

TEST(InputReplay, MenuCommandsAndMenuMessSkipDriveTheAutopilot) {
  // The autopilot is configuration slot 16. The menu item toggles it; MenuMessSkip(0/1) sets
  // it (through the command it posts, handled after the tick), MenuMessSkip(2) toggles it.
  const std::string script = R"(
title "autopilot";
system autopilot = 16;
function main() {
  var tick = 1;
  while (true) {
    Debmess("t" + IntToText(tick, 0), autopilot);
    if (tick == 4) { MenuMessSkip(1); }
    if (tick == 5) { MenuMessSkip(1); }
    if (tick == 6) { MenuMessSkip(0); }
    if (tick == 7) { MenuMessSkip(2); }
    if (tick == 8) { MenuMessSkip("x"); }
    tick += 1;
    ThreadNext();
  }
}
)";
  const Result r = RunGame(script, "2 command 40013\n3 command 40013\n", 9);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"[info] t1", "[info] t2\\n1", "[info] t3", "[info] t4",
                                                "[info] t5\\n1", "[info] t6\\n1", "[info] t7", "[info] t8\\n1",
                                                "[info] t9"}));
}

TEST(InputReplay, ARelativeInputPathIsTheUsersNotTheGameFolders) {
  const std::string dir = MakeTempDir();
  ASSERT_EQ(Shell("mkdir " + dir + "/game", nullptr), 0);
  WriteFile(dir + "/game/game.tps", Probe());
  WriteFile(dir + "/input.txt", "1 keydown up\n");
  const std::string bin = TPX_BINARY_DIR;
  ASSERT_EQ(Shell(bin + "/tools/tpxtool/tpxtool script compile " + dir + "/game/game.tps -o " + dir + "/game/game.bch", nullptr), 0);
  std::string out;
  EXPECT_EQ(Shell("cd " + dir + " && " + bin + "/src/app/tpx --headless --step 16 --ticks 1 --input input.txt game", &out), 0);
  EXPECT_EQ(out, "[info] t1 s512 d512 u0 w0 p-1,-1out n1 9@0,0\\n0\n");
  Shell("rm -rf " + dir, nullptr);
}

TEST(InputReplay, ABadReplayFileEndsTheStartUpWithItsMessage) {
  const Result r = RunGame(Probe(), "1 keydown enter\n2 press enter\n", 3);
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_NE(r.lines[0].find("input.txt:2: unknown event \"press\""), std::string::npos) << r.lines[0];
}

}  // namespace
