// The toolkit's writers under kills at random points of a large write, and its output limits
// against small files that unpack or decode to gigabytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "gfx/graph.h"
#include "platform/png.h"
#include "run_util.h"

using namespace hardening;

namespace {

// A picture large enough that writing its visual data takes a while.
void BigPng(const fs::path& path, int w, int h, uint32_t seed) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * w + x] = 0xFF000000u | uint32_t((x * 7 + y * 3 + seed) & 0xFFFFFF);
  std::string error;
  ASSERT_TRUE(WritePng(path.c_str(), px.data(), w, h, w * 4, false, error)) << error;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// What a folder holds: names with sizes and modification times.
std::string FolderState(const fs::path& dir) {
  std::string state;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    stat(e.path().c_str(), &st);
    state += e.path().filename().string() + ":" + std::to_string(st.st_size) + ":" +
             std::to_string(st.st_mtim.tv_nsec) + ";";
  }
  return state;
}

// Runs `args` `runs` times and kills each run at a random point: every other run a random
// part of one whole run's duration, the others a random moment after the writer first
// touched the output's folder (so that kills land inside the write, however short it is).
// After each kill the output must be the old file or the new one. Returns the torn outputs.
int KillLoop(const std::vector<std::string>& args, const fs::path& output, const std::string& oldBytes,
             const std::string& newBytes, double wholeRunMs, int runs) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> when(0.0, 1.1 * wholeRunMs), after(0.0, 3.0);
  int torn = 0;
  for (int i = 0; i < runs; ++i) {
    const std::string before = FolderState(output.parent_path());
    const pid_t pid = Spawn(args);
    bool ended = false;  // reaped already: its pid must not be signalled any more
    if (i % 2) {
      std::this_thread::sleep_for(std::chrono::microseconds(int64_t(when(rng) * 1000)));
    } else {
      while (!ended && FolderState(output.parent_path()) == before) ended = waitpid(pid, nullptr, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::microseconds(int64_t(after(rng) * 1000)));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    const std::string now = Get(output);
    if (now != oldBytes && now != newBytes) ++torn;
    if (now != oldBytes) Put(output, oldBytes);  // each run starts from the old file
  }
  return torn;
}

