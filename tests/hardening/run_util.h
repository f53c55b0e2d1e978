// Running the built tpx and tpxtool from the hardening tests: spawned directly (no shell),
// so a test can kill one at any moment, and with their status and output collected.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace hardening {

namespace fs = std::filesystem;

inline const std::string kTool = TPX_BINARY_DIR "/tools/tpxtool/tpxtool";
inline const std::string kEngine = TPX_BINARY_DIR "/src/app/tpx";

inline void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts `args` (args[0] the program) with standard output and error in the files given.
inline pid_t Spawn(const std::vector<std::string>& args, const fs::path& out = "/dev/null",
                   const fs::path& err = "/dev/null") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

struct Outcome {
  int status = -1;       // exit status, -1 when killed
  std::string out, err;
  long peakKiB = 0;      // the child's peak resident memory
};

// Runs to the end.
inline Outcome RunToEnd(const std::vector<std::string>& args, const fs::path& scratch) {
  Outcome o;
  const pid_t pid = Spawn(args, scratch / "stdout.txt", scratch / "stderr.txt");
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.peakKiB = usage.ru_maxrss;
  }
  o.out = Get(scratch / "stdout.txt");
  o.err = Get(scratch / "stderr.txt");
  return o;
}

// Runs to the end, or kills the run after `seconds` (status -1): for commands that must not
// wait for ever.
inline Outcome RunAtMost(const std::vector<std::string>& args, const fs::path& scratch, int seconds) {
  Outcome o;
  const pid_t pid = Spawn(args, scratch / "stdout.txt", scratch / "stderr.txt");
  int status = 0;
  rusage usage{};
  bool killed = false;
  for (int waited = 0; pid > 0; ++waited) {
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
    if (waited == seconds * 100) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      killed = true;
      break;
    }
    usleep(10000);
  }
  o.status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.peakKiB = usage.ru_maxrss;
  o.out = Get(scratch / "stdout.txt");
  o.err = Get(scratch / "stderr.txt");
  return o;
}

// A fresh scratch folder, removed at the end.
struct Scratch {
  fs::path path;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "tpx-hard-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A game folder inside a fresh scratch folder: a script compiled into it, and the arguments of
// a headless run of the engine on it.
class GameInScratch : public testing::Test {
 protected:
  Scratch scratch_;
  fs::path game_ = scratch_.path / "game";

  void SetUp() override { fs::create_directories(game_); }

  void Compile(const std::string& source) {
    Put(scratch_.path / "prog.tps", source);
    Outcome o = RunToEnd({kTool, "script", "compile", (scratch_.path / "prog.tps").string(), "-o",
                          (game_ / "prog.bch").string()},
                         scratch_.path);
    ASSERT_EQ(o.status, 0) << o.err;
  }
  std::vector<std::string> HeadlessRun(const std::vector<std::string>& options, int ticks) const {
    std::vector<std::string> args = {kEngine, "--headless", "--step", "16", "--ticks", std::to_string(ticks)};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(game_.string());
    return args;
  }
};

// Raw deflate of `n` zero bytes from a fresh state, ended by a full flush: a run of blocks
// that needs nothing before it, so copies of it can follow each other in one stream.
inline std::string DeflatedZeros(size_t n) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> in(n, 0), out(n / 500 + 1024);
  z.next_in = in.data();
  z.avail_in = uInt(n);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FULL_FLUSH);
  std::string bytes(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
  deflateEnd(&z);
  return bytes;
}

// An hzc1 block of `prefix` followed by `zeros` zero bytes, built in a moment however many
// gigabytes it unpacks to: one deflated chunk of zeros repeated, an empty final block and
// the Adler-32 of the zeros (which is simply 1 and the count modulo 65521).
inline std::string Hzc1OfZeros(const std::string& prefix, int64_t zeros) {
  std::string out = "hzc1";
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(uint8_t(v >> (8 * i)));
  };
  le32(uint32_t(zeros));
  le32(uint32_t(prefix.size()));
  out += prefix;
  out += "\x78\xDA";
  const size_t chunk = 16 << 20;
  const std::string whole = DeflatedZeros(chunk);
  for (int64_t left = zeros; left > 0; left -= int64_t(chunk))
    out += left >= int64_t(chunk) ? whole : DeflatedZeros(size_t(left));
  out += std::string("\x03\x00", 2);  // the final block: fixed codes, end of block at once
  const uint32_t adler = uint32_t(zeros % 65521) << 16 | 1;
  for (int shift : {24, 16, 8, 0}) out += char(uint8_t(adler >> shift));
  return out;
}

}  // namespace hardening
