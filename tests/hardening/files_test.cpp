// Hostile game folders: FIFOs and devices named like game files, links that lead out of the
// folder, folders full of links to themselves, long output names and leftover temporaries.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"

namespace {

namespace fs = std::filesystem;

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".tpx-tmp") != std::string::npos) found.push_back(e.path().filename());
  return found;
}

// Runs `open` on another thread; a FIFO opened for reading the blocking way never returns
// until a writer comes, so the test plays that writer when the open has not returned.
template <class F>
bool ReturnsWithoutWriter(const fs::path& fifo, F open) {
  auto result = std::async(std::launch::async, open);
  if (result.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
  std::ofstream unblock(fifo);
  result.wait();
  return false;
}

// A game folder inside a scratch folder, with something outside it worth protecting. Runs
// once with the kernel's confined walk and once with the component-by-component one.
class HostileFolder : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tpx-hostile-XXXXXX").string();
    base_ = mkdtemp(pattern.data());
    game_ = base_ / "game";
    Put(game_ / "bg" / "title.png", "title");
    Put(base_ / "outside" / "secret", "secret");
    UseManualBeneathWalk(GetParam());
    RegisterGameFolder(game_.c_str());
  }
  void TearDown() override {
    ClearGameFolders();
    UseManualBeneathWalk(false);
    fs::remove_all(base_);
  }
  std::string Read(const std::string& request) {
    auto file = OpenFileForReading((game_.string() + "/" + request).c_str());
    if (!file) return "<not found>";
    std::string bytes(size_t(file->Size()), '\0');
    bytes.resize(size_t(file->Read(bytes.data(), int64_t(bytes.size()))));
    return bytes;
  }
  fs::path base_, game_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Walks, HostileFolder, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Manual" : "Kernel"; });

TEST_P(HostileFolder, SpecialFilesAreNotFoundAndNeverBlock) {
  ASSERT_EQ(mkfifo((game_ / "prog.bch").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((game_ / "se.bin").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((game_ / "bg" / "fifo.png").c_str(), 0600), 0);
  for (const char* request : {"prog.bch", "SE.bin", "bg/fifo.png"}) {
    const fs::path fifo = game_ / (std::string(request) == "SE.bin" ? "se.bin" : request);
    bool found = true;
    EXPECT_TRUE(ReturnsWithoutWriter(fifo, [&] { found = Read(request) != "<not found>"; })) << request;
    EXPECT_FALSE(found) << request;
  }
  fs::path fifo = base_ / "input.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(ReturnsWithoutWriter(fifo, [&] { return OpenFileForReading(fifo.c_str()) != nullptr; }));
  EXPECT_EQ(OpenFileForReading(fifo.c_str()), nullptr);
  EXPECT_EQ(OpenFileForReading("/dev/zero"), nullptr);
  EXPECT_EQ(OpenFileForReading(base_.c_str()), nullptr);  // a folder is no file either
}

TEST_P(HostileFolder, LinksThatLeadOutAreNotFoundWithOneWarning) {
  fs::create_directory_symlink("../outside", game_ / "ev");
  fs::create_symlink("/etc/passwd", game_ / "bg" / "x");
  fs::create_symlink("../../outside/secret", game_ / "bg" / "y");
  fs::create_symlink(base_ / "outside" / "secret", game_ / "abs");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Read("ev/secret"), "<not found>");
  EXPECT_EQ(Read("EV/secret"), "<not found>");
  EXPECT_EQ(Read("bg/x"), "<not found>");
  EXPECT_EQ(Read("bg/X"), "<not found>");
  EXPECT_EQ(Read("bg/y"), "<not found>");
  EXPECT_EQ(Read("abs"), "<not found>");
  EXPECT_FALSE(WriteFileAtomically((game_.string() + "/ev/new").c_str(), "x", 1));
  std::vector<std::string> names;
  EXPECT_FALSE(ListFolder((game_.string() + "/ev").c_str(), names));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(base_ / "outside" / "new"));
  EXPECT_EQ(Get(base_ / "outside" / "secret"), "secret");
  // One line a link, naming it, however often it is asked for.
  for (const char* link : {"/ev'", "/bg/x'", "/bg/y'", "/abs'"}) {
    const size_t at = err.find(link);
    EXPECT_NE(at, std::string::npos) << link << "\n" << err;
    EXPECT_EQ(err.find(link, at + 1), std::string::npos) << link << "\n" << err;
  }
}

