// End to end: small programs compiled by the built tpxtool, run by the built tpx with
// `--headless --step 16 --ticks N`, checked by the message boxes they print through Debmess;
// and the demo game, which runs without any.
// Every compiled image also goes through `script disasm` and `script asm` and must come back
// byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const std::string kTool = TPX_BINARY_DIR "/tools/tpxtool/tpxtool";
const std::string kEngine = TPX_BINARY_DIR "/src/app/tpx";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class EndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold a slash
    dir_ = fs::temp_directory_path() / ("tpx_e2e_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "game");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs a shell command in the test folder; returns its exit status, stdout in *out.
  int Shell(const std::string& cmd, std::string* out = nullptr) {
    std::string full = "cd '" + dir_.string() + "' && " + cmd + " >out.txt 2>err.txt";
    int status = std::system(full.c_str());
    if (out) *out = ReadFile(dir_ / "out.txt");
    err_ = ReadFile(dir_ / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Compiles programs/NAME into game/prog.bch and checks disasm → asm gives the same bytes.
  void Compile(const std::string& name) {
    std::string src = std::string(TPX_SOURCE_DIR) + "/tests/e2e/programs/" + name;
    ASSERT_EQ(Shell("'" + kTool + "' script compile '" + src + "' -o game/prog.bch"), 0) << err_;
    ExpectRoundTrip("game/prog.bch");
  }

  void ExpectRoundTrip(const std::string& image) {
    ASSERT_EQ(Shell("'" + kTool + "' script disasm " + image + " > rt.tas && '" + kTool + "' script asm rt.tas -o rt.bch"), 0)
        << err_;
    EXPECT_EQ(ReadFile(dir_ / "rt.bch"), ReadFile(dir_ / image)) << image;
  }

  // Runs the game folder headless; returns the [info] lines (the Debmess boxes).
  std::vector<std::string> Run(const std::string& folder, int ticks) {
    std::string out;
    int status = Shell("timeout 120 '" + kEngine + "' --headless --step 16 --ticks " + std::to_string(ticks) + " '" +
                           folder + "'",
                       &out);
    EXPECT_EQ(status, 0) << out << err_;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("[info] ", 0) == 0) lines.push_back(line.substr(7));
    return lines;
  }

  fs::path dir_;
  std::string err_;
};

struct ProgramCase {
  const char* file;
  int ticks;
  std::vector<std::string> expected;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.file; }

class ProgramTest : public EndToEnd, public testing::WithParamInterface<ProgramCase> {};

TEST_P(ProgramTest, PrintsWhatTheSourceComputes) {
  const ProgramCase& c = GetParam();
  Compile(c.file);
  EXPECT_EQ(Run((dir_ / "game").string(), c.ticks), c.expected);
}

const ProgramCase kPrograms[] = {
    {"arithmetic.tps", 3,
     {"max+1\\n-2147483648", "min-1\\n2147483647", "65536*65536\\n0", "-min\\n-2147483648", "min/-1\\n-2147483648",
      "7/2\\n3", "-7/2\\n-3", "-7%3\\n-1", "7%-3\\n1", "5/0\\n0", "5%0\\n0", "float\\n6.500000", "precedence\\n11",
      "bit\\ntrue", "compare\\ntrue", "int is not float\\nfalse"}},
    {"strings.tps", 3,
     {"const+const\\n\"abcd\"", "text+const\\n\"abcdef\"", "const+text\\n\"<abcd\"", "number text\\n\"00042x\"",
      "日本語\\n\"日本語のテキスト\"", "string+int\\nfalse"}},
    {"arrays.tps", 3,
     {"squares[9]\\n81", "squares[-5]\\n\"minus five\"", "missing\\nfalse", "sum\\n285", "grid[3][1]\\n12",
      "squares[2]\\n104", "array value\\narray {未サポート}"}},
    {"calls.tps", 3,
     {"nested\\n30", "fib(15)\\n610", "ackermann(2,3)\\n9", "no value\\nfalse", "odd sum\\n64", "pairs\\n10", "fresh\\nfalse",
      "fresh\\nfalse"}},
    // Tick 1 has a step of 0, every later tick 16 ms; threads run 0 … 7 within a tick.
    {"threads.tps", 40,
     {"main\\n\"start\"", "worker argument\\nfalse", "worker\\n\"after 20 ms\"", "main\\n\"after 40 ms\"",
      "timer\\n16", "timer\\n32", "worker\\n\"raised\"", "timer\\n48", "timer\\n64", "timer\\n64", "timer\\n64",
      "timer\\n64", "scaled\\n100"}},
};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<ProgramCase>& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

// A headless run of a game with no movie and no compressed sound opens none of the backend
// modules, and so loads no Qt, SDL, FFmpeg or espeak-ng library (the loader's own list of what
// it loads); a movie opens the media module when it starts and plays as before, and turning
// self-voicing on opens the speech module.
TEST_F(EndToEnd, AHeadlessRunLoadsOnlyTheModulesItUses) {
  std::ofstream(dir_ / "empty.tps") << "function main() { Debmess(\"ran\", 1); ThreadExit(false); }\n";
  ASSERT_EQ(Shell("'" + kTool + "' script compile empty.tps -o game/prog.bch"), 0) << err_;
  std::string out;
  ASSERT_EQ(Shell("LD_DEBUG=libs timeout 120 '" + kEngine + "' --headless --step 16 --ticks 3 game", &out), 0) << err_;
  EXPECT_NE(out.find("[info] ran"), std::string::npos) << out;
  for (const char* library : {"tpx-window.so", "tpx-sound.so", "tpx-media.so", "tpx-speech.so", "libQt6", "libSDL2",
                              "libavcodec", "libespeak"})
    EXPECT_EQ(err_.find(library), std::string::npos) << library;
  EXPECT_NE(err_.find("libc.so"), std::string::npos);  // the list is there

  const std::filesystem::path speech = std::filesystem::path(kEngine).parent_path() / "tpx-speech.so";
  if (std::filesystem::exists(speech)) {
    ASSERT_EQ(Shell("LD_DEBUG=libs timeout 120 '" + kEngine + "' --headless --self-voicing --step 16 --ticks 3 game", &out),
              0) << err_;
    EXPECT_NE(out.find("[info] ran"), std::string::npos) << out;
    EXPECT_NE(err_.find("tpx-speech.so"), std::string::npos);
    EXPECT_NE(err_.find("libespeak"), std::string::npos);
    EXPECT_EQ(err_.find("libQt6"), std::string::npos);
    EXPECT_EQ(err_.find("libSDL2"), std::string::npos);
  }

  // The demo plays its opening movie first: the media module is opened for it.
  ASSERT_EQ(Shell("LD_DEBUG=libs timeout 120 '" + kEngine + "' --headless --step 16 --ticks 200 '" TPX_BINARY_DIR
                  "/demo/game'", &out), 0) << err_;
  EXPECT_NE(err_.find("tpx-media.so"), std::string::npos);
  EXPECT_EQ(err_.find("tpx-window.so"), std::string::npos);
  EXPECT_EQ(err_.find("libQt6"), std::string::npos);
}

TEST_F(EndToEnd, LongerStringEditedInTheDisassemblyStillRuns) {
  Compile("threads.tps");
  std::string text;
  ASSERT_EQ(Shell("'" + kTool + "' script disasm game/prog.bch", &text), 0) << err_;
  size_t at = text.find("PushString \"start\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 18, "PushString \"the very beginning of the whole run\"");
  std::ofstream(dir_ / "edited.tas") << text;
  fs::create_directories(dir_ / "edited");
  ASSERT_EQ(Shell("'" + kTool + "' script asm edited.tas -o edited/prog.bch"), 0) << err_;
  EXPECT_GT(fs::file_size(dir_ / "edited/prog.bch"), fs::file_size(dir_ / "game/prog.bch"));
  std::vector<std::string> expected = kPrograms[4].expected;
  expected[0] = "main\\n\"the very beginning of the whole run\"";
  EXPECT_EQ(Run((dir_ / "edited").string(), 40), expected);
}

// The demo is checked picture by picture in tests/demo; here it must compile to an image that
// round-trips, and play a while (with a click and a wheel turn) without a single message box.
TEST_F(EndToEnd, DemoGameRuns) {
  std::string demo = TPX_BINARY_DIR "/demo/game";
  ASSERT_TRUE(fs::exists(demo + "/demo.bch"));
  fs::copy_file(demo + "/demo.bch", dir_ / "demo.bch");
  ExpectRoundTrip("demo.bch");
  std::ofstream(dir_ / "input.txt") << "20 move 110 110\n40 wheel 240\n60 click 400 300\n";
  std::string out;
  EXPECT_EQ(Shell("timeout 120 '" + kEngine + "' --headless --step 16 --ticks 300 --input '" +
                      (dir_ / "input.txt").string() + "' '" + demo + "'",
                  &out),
            0)
      << out << err_;
  EXPECT_EQ(out, "");
  EXPECT_EQ(err_, "");
}

TEST_F(EndToEnd, ScriptLanguageDocumentExampleRuns) {
  std::string doc = ReadFile(std::string(TPX_SOURCE_DIR) + "/docs/script-language.md");
  size_t start = doc.find("```\n", doc.find("## A complete example"));
  size_t end = doc.find("```", start + 4);
  ASSERT_NE(end, std::string::npos);
  std::ofstream(dir_ / "example.tps") << doc.substr(start + 4, end - start - 4);
  ASSERT_EQ(Shell("'" + kTool + "' script compile example.tps -o game/example.bch"), 0) << err_;
  ExpectRoundTrip("game/example.bch");
  EXPECT_EQ(Run((dir_ / "game").string(), 100),
            (std::vector<std::string>{"counted\\n5", "history[5]\\nfalse", "many: 005\\nfalse"}));
}

}  // namespace