double TimedRunMs(const std::vector<std::string>& args, const fs::path& scratch) {
  const auto start = std::chrono::steady_clock::now();
  Outcome o = RunToEnd(args, scratch);
  EXPECT_EQ(o.status, 0) << o.err;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(TornOutputs, ImageEncodeKilledAtRandomPointsLeavesTheOldPictureOrTheNew) {
  Scratch s;
  const fs::path out = s.path / "out" / "pic.vis";
  fs::create_directories(out.parent_path());
  BigPng(s.path / "small.png", 16, 16, 1);
  BigPng(s.path / "big.png", 2400, 2400, 2);
  ASSERT_EQ(RunToEnd({kTool, "image", "encode", (s.path / "big.png").string(), out.string(), "--kind", "rgb"}, s.path).status, 0);
  const std::string newBytes = Get(out);
  ASSERT_EQ(RunToEnd({kTool, "image", "encode", (s.path / "small.png").string(), out.string(), "--kind", "rgb"}, s.path).status, 0);
  const std::string oldBytes = Get(out);
  const std::vector<std::string> args = {kTool, "image", "encode", (s.path / "big.png").string(), out.string(), "--kind", "rgb"};
  const double ms = TimedRunMs(args, s.path);
  Put(out, oldBytes);
  EXPECT_EQ(KillLoop(args, out, oldBytes, newBytes, ms, 40), 0);
  // What the killed runs left behind goes with the next complete run.
  ASSERT_EQ(RunToEnd(args, s.path).status, 0);
  EXPECT_EQ(Get(out), newBytes);
  EXPECT_EQ(Names(out.parent_path()), std::set<std::string>{"pic.vis"});
}

TEST(TornOutputs, PackCreateKilledAtRandomPointsLeavesNoTemporaryBehind) {
  Scratch s;
  std::mt19937 rng(3);
  std::string noise(24 << 20, '\0');
  for (char& c : noise) c = char(rng());
  Put(s.path / "in" / "a.dat", noise);
  Put(s.path / "in" / "b.dat", noise.substr(0, 1 << 20));
  const fs::path out = s.path / "out" / "se.bin";
  fs::create_directories(out.parent_path());
  const std::vector<std::string> args = {kTool, "pack", "create", out.string(), (s.path / "in").string()};
  const double ms = TimedRunMs(args, s.path);
  const std::string newBytes = Get(out);
  Put(out, "old archive");
  EXPECT_EQ(KillLoop(args, out, "old archive", newBytes, ms, 30), 0);
  ASSERT_EQ(RunToEnd(args, s.path).status, 0);
  EXPECT_EQ(Get(out), newBytes);
  EXPECT_EQ(Names(out.parent_path()), std::set<std::string>{"se.bin"});
}

TEST(OutputLimits, UnpackAndDecodeRefuseGigabytesFromSmallFiles) {
  Scratch s;
  // 2 GB of picture in about 2 MB: a 32767 x 21845 opaque picture.
  HVisualHeader h;
  h.kind = 0;
  h.width = 32767;
  h.height = 21845;
  std::string header(kVisualHeaderSize, '\0');
  h.Write(reinterpret_cast<uint8_t*>(header.data()));
  const std::string bomb = Hzc1OfZeros(header, int64_t(32767) * 21845 * 3);
  ASSERT_LT(bomb.size(), 4u << 20);
  Put(s.path / "bomb.vis", bomb);
  Outcome o = RunToEnd({kTool, "hzc1", "unpack", (s.path / "bomb.vis").string(), (s.path / "out.bin").string()}, s.path);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("more than the limit of 1073741824"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(s.path / "out.bin"));
  EXPECT_LT(o.peakKiB, 512 << 10);
  o = RunToEnd({kTool, "image", "decode", (s.path / "bomb.vis").string(), (s.path / "out.png").string()}, s.path);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("--max-output"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(s.path / "out.png"));
  EXPECT_LT(o.peakKiB, 512 << 10);

  // A picture whose data is small but whose pixels are not (a parts strip of many frames).
  HVisualHeader parts;
  parts.kind = 2;
  parts.width = 1024;
  parts.height = 1024;
  parts.frames = 300;
  std::string partsHeader(kVisualHeaderSize, '\0');
  parts.Write(reinterpret_cast<uint8_t*>(partsHeader.data()));
  Put(s.path / "parts.vis", Hzc1OfZeros(partsHeader, int64_t(1024) * 1024 * 4 * 300 / 4));
  o = RunToEnd({kTool, "image", "decode", (s.path / "parts.vis").string(), (s.path / "parts.png").string(), "--max-output", "900M"},
          s.path);
  EXPECT_EQ(o.status, 1);

  // Under the limit, or with the limit raised, the same commands work.
  Put(s.path / "small.hzc", Hzc1OfZeros("pre", 5 << 20));
  o = RunToEnd({kTool, "hzc1", "unpack", (s.path / "small.hzc").string(), (s.path / "small.bin").string(), "--max-output", "4M"},
          s.path);
  EXPECT_EQ(o.status, 1) << "5 MB past a limit of 4 MB";
  o = RunToEnd({kTool, "hzc1", "unpack", (s.path / "small.hzc").string(), (s.path / "small.bin").string(), "--max-output", "6M"},
          s.path);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(fs::file_size(s.path / "small.bin"), (5u << 20) + 3);
  o = RunToEnd({kTool, "hzc1", "unpack", (s.path / "small.hzc").string(), (s.path / "x.bin"), "--max-output", "lots"}, s.path);
  EXPECT_EQ(o.status, 2) << "a wrong command line";
  EXPECT_NE(o.err.find("--max-output needs a size"), std::string::npos) << o.err;
}

TEST(ToolInputs, FifosAndDevicesAreRefusedWithoutWaiting) {
  Scratch s;
  ASSERT_EQ(mkfifo((s.path / "in.png").c_str(), 0600), 0);
  Outcome o = RunToEnd({kTool, "image", "encode", (s.path / "in.png").string(), (s.path / "out.vis").string(), "--kind", "rgb"},
                       s.path);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("not a regular file"), std::string::npos) << o.err;
  for (const std::string& in : {(s.path / "in.png").string(), std::string("/dev/zero")}) {
    o = RunToEnd({kTool, "hzc1", "unpack", in, (s.path / "out.bin").string()}, s.path);
    EXPECT_EQ(o.status, 1) << in;
    o = RunToEnd({kTool, "image", "decode", in, (s.path / "out.png").string()}, s.path);
    EXPECT_EQ(o.status, 1) << in;
  }
  EXPECT_FALSE(fs::exists(s.path / "out.vis"));
}

