// The verb dispatch the pack and hzc1 commands share: exit statuses, where the usage goes,
// and how each kind of failure a verb raises is reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack_util.h"
#include "res/exception.h"

namespace {

// The offset of 10 keeps the result apart from statuses 0, 1 and 2, and shows how many arguments
// arrived: "echo a b" gives 12, so the verb's own name is not counted.
int Echo(int argc, char**) { return 10 + argc; }
int Refuse(int, char**) { throw ToolError{"no such entry"}; }
int Misuse(int, char**) { throw UsageError{"needs IN"}; }
int RaiseEngine(int, char**) {
  // The second byte alone is an ASCII backslash, so the character comes out right only if both
  // bytes are converted together.
  RaiseException("%s", "bad \x95\x5C");  // cp932 for 表
}
int RaiseCut(int, char**) { RaiseException("%s", "cut \x95"); }  // a message ending inside a character
int RaiseFiles(int, char**) {
  throw std::filesystem::filesystem_error("cannot list", std::make_error_code(std::errc::permission_denied));
}

struct Outcome {
  int status;
  std::string out, err;
};

// Takes the words by value because argv needs writable char pointers, and the strings behind them
// must live until the call returns.
Outcome RunDemo(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  // Both streams are captured before the call, and each capture has to be ended by its own
  // GetCaptured call before the next run.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = RunToolVerbs("demo", "USAGE\n",
                                  {{"echo", Echo}, {"refuse", Refuse}, {"engine", RaiseEngine}, {"files", RaiseFiles}, {"cut", RaiseCut}, {"misuse", Misuse}},
                                  int(argv.size()), argv.data());
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

TEST(ToolVerbs, StatusesAndMessages) {
  struct Case {
    std::vector<std::string> words;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"demo"}, 2, "", "USAGE\n"},
      {{"demo", "echo", "a", "-h"}, 0, "USAGE\n", ""},  // help anywhere wins
      {{"demo", "echo", "a", "b"}, 12, "", ""},          // the verb sees the arguments after it
      {{"demo", "frob"}, 2, "", "tpxtool demo: unknown subcommand 'frob' (echo, refuse, engine, files, cut, misuse)\nUSAGE\n"},
      {{"demo", "refuse"}, 1, "", "tpxtool demo refuse: no such entry\n"},
      {{"demo", "engine"}, 1, "", "tpxtool demo engine: bad 表\n"},
      {{"demo", "cut"}, 1, "", "tpxtool demo cut: cut ?\n"},
      {{"demo", "misuse"}, 2, "", "tpxtool demo misuse: needs IN (see 'tpxtool demo --help')\n"},
  };
  for (const Case& c : cases) {
    Outcome o = RunDemo(c.words);
    EXPECT_EQ(o.status, c.status) << c.words.back();
    EXPECT_EQ(o.out, c.out) << c.words.back();
    EXPECT_EQ(o.err, c.err) << c.words.back();
  }
  // Checked apart from the table because the wording of a filesystem_error's what() depends on the
  // standard library; the prefix and the given text are all that is compared.
  Outcome files = RunDemo({"demo", "files"});
  EXPECT_EQ(files.status, 1);
  // Searching backwards from position 0 can match only at the start, so this is a starts-with
  // test.
  EXPECT_EQ(files.err.rfind("tpxtool demo files: ", 0), 0u) << files.err;
  EXPECT_NE(files.err.find("cannot list"), std::string::npos) << files.err;
}

}  // namespace
