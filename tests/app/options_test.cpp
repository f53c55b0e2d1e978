// The tpx command line: every option parsed into HOptions, bad command lines refused with
// exit status 2; the headless message-box lines and answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/options.h"
#include "game_folder.h"
#include "platform/headless/headless_dialogs.h"

namespace {

// Checks the command line at two levels and the headless message boxes directly. Parse puts a
// program name in front of the arguments and calls ParseOptions in this process, so fields and
// error texts can be examined; RunTpx starts the built program where the exit status matters. The
// dialog tests need no game: they look at the formatted lines and at how the queue of answers is
// used up.
bool Parse(std::vector<const char*> args, HOptions& o, std::string& error) {
  args.insert(args.begin(), "tpx");
  return ParseOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(Options, EveryOptionIsParsed) {
  HOptions o;
  std::string error;
  // Values are given both as a separate word and after "=". Repeated --shot and --answer options
  // add to their lists, so the two answer lists of three make six.
  ASSERT_TRUE(Parse({"--headless", "--step", "16", "--ticks=300", "--input", "in.txt", "--shot", "5:a.png",
                     "--shot=9:dir/b.png", "--answer", "yes,no,ok", "--answer=cancel,slot:3,set:1022=5",
                     "--save-dir", "saves", "--audio-out", "out.wav", "--max-fps", "30", "game"},
                    o, error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.step, 16);
  EXPECT_EQ(o.ticks, 300);
  // File names are made absolute against the folder the command was typed in, since the
  // engine changes into the game folder before it opens them.
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(o.inputFile, here + "/in.txt");
  ASSERT_EQ(o.shots.size(), 2u);
  EXPECT_EQ(o.shots[1].tick, 9);
  EXPECT_EQ(o.shots[1].file, here + "/dir/b.png");
  ASSERT_EQ(o.answers.size(), 6u);
  EXPECT_EQ(o.answers[0].kind, HAnswer::Yes);
  EXPECT_EQ(o.answers[4].kind, HAnswer::Slot);
  EXPECT_EQ(o.answers[4].slot, 3);
  EXPECT_EQ(o.answers[5].kind, HAnswer::Set);
  // The control and its value stay text, unlike the slot number above.
  EXPECT_EQ(o.answers[5].control, "1022");
  EXPECT_EQ(o.answers[5].value, "5");
  EXPECT_EQ(o.saveDir, here + "/saves");
  EXPECT_EQ(o.audioOut, here + "/out.wav");
  EXPECT_EQ(o.maxFps, 30);
  // The game folder is kept as typed, not made absolute like the file names.
  EXPECT_EQ(o.gameDir, "game");
  for (auto args : {std::vector<const char*>{"--kill"}, std::vector<const char*>{"/KILL"}}) {
    HOptions k;
    ASSERT_TRUE(Parse(args, k, error));
    EXPECT_TRUE(k.kill);
  }
}

TEST(Options, BadCommandLinesAreRefused) {
  // Covers unknown options, missing, malformed or empty values, a value on a flag that takes none,
  // an empty item inside an answer list and a second game folder.
  const std::vector<std::vector<const char*>> bad = {
      {"--bogus"}, {"--step"}, {"--step", "-1"}, {"--step", "x"}, {"--ticks", "1.5"}, {"--shot", "a.png"},
      {"--shot", "3:"}, {"--answer", "maybe"}, {"--answer", "slot:0"}, {"--answer", "set:=1"},
      {"--answer", "yes,,no"}, {"--headless=1"}, {"one", "two"}, {"--input", ""},
  };
  for (const auto& args : bad) {
    HOptions o;
    std::string error;
    EXPECT_FALSE(Parse(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}

TEST(Options, ExitStatusesOfTheExecutable) {
  EXPECT_EQ(RunTpx("--bogus").status, 2);
  EXPECT_EQ(RunTpx("--step").status, 2);
  RunResult help = RunTpx("--help");
  EXPECT_EQ(help.status, 0);
  // RunTpx discards standard error, so this also proves that the help goes to standard output.
  EXPECT_NE(help.out.find("Usage: tpx"), std::string::npos);
  RunResult version = RunTpx("--version");
  EXPECT_EQ(version.status, 0);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(version.out.rfind("tpx ", 0), 0u);
}

TEST(HeadlessDialogsTest, LinesAreUtf8WithEscapedLineBreaks) {
  EXPECT_EQ(HeadlessDialogs::FormatLine("info", "label\n42"), "[info] label\\n42");
  // The second bytes of these cp932 characters are the ASCII letters X and N, so the pairs must be
  // converted as units.
  EXPECT_EQ(HeadlessDialogs::FormatLine("error", "\x83X\x83N"), "[error] スク");
  // A CR LF pair counts as one line break.
  EXPECT_EQ(HeadlessDialogs::FormatLine("info", "a\r\nb"), "[info] a\\nb");
  // A lead byte with nothing after it cannot be converted and is written as a hex escape.
  EXPECT_EQ(HeadlessDialogs::FormatLine("info", "bad \x81"), "[info] bad \\x81");
}

TEST(HeadlessDialogsTest, AnswersAreTakenInOrderByTheBoxesTheyFit) {
  // The boxes write their lines to this sink, which keeps them out of the test's output.
  FILE* sink = std::fopen("/dev/null", "w");
  HeadlessDialogs d({"yes", "ok", "no"}, sink);
  d.ShowInformation("i", "");  // the next answer is not "ok": left for the question
  EXPECT_EQ(d.AskQuestion("q", ""), MessageBoxAnswer::Yes);
  d.ShowError("e", "");  // takes the "ok"
  EXPECT_EQ(d.AskQuestion("q", ""), MessageBoxAnswer::No);
  // An empty string means that the queue has run out.
  EXPECT_EQ(d.PeekAnswer(), "");
  EXPECT_EQ(d.AskQuestion("q", ""), MessageBoxAnswer::No);  // none left: No
  std::fclose(sink);
}

}  // namespace
