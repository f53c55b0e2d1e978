// The `tpxtool script` command line: outputs written only on success, errors on stderr.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Runs the built tpxtool through the shell in a scratch folder and judges it from outside: by exit
// status, captured streams and the files left behind. Each test writes its sources there, runs one
// or more commands and compares the results. The statuses checked are 0 for success, 1 for work
// that failed and 2 for wrong usage.
class CommandTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name together keep tests that run at the same time out of each
    // other's folder.
    dir_ = fs::temp_directory_path() / ("tpx_toolchain_cmd_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream closes at the end of the statement, so the file is complete before the
  // tool starts.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name, std::ios::binary) << text; }
  std::string Read(const std::string& name) { return tpxscript::ReadWholeFile((dir_ / name).string()); }

  // Runs tpxtool with the arguments; returns the exit status, with stdout and stderr captured.
  int Tool(const std::string& args, std::string* out = nullptr, std::string* err = nullptr) {
    // Changing into the folder first lets the arguments, and so the file names in error messages,
    // stay short and the same on every machine.
    std::string cmd = "cd '" + dir_.string() + "' && '" TPX_BINARY_DIR "/tools/tpxtool/tpxtool' " + args +
                      " >stdout.txt 2>stderr.txt";
    int status = std::system(cmd.c_str());
    if (out) *out = Read("stdout.txt");
    if (err) *err = Read("stderr.txt");
    // The exit status is only defined for a normal exit; a tool killed by a signal gives -1, which
    // no expected status equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

TEST_F(CommandTest, CompileDisasmAsmRoundTrip) {
  Write("a.tps", "function main() { Debmess(\"a\", 1); }\n");
  ASSERT_EQ(Tool("script compile a.tps -o a.bch"), 0);
  std::string listing;
  ASSERT_EQ(Tool("script disasm a.bch", &listing), 0);
  EXPECT_NE(listing.find("CallSystem Debmess"), std::string::npos);
  Write("a.tas", listing);
  ASSERT_EQ(Tool("script asm a.tas -o b.bch"), 0);
  // The listing must hold everything the image does, since the second image is built from the
  // listing alone.
  EXPECT_EQ(Read("a.bch"), Read("b.bch"));
}

TEST_F(CommandTest, FailedCompileLeavesTheOldImageAndNoTemporaryFile) {
  Write("good.tps", "function main() { }\n");
  ASSERT_EQ(Tool("script compile good.tps -o out.bch"), 0);
  std::string before = Read("out.bch");
  std::string linesBefore = Read("out.bch.lines");
  // Nope stands after two spaces on the second line, hence 2:3 in the message.
  Write("bad.tps", "function main() {\n  Nope(1);\n}\n");
  std::string err;
  EXPECT_EQ(Tool("script compile bad.tps -o out.bch", nullptr, &err), 1);
  EXPECT_EQ(err, "tpxtool script compile: bad.tps:2:3: unknown function 'Nope'\n");
  EXPECT_EQ(Read("out.bch"), before);
  EXPECT_EQ(Read("out.bch.lines"), linesBefore);
  // The image and the line table the compiler writes beside it, nothing else.
  int files = 0;
  // Each comparison adds 0 or 1, so a leftover such as out.bch with a further suffix would raise
  // the count to 3.
  for (const auto& e : fs::directory_iterator(dir_)) files += e.path().filename().string().rfind("out.bch", 0) == 0;
  EXPECT_EQ(files, 2);
}

TEST_F(CommandTest, AsmErrorNamesLineAndColumn) {
  // The operand follows four spaces and "PushByte ", 13 characters, so it starts at column 14; 300
  // is above the signed 8-bit maximum of 127.
  Write("x.tas", ".entry start\nstart:\n    PushByte 300\n");
  std::string err;
  EXPECT_EQ(Tool("script asm x.tas -o x.bch", nullptr, &err), 1);
  EXPECT_EQ(err.rfind("tpxtool script asm: x.tas:3:14: 300 does not fit a signed 8-bit operand", 0), 0u) << err;
  EXPECT_FALSE(fs::exists(dir_ / "x.bch"));
}

TEST_F(CommandTest, HelpAndBadUsage) {
  std::string out;
  EXPECT_EQ(Tool("script --help", &out), 0);
  EXPECT_NE(out.find("tpxtool script compile IN.tps -o OUT.bch"), std::string::npos);
  EXPECT_EQ(Tool("script compile a.tps"), 2);
  EXPECT_EQ(Tool("script frobnicate x"), 2);
  std::string err;
  // The command is well formed and only the file is missing, so the status is 1 and not 2.
  EXPECT_EQ(Tool("script disasm missing.bch", nullptr, &err), 1);
  EXPECT_NE(err.find("cannot read 'missing.bch'"), std::string::npos);
}

}  // namespace
