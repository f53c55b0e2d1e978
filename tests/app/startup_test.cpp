// Start-up: the script image is found, read and linked, and its failures reach the entry
// point, which shows the message and exits with 1.
#include <gtest/gtest.h>

#include "app/application.h"
#include "game_folder.h"

namespace {

using Lines = std::vector<std::string>;

// Builds the smallest script that proves it ran: it shows the label with 0 through Debmess, then
// ends with ThreadExit(false). The label in the output thus tells which image was loaded.
ImageBuilder Saying(const std::string& label) {
  ImageBuilder b;
  b.Enter(0, 0).PushString(label).PushInt(0).Debmess().Op(kOpPushFalse).Sys("ThreadExit", 1);
  return b;
}

TEST(Startup, LinkAndSearchFailuresGiveTheirMessages) {
  struct Case {
    const char* name;
    std::string importName;
    int8_t argc;
    std::string want;
  };
  const Case cases[] = {
      {"unknown import", "NoSuch", 0, "[error] インポートラベル'NoSuch'のリンクに失敗しました"},
      {"argument count", "Rand", 1, "[error] インポートラベル'Rand'の引数の数が違います"},
      {"letter case", "rand", 0, "[error] インポートラベル'rand'のリンクに失敗しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // If linking wrongly let the script run, "never" would appear as a further line and the exact
    // comparison of lines would fail.
    ImageBuilder b = Saying("never");
    b.imports.push_back({c.importName, c.argc});
    GameFolder game;
    game.Write("game.bch", b);
    RunResult r = RunTpx("--headless " + Quoted(game.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.lines, Lines{c.want});
  }
  GameFolder empty;
  empty.Write("readme.txt", std::vector<uint8_t>{'h', 'i'});
  // A file called just "bch" has no extension, so it must not count as an image.
  empty.Write("bch", std::vector<uint8_t>{'h', 'i'});
  RunResult r = RunTpx("--headless " + Quoted(empty.path()));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, Lines{"[error] スクリプトファイルが見つかりません"});
}

TEST(Startup, TheFirstImageInSortedOrderIsTaken) {
  GameFolder game;
  // Written before a.BCH, so taking files in order of creation would give the wrong label.
  game.Write("b.bch", Saying("b"));
  game.Write("a.BCH", Saying("a.BCH"));  // any case
  game.Write("c.bch", Saying("c"));
  RunResult r = RunTpx("--headless --step 16 " + Quoted(game.path()));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, Lines{"[info] a.BCH\\n0"});
}

TEST(Startup, InitLoadsTheImageOfTheGameFolder) {
  GameFolder game;
  ImageBuilder b = Saying("x");
  // Screen 2 is the setting that must give the 800 x 600 client size checked below.
  b.screen = 2;
  b.title = "title";
  game.Write("game.bch", b);
  auto app = std::make_unique<HApplication>();
  app->options.gameDir = game.path().string();
  EXPECT_TRUE(app->Init());
  EXPECT_EQ(app->clientWidth, 800);
  EXPECT_EQ(app->clientHeight, 600);
  EXPECT_STREQ(app->gameTitle.Text(), "title");
  EXPECT_EQ(app->system.threads[0].state, HThread::Running);
  app.reset();
  // Cleared by hand, so that the global cannot outlive the application destroyed just above.
  theApp = nullptr;
}

}  // namespace
