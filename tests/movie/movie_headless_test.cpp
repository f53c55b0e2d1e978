// Movies in headless runs of the built tpx (`--headless --step 16`): every fixture format is
// decoded and the script goes on after it; a movie cut short and a text named like a movie
// are reported once on standard error and the game goes on; a missing one says nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>

#include "movie_fixtures.h"

namespace {

struct RunResult {
  int status = -1;
  std::string out, err;
  std::vector<int16_t> wave;  // the --audio-out samples, left and right interleaved
};

// A game that plays `name` and then says "after" in an information box and ends.
RunResult PlayHeadless(const std::string& name, const std::string& extra = "") {
  static int counter = 0;
  const std::string dir = std::string(TPX_BINARY_DIR) + "/tests/movie/headless-" + std::to_string(getpid()) + "-" +
                          std::to_string(counter++);
  std::filesystem::create_directories(dir);
  for (const char* f : {"op.wmv", "op.mpg", "op.mp4", "cut.wmv", "notes.wmv"})
    std::filesystem::copy_file(MovieFixtures::Get().Path(f), dir + "/" + f);
  std::ofstream(dir + "/game.tps") << "function main() {\n  MoviePlay(\"" << name
                                   << "\", 0, 0);\n  Debmess(\"after\", 1);\n  ThreadExit(false);\n}\n";
  const std::string tools = std::string(TPX_BINARY_DIR) + "/tools/tpxtool/tpxtool";
  RunResult r;
  if (std::system((tools + " script compile " + dir + "/game.tps -o " + dir + "/game.bch").c_str()) != 0) return r;
  const std::string cmd = "timeout 120 " + std::string(TPX_BINARY_DIR) + "/src/app/tpx --headless --step 16 --ticks 20 " +
                          "--audio-out " + dir + "/out.wav " + extra + " " + dir + " > " + dir + "/out.txt 2> " + dir + "/err.txt";
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  auto slurp = [](const std::string& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  r.out = slurp(dir + "/out.txt");
  r.err = slurp(dir + "/err.txt");
  const std::string wave = slurp(dir + "/out.wav");
  if (wave.size() > 44) {
    r.wave.resize((wave.size() - 44) / 2);
    std::memcpy(r.wave.data(), wave.data() + 44, r.wave.size() * 2);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return r;
}

TEST(MovieHeadless, EveryFormatPlaysAndTheScriptGoesOn) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  for (const char* name : {"op.wmv", "op.mpg", "op.mp4"}) {
    const RunResult r = PlayHeadless(name);
    EXPECT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(r.out, "[info] after\\n1\n") << name;
    EXPECT_EQ(r.err, "") << name;
  }
}

// The loudest sample of the left channel between two times (milliseconds of output).
int Peak(const std::vector<int16_t>& wave, int fromMs, int toMs) {
  int peak = 0;
  for (size_t i = size_t(fromMs) * 441 / 10 * 2; i < size_t(toMs) * 441 / 10 * 2 && i < wave.size(); i += 2)
    peak = std::max(peak, std::abs(int(wave[i])));
  return peak;
}

TEST(MovieHeadless, AMoviesSoundIsHeardThroughTheSoundOutputWhileItPlays) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  const RunResult r = PlayHeadless("op.wmv");
  ASSERT_EQ(r.status, 0) << r.err;
  // Tick 1 (the first tick's step is 0), the movie's two seconds in steps of 16 ms, tick 2:
  // the output holds all of them.
  const size_t frames = r.wave.size() / 2;
  EXPECT_GE(frames, size_t(2000 + 16) * 441 / 10);
  EXPECT_LE(frames, size_t(2000 + 16 + 64) * 441 / 10);
  // The tone of the movie (a sine of an eighth of full scale) from its start to its end.
  EXPECT_GT(Peak(r.wave, 0, 100), 2000);
  EXPECT_GT(Peak(r.wave, 100, 1900), 2000);
  // A movie skipped at once is silent.
  const RunResult skipped = PlayHeadless("none.wmv");
  EXPECT_LT(Peak(skipped.wave, 0, 1000), 100);
}

TEST(MovieHeadless, UnplayableFilesAreReportedOnceAndMissingOnesSayNothing) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  struct Case {
    const char* name;
    const char* said;
  } cases[] = {{"cut.wmv", "cut short"}, {"notes.wmv", "cannot be played"}, {"none.wmv", nullptr}};
  for (const Case& c : cases) {
    const RunResult r = PlayHeadless(c.name);
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_EQ(r.out, "[info] after\\n1\n") << c.name;
    if (!c.said) {
      EXPECT_EQ(r.err, "") << c.name;
      continue;
    }
    EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

// While a movie plays the settings items are grayed, and a replayed `command` of one is a
// player's choice: it does nothing. Had the display settings opened, the answer meant for
// them (a control the dialog does not have) would end the run with status 2.
TEST(MovieHeadless, AGrayedItemChosenDuringAMovieDoesNothing) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  const std::string input = std::string(TPX_BINARY_DIR) + "/tests/movie/grayed-" + std::to_string(getpid()) + ".txt";
  std::ofstream(input) << "2 command 40010\n2 command 40011\n2 command 40012\n";
  const RunResult r = PlayHeadless("op.wmv", "--input " + input + " --answer set:99999=1");
  std::filesystem::remove(input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[info] after\\n1\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
