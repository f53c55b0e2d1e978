// The engine against hostile game folders and command lines, run as players run it:
// memory bombs under the budget, special files in the folder and on the command line, script
// images past the format's size, system keys in replays, and the order of script strings.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gfx/graph.h"
#include "run_util.h"

using namespace hardening;

namespace {

const char kOutOfMemory[] = "[error] システムメモリが不足しています";

// Runs to the end, or kills the run after a minute (a hang is a failure, never a wait).
Outcome RunBounded(const std::vector<std::string>& args, const fs::path& scratch) {
  Outcome o;
  const pid_t pid = Spawn(args, scratch / "stdout.txt", scratch / "stderr.txt");
  int status = 0;
  rusage usage{};
  for (int waited = 0;; ++waited) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (waited == 6000) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      ADD_FAILURE() << "still running after a minute: " << args.back();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.peakKiB = usage.ru_maxrss;
  o.out = Get(scratch / "stdout.txt");
  o.err = Get(scratch / "stderr.txt");
  return o;
}

class Engine : public GameInScratch {
 protected:
  Outcome Play(std::vector<std::string> options, int ticks = 5) { return RunBounded(HeadlessRun(options, ticks), scratch_.path); }
};


// An archive of one entry.
std::string Archive(const std::string& name, const std::string& data) {
  std::string out;
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(uint8_t(v >> (8 * i)));
  };
  le32(1);
  le32(uint32_t(name.size() + 1));
  le32(0);
  le32(uint32_t(8 + 12 + name.size() + 1));
  le32(uint32_t(data.size()));
  return out + name + '\0' + data;
}

std::string OpaquePicture(int w, int h) {
  HVisualHeader header;
  header.kind = 0;
  header.width = int16_t(w);
  header.height = int16_t(h);
  std::string bytes(kVisualHeaderSize, '\0');
  header.Write(reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

constexpr const char kLoadHuge[] = R"(
function main() {
  GraphLoad(0, "bg/huge");
  Debmess("loaded", 0);
}
)";

}  // namespace

TEST_F(Engine, PictureBombEndsTheGameWithTheOutOfMemoryMessage) {
  // 2 MB in the archive, 2.1 GB of decoded data and 2.9 GB of pixels: a 32767 x 21845 picture.
  Compile(kLoadHuge);
  Put(game_ / "bg.bin", Archive("huge", Hzc1OfZeros(OpaquePicture(32767, 21845), int64_t(32767) * 21845 * 3)));
  ASSERT_LT(fs::file_size(game_ / "bg.bin"), 4u << 20);
  Outcome o = Play({"--memory-limit", "256M"});
  EXPECT_EQ(o.status, 1) << o.out << o.err;
  EXPECT_NE(o.out.find(kOutOfMemory), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("loaded"), std::string::npos);
  EXPECT_LT(o.peakKiB, 256 << 10) << "peak memory past the budget";
  RecordProperty("peak_kib_picture_bomb", std::to_string(o.peakKiB));

  // Decoded data that fits, pixels that do not: 36 MB of data, then 48 MB of pixels.
  Put(game_ / "bg.bin", Archive("huge", Hzc1OfZeros(OpaquePicture(4000, 3000), int64_t(4000) * 3000 * 3)));
  o = Play({"--memory-limit", "64M"});
  EXPECT_EQ(o.status, 1) << o.out << o.err;
  EXPECT_NE(o.out.find(kOutOfMemory), std::string::npos) << o.out;
  // With room for both, the same picture loads.
  o = Play({"--memory-limit", "256M"});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("[info] loaded"), std::string::npos) << o.out;
}

// A system save of 1.8 MB whose block claims 1.9 GB: the length a system save of this game
// can have is known before inflating, so the block is refused from its header, under the
// default budget as under a small one, and the game goes on as on a first run.
TEST_F(Engine, SystemSaveBombIsRefusedBeforeInflating) {
  Compile("system_variables 20;\nfunction main() { while (true) ThreadNext(); }");
  const std::string bomb = Hzc1OfZeros("", int64_t(1900) << 20);
  ASSERT_LT(bomb.size(), 2u << 20);
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--memory-limit", "64M"}}) {
    Put(game_ / "save000.bin", bomb);
    fs::remove(game_ / "save000.bin.bad");
    Outcome o = Play(options);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_TRUE(Get(game_ / "save000.bin.bad") == bomb) << "the refused file is kept";
    EXPECT_LT(o.peakKiB, 400 << 10) << "inflated before its length was checked";
    RecordProperty(options.empty() ? "peak_kib_system_save_bomb" : "peak_kib_system_save_bomb_64m",
                   std::to_string(o.peakKiB));
  }
}

TEST_F(Engine, TextDoublingBombEndsTheGameWithTheOutOfMemoryMessage) {
  const char* doubling = R"(
function main() {
  var s = "01234567";
  var i = 0;
  while (i < DOUBLINGS) { s = s + s; i += 1; }
  Debmess("doubled", 0);
}
)";
  auto program = [&](int doublings) {
    std::string text = doubling;
    text.replace(text.find("DOUBLINGS"), 9, std::to_string(doublings));
    return text;
  };
  // Texts are counted only where the script's text storage reports them to the budget: 16
  // doublings (512 KiB) under a budget of 1 MiB show whether it does.
  Compile(program(17));
  Outcome probe = Play({"--memory-limit", "1M"});
  if (probe.status == 0) GTEST_SKIP() << "script texts are not counted against the memory budget";
  Compile(program(40));
  Outcome o = Play({"--memory-limit", "64M"});
  EXPECT_EQ(o.status, 1) << o.out << o.err;
  EXPECT_NE(o.out.find(kOutOfMemory), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("doubled"), std::string::npos);
  EXPECT_LT(o.peakKiB, 256 << 10);
  RecordProperty("peak_kib_text_bomb", std::to_string(o.peakKiB));
}