TEST_P(HostileFolder, LinksThatStayInsideAreFollowed) {
  fs::create_directory_symlink("bg", game_ / "fg");
  fs::create_symlink("../bg/title.png", game_ / "bg" / "alias.png");
  fs::create_directory_symlink("bg/../bg", game_ / "loop");
  EXPECT_EQ(Read("fg/title.png"), "title");
  EXPECT_EQ(Read("FG/TITLE.PNG"), "title");
  EXPECT_EQ(Read("bg/alias.png"), "title");
  EXPECT_EQ(Read("loop/title.png"), "title");
  EXPECT_TRUE(WriteFileAtomically((game_.string() + "/fg/new.bin").c_str(), "new", 3));
  EXPECT_EQ(Get(game_ / "bg" / "new.bin"), "new");
  // The folder given on the command line may itself be a link.
  fs::create_directory_symlink("game", base_ / "linked");
  RegisterGameFolder((base_ / "linked").c_str());
  auto file = OpenFileForReading((base_ / "linked" / "BG" / "title.png").c_str());
  EXPECT_NE(file, nullptr);
}

// Renames anywhere on the system while a path with ".." is walked: the kernel's confined walk
// may answer "try again" then, which must never come out as a missing file.
TEST_P(HostileFolder, LinksWithParentStepsAreFoundWhileFilesAreRenamedElsewhere) {
  fs::create_symlink("../bg/title.png", game_ / "bg" / "alias.png");
  std::atomic<bool> stop{false};
  std::thread renamer([&] {
    const fs::path a = base_ / "outside" / "a", b = base_ / "outside" / "b";
    Put(a, "x");
    while (!stop) {
      std::rename(a.c_str(), b.c_str());
      std::rename(b.c_str(), a.c_str());
    }
  });
  int missing = 0;
  for (int i = 0; i < 3000; ++i) missing += Read("bg/alias.png") != "title";
  stop = true;
  renamer.join();
  EXPECT_EQ(missing, 0);
}

TEST_P(HostileFolder, FolderLinkedToItselfCostsLinearTime) {
  fs::create_directory_symlink(".", game_ / "a");
  fs::create_directory_symlink(".", game_ / "A");
  for (int depth : {18, 40, 120}) {
    std::string request;
    for (int i = 0; i < depth; ++i) request += "a/";
    EXPECT_EQ(Read(request + "zz"), "<not found>") << depth;
  }
  EXPECT_EQ(Read("a/A/a/bg/title.png"), "title");
}

TEST_P(HostileFolder, LongOutputNamesAndLeftoverTemporaries) {
  // The longest names the file system takes are written; the temporary stays short.
  for (size_t length : {200, 244, 250, 255}) {
    const std::string name(length, 'n');
    EXPECT_TRUE(WriteFileAtomically((game_.string() + "/" + name).c_str(), "long", 4)) << length;
    EXPECT_EQ(Get(game_ / name), "long");
    EXPECT_TRUE(WriteNativeFileAtomically((base_ / name).c_str(), "native", 6)) << length;
  }
  // A writer killed half-way (here by the file-size limit) leaves its temporary; the next
  // write of the same output removes it, one of another output or of a live process stays.
  auto killedWriter = [&](const std::string& output) {
    pid_t child = fork();
    if (child == 0) {
      rlimit limit{16, 16};
      setrlimit(RLIMIT_FSIZE, &limit);
      const std::string big(4096, 'b');
      WriteFileAtomically((game_.string() + "/" + output).c_str(), big.data(), big.size());
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
  };
  for (const auto& e : fs::directory_iterator(game_))
    if (e.is_regular_file()) fs::remove(e.path());
  killedWriter("save.bin");
  const std::vector<std::string> left = Temporaries(game_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_LT(left[0].size(), 80u) << left[0];
  EXPECT_EQ(left[0].rfind(".save.bin.", 0), 0u) << left[0];
  // The same leftover as if it belonged to a process still running (pid 1 always is).
  std::string live = left[0];
  const size_t pidAt = live.rfind('.', live.find('-')) + 1;
  live.replace(pidAt, live.find('-') - pidAt, "1");
  fs::copy_file(game_ / left[0], game_ / live);
  killedWriter("other.bin");
  ASSERT_EQ(Temporaries(game_).size(), 3u);
  ASSERT_TRUE(WriteFileAtomically((game_.string() + "/save.bin").c_str(), "v2", 2));
  EXPECT_EQ(Get(game_ / "save.bin"), "v2");
  std::vector<std::string> after = Temporaries(game_);
  EXPECT_EQ(after.size(), 2u);
  EXPECT_TRUE(fs::exists(game_ / live));
  EXPECT_FALSE(fs::exists(game_ / left[0]));
  ASSERT_TRUE(WriteFileAtomically((game_.string() + "/other.bin").c_str(), "o", 1));
  after = Temporaries(game_);
  EXPECT_EQ(after, std::vector<std::string>{live});
}