// Every script verb refuses a FIFO or a device as its input at once, like the other tools.
TEST(ToolInputs, ScriptVerbsRefuseFifosAndDevices) {
  Scratch s;
  const std::string fifo = (s.path / "in.fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Put(s.path / "ok.tps", "function main() { }\n");
  const std::string tps = (s.path / "ok.tps").string(), bch = (s.path / "ok.bch").string();
  ASSERT_EQ(RunToEnd({kTool, "script", "compile", tps, "-o", bch}, s.path).status, 0);
  Outcome po = RunToEnd({kTool, "script", "strings", "export", bch, (s.path / "ok.po").string()}, s.path);
  ASSERT_EQ(po.status, 0) << po.err;
  const std::string out = (s.path / "out.bin").string();
  for (const std::string& in : {fifo, std::string("/dev/zero")}) {
    const std::vector<std::vector<std::string>> runs = {
        {kTool, "script", "compile", in, "-o", out},
        {kTool, "script", "asm", in, "-o", out},
        {kTool, "script", "disasm", in},
        {kTool, "script", "strings", "export", in, out},
        {kTool, "script", "strings", "import", in, (s.path / "ok.po").string(), "-o", out},
        {kTool, "script", "strings", "import", bch, in, "-o", out},
    };
    for (const std::vector<std::string>& args : runs) {
      Outcome o = RunAtMost(args, s.path, 20);
      EXPECT_EQ(o.status, 1) << args[2] << " " << args[3] << " " << in << ": " << o.err;
      EXPECT_NE(o.err.find("not a regular file"), std::string::npos) << o.err;
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

namespace {

// An archive whose entries all name one stored block (as a hostile archive may).
std::string ArchiveSharingOneBlock(int entries, const std::string& block) {
  std::string names, out;
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(uint8_t(v >> (8 * i)));
  };
  std::vector<uint32_t> nameOffsets;
  for (int i = 0; i < entries; ++i) {
    nameOffsets.push_back(uint32_t(names.size()));
    names += "e" + std::string(1, char('a' + i / 26 / 26 % 26)) + char('a' + i / 26 % 26) + char('a' + i % 26) + '\0';
  }
  const uint32_t dataAt = uint32_t(8 + 12 * entries + names.size());
  le32(uint32_t(entries));
  le32(uint32_t(names.size()));
  for (int i = 0; i < entries; ++i) {
    le32(nameOffsets[size_t(i)]);
    le32(dataAt);
    le32(uint32_t(block.size()));
  }
  return out + names + block;
}

}  // namespace

// pack extract has the output limit of hzc1 unpack: every entry counts what it writes, also
// when many share one block, and a run past the limit writes nothing.
TEST(OutputLimits, PackExtractCountsEveryEntry) {
  Scratch s;
  const std::string block = Hzc1OfZeros("", 5 << 20);  // 5 MiB from a few kilobytes
  Put(s.path / "many.bin", ArchiveSharingOneBlock(300, block));  // 1.5 GiB in all
  ASSERT_LT(fs::file_size(s.path / "many.bin"), 64u << 10);
  const std::string out = (s.path / "out").string();
  Outcome o = RunToEnd({kTool, "pack", "extract", (s.path / "many.bin").string(), out}, s.path);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("more than the limit of 1073741824"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_LT(o.peakKiB, 256 << 10);

  Put(s.path / "two.bin", ArchiveSharingOneBlock(2, block));
  o = RunToEnd({kTool, "pack", "extract", (s.path / "two.bin").string(), out, "--max-output", "8M"}, s.path);
  EXPECT_EQ(o.status, 1) << "two entries of 5 MiB past a limit of 8 MiB";
  EXPECT_FALSE(fs::exists(out));
  o = RunToEnd({kTool, "pack", "extract", (s.path / "two.bin").string(), out, "eaaa", "--max-output", "8M"}, s.path);
  EXPECT_EQ(o.status, 0) << "one of them fits: " << o.err;
  EXPECT_EQ(fs::file_size(fs::path(out) / "eaaa"), 5u << 20);
  o = RunToEnd({kTool, "pack", "extract", (s.path / "two.bin").string(), out, "--max-output", "10M"}, s.path);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(fs::file_size(fs::path(out) / "eaab"), 5u << 20);
  o = RunToEnd({kTool, "pack", "extract", (s.path / "two.bin").string(), out, "--max-output", "lots"}, s.path);
  EXPECT_EQ(o.status, 2);
}

// A link inside the output folder does not carry an entry out of it.
TEST(ToolOutputs, PackExtractDoesNotWriteThroughLinks) {
  Scratch s;
  fs::create_directories(s.path / "out");
  fs::create_directories(s.path / "elsewhere");
  fs::create_directory_symlink(s.path / "elsewhere", s.path / "out" / "sub");
  std::string archive;
  {
    // One entry "sub/x" holding "hello".
    auto le32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) archive += char(uint8_t(v >> (8 * i)));
    };
    const std::string name("sub/x\0", 6);
    le32(1);
    le32(uint32_t(name.size()));
    le32(0);
    le32(uint32_t(8 + 12 + name.size()));
    le32(5);
    archive += name + "hello";
  }
  Put(s.path / "a.bin", archive);
  Outcome o = RunToEnd({kTool, "pack", "extract", (s.path / "a.bin").string(), (s.path / "out").string()}, s.path);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("link"), std::string::npos) << o.err;
  EXPECT_TRUE(fs::is_empty(s.path / "elsewhere"));
}