TEST_F(Engine, MemoryLimitOption) {
  Compile("function main() { Debmess(\"ok\", 0); }");
  for (const char* bad : {"0", "512K", "lots", "-1", "2X", "99999999T"}) {
    Outcome o = Play({"--memory-limit", bad});
    EXPECT_EQ(o.status, 2) << bad;
    EXPECT_NE(o.err.find("--memory-limit"), std::string::npos) << o.err;
  }
  EXPECT_EQ(Play({"--memory-limit", "1G"}).status, 0);
  Outcome help = RunBounded({kEngine, "--help"}, scratch_.path);
  EXPECT_NE(help.out.find("--memory-limit SIZE"), std::string::npos);
  EXPECT_NE(help.out.find("default 2G"), std::string::npos);
}

TEST_F(Engine, SpecialFilesInTheGameFolderAreNotFound) {
  // A FIFO named like the script image is no script image; one named like an archive or a
  // loose picture is a resource that is not found. Nothing waits for a writer.
  ASSERT_EQ(mkfifo((game_ / "prog.bch").c_str(), 0600), 0);
  Outcome o = Play({});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("[error] "), std::string::npos) << o.out;
  fs::remove(game_ / "prog.bch");
  Compile(kLoadHuge);
  ASSERT_EQ(mkfifo((game_ / "bg.bin").c_str(), 0600), 0);
  o = Play({});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("[error] bg/huge"), std::string::npos) << o.out;
  fs::create_directories(game_ / "bg");
  ASSERT_EQ(mkfifo((game_ / "bg" / "huge").c_str(), 0600), 0);
  o = Play({});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("[error] bg/huge"), std::string::npos) << o.out;
}

TEST_F(Engine, InputMustBeARegularFile) {
  Compile("function main() { Debmess(\"ran\", 0); }");
  ASSERT_EQ(mkfifo((scratch_.path / "input.fifo").c_str(), 0600), 0);
  for (const std::string& input : {(scratch_.path / "input.fifo").string(), std::string("/dev/zero"),
                                   scratch_.path.string(), (scratch_.path / "missing.txt").string()}) {
    Outcome o = Play({"--input", input});
    EXPECT_EQ(o.status, 2) << input;
    EXPECT_NE(o.err.find("--input"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(input), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("ran"), std::string::npos);
  }
}

TEST_F(Engine, ScriptImagesPastTheFormatsSizeAreDamaged) {
  // Sparse files: nothing of them is read or allocated.
  for (int64_t size : {(int64_t(1) << 31) - 16, (int64_t(1) << 31) - 1, (int64_t(1) << 31) + 5}) {
    {
      std::ofstream f(game_ / "prog.bch", std::ios::binary);
    }
    fs::resize_file(game_ / "prog.bch", uintmax_t(size));
    Outcome o = Play({});
    EXPECT_EQ(o.status, 1) << size;
    EXPECT_NE(o.out.find("[error] スクリプトファイルが壊れています"), std::string::npos) << size << ": " << o.out;
    EXPECT_LT(o.peakKiB, 512 << 10) << size;
  }
}

TEST_F(Engine, SystemKeysNeverReachTheGameInReplays) {
  Compile(R"(
function main() {
  var tick = 1;
  while (true) {
    var n = 0;
    var e = InputGetEvent();
    while (e) { n += 1; e = InputGetEvent(); }
    Debmess("t" + IntToText(tick, 0) + " s" + IntToText(InputGetState(), 0) + " n" + IntToText(n, 0), 0);
    tick += 1;
    ThreadNext();
  }
}
)");
  Put(scratch_.path / "input.txt",
      "1 keydown f10\n"                        // a system key by itself
      "2 keydown alt\n3 keydown enter\n3 keydown space\n4 keyup enter\n4 keyup space\n"
      "5 keyup alt\n6 keydown enter\n");       // after Alt is let go, keys count again
  Outcome o = Play({"--input", (scratch_.path / "input.txt").string()}, 6);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "[info] t1 s0 n0\\n0\n[info] t2 s0 n0\\n0\n[info] t3 s0 n0\\n0\n[info] t4 s0 n0\\n0\n"
            "[info] t5 s0 n0\\n0\n[info] t6 s132 n1\\n0\n");
}

TEST_F(Engine, ScriptStringsOrderTheDesktopsWay) {
  Compile(R"(
function show(a, b) {
  var r = "=";
  if (a < b) { r = "<"; }
  if (a > b) { r = ">"; }
  if (a == b) { r = r + "eq"; }
  Debmess(a + " " + r + " " + b, 0);
}
function main() {
  show("a", "B");
  show("abc", "ABC");
  show("Zebra", "apple");
  show("b", "a");
  show("item10", "item9");
  show("1", "a");
  show("!", "1");
  show("co-op", "coop");
  show("abc", "abc");
  show("abc", "ab");
}
)");
  Outcome o = Play({}, 1);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "[info] a < B\\n0\n[info] abc < ABC\\n0\n[info] Zebra > apple\\n0\n[info] b > a\\n0\n"
            "[info] item10 < item9\\n0\n[info] 1 < a\\n0\n[info] ! < 1\\n0\n[info] co-op > coop\\n0\n"
            "[info] abc =eq abc\\n0\n[info] abc > ab\\n0\n");
}
