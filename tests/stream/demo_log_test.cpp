// The message stream of a headless demo run, as the info log shows it: each message once, in
// order, with its line break as "\n", also when the wheel shows the pages again; and nothing
// at the default log level.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kEngine = TPX_BINARY_DIR "/src/app/tpx";
const std::string kGame = TPX_BINARY_DIR "/demo/game";

// Two clicks go on to scenes 1 and 2; then the wheel over the message window browses back
// two pages and forward again.
const char kInput[] =
    "70 click 400 300\n"
    "150 click 400 300\n"
    "260 move 400 550\n"
    "262 wheel 120\n"
    "264 wheel 120\n"
    "266 wheel -120\n"
    "268 wheel -120\n";

// The log lines of the stream ("message ...") of a run of the demo.
std::vector<std::string> MessageLines(const std::string& logLevel) {
  const fs::path dir = fs::temp_directory_path() / ("tpx_stream_" + std::to_string(::getpid()) + logLevel);
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "input.txt") << kInput;
  const std::string cmd = "timeout 120 '" + kEngine + "' --headless --step 16 --ticks 300 --log-level " + logLevel +
                          " --input '" + (dir / "input.txt").string() + "' --save-dir '" + (dir / "saves").string() +
                          "' '" + kGame + "' >/dev/null 2>'" + (dir / "err.txt").string() + "'";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(dir / "err.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find(": message ") != std::string::npos) lines.push_back(line);
  fs::remove_all(dir);
  return lines;
}

TEST(DemoStream, TheInfoLogShowsEachMessageOnceInOrder) {
  const std::vector<std::string> expected = {
      "tpx: info: message 0: ようこそ、ＴＰＸのデモへ。\\nクリックで次へ。",
      "tpx: info: message 0: 彼女が一歩前に出た。\\nホイールを上に回すと、前のページが読める。",
      "tpx: info: message 0: 二人は場所を入れ替えた。\\nCtrlを押している間は、文字がすぐに出る。",
  };
  EXPECT_EQ(MessageLines("info"), expected);
}

TEST(DemoStream, TheDefaultLogLevelShowsNoMessages) { EXPECT_TRUE(MessageLines("warn").empty()); }

}  // namespace
