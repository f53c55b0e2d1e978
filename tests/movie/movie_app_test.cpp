// Movies played by scripts in the application with the real Qt window (offscreen platform),
// the real movie view and the FFmpeg player on virtual time: no tick while a movie plays, the
// script going on at the next tick, the six menu items grayed and given back, the skip inputs
// of each flag, activation that does not resume the ticks, and names that are missing, lead
// out of the game folder or are not movies.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/application.h"
#include "app/input.h"
#include "movie_fixtures.h"
#include "platform/headless/virtual_clock.h"
#include "platform/movie_player.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_movie_view.h"
#include "platform/qt/qt_window.h"

namespace {

// A game folder holding the fixtures and a script that sets flag 1, plays `name` with
// `flags`, sets flag 2 and then only yields.
std::string MakeGame(const std::string& name, int flags) {
  static int counter = 0;
  const std::string dir = std::string(TPX_BINARY_DIR) + "/tests/movie/game-" + std::to_string(getpid()) + "-" +
                          std::to_string(counter++);
  std::filesystem::create_directories(dir);
  for (const char* f : {"op.wmv", "short.wmv", "notes.wmv"})
    std::filesystem::copy_file(MovieFixtures::Get().Path(f), dir + "/" + f,
                               std::filesystem::copy_options::overwrite_existing);
  std::ofstream(dir + "/game.tps") << "title \"映画\";\nfunction main() {\n  FlagSet(1, true);\n  MoviePlay(\"" << name
                                   << "\", " << flags << ", 0);\n  FlagSet(2, true);\n"
                                   << "  while (true) { ThreadNext(); }\n}\n";
  const std::string cmd = std::string(TPX_BINARY_DIR) + "/tools/tpxtool/tpxtool script compile " + dir +
                          "/game.tps -o " + dir + "/game.bch";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return dir;
}

struct MovieApp {
  QtWindow window;
  QtDialogs dialogs;
  VirtualClock clock;
  QtMovieView* view = nullptr;
  std::unique_ptr<MoviePlayer> player;
  HApplication* app = nullptr;
  std::string dir;

  MovieApp(const std::string& name, int flags) : dir(MakeGame(name, flags)) {
    dialogs.SetOwner(&window);
    view = new QtMovieView(window.GameArea());
    player = CreateMoviePlayer(view);
    app = new HApplication;
    app->options.gameDir = dir;
    app->options.step = 16;
    app->window = &window;
    app->dialogs = &dialogs;
    app->clock = &clock;
    app->movie.player = player.get();
    EXPECT_TRUE(app->Init());
    app->movie.virtualTime = true;  // step by step, as in a headless run
    window.Show();
    QApplication::processEvents();
  }
  ~MovieApp() {
    delete app;
    theApp = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  HSystem& System() { return app->system; }
  bool Flag(int n) { return System().GetFlag(n); }
  // One pass of the main loop, as Run makes it.
  void Pass() {
    window.ProcessEvents();
    app->mainWindow.DispatchPosted();
    if (app->running) {
      System().Tick();
      app->movie.StartRequested();
    } else if (app->moviePlaying) {
      app->StepMovie();
    }
  }
  // Passes until the movie started by the first tick plays.
  void StartIt() {
    Pass();
    ASSERT_TRUE(Flag(1));
    ASSERT_TRUE(app->moviePlaying);
  }
  // Passes while the movie plays; how many it took.
  int PlayOut(int limit = 1000) {
    int passes = 0;
    while (app->moviePlaying && passes < limit) {
      Pass();
      ++passes;
    }
    return passes;
  }
};

constexpr int32_t kSixItems[6] = {40006, 40005, 40003, 40010, 40011, 40012};

TEST(MovieApp, NoTickRunsWhileItPlaysAndTheScriptGoesOnAtTheNextTick) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  MovieApp m("op.wmv", 0);
  for (int32_t id : kSixItems) m.app->EnableMenuCommand(id, true);
  m.app->EnableMenuCommand(40003, false);  // no title snapshot yet
  m.StartIt();
  EXPECT_FALSE(m.app->running);
  EXPECT_TRUE(m.view->isVisible());
  for (int32_t id : kSixItems) EXPECT_FALSE(m.window.ActionFor(id)->isEnabled()) << id;
  const int32_t timer = m.System().threads[0].waitValue;
  const int passes = m.PlayOut();
  // Two seconds in steps of 16 ms.
  EXPECT_GE(passes, 2000 / 16 - 4);
  EXPECT_LE(passes, 2120 / 16);
  EXPECT_EQ(m.System().threads[0].waitValue, timer);
  EXPECT_FALSE(m.Flag(2)) << "the script waits for the next tick";
  EXPECT_TRUE(m.app->running);
  EXPECT_FALSE(m.view->isVisible());
  EXPECT_GT(m.player->FramesShown(), 45);
  for (int32_t id : kSixItems) EXPECT_EQ(m.window.ActionFor(id)->isEnabled(), id != 40003) << id;
  m.Pass();
  EXPECT_TRUE(m.Flag(2));
}

TEST(MovieApp, APaintedViewShowsTheMoviesPicturesOverTheGameArea) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  MovieApp m("op.wmv", 0);
  m.StartIt();
  for (int i = 0; i < 20; ++i) m.Pass();
  QApplication::processEvents();
  EXPECT_EQ(m.view->geometry(), m.window.GameArea()->rect());
  const QImage frame = m.view->LastFrame();
  EXPECT_EQ(frame.size(), QSize(640, 480));  // the game's client size
  EXPECT_GT(m.view->PaintedFrames(), 0);
}

struct SkipCase {
  int flags;
  const char* input;
  bool ends;
};

// Presses one input through the window's own road (as a real or replayed event would).
void Press(HApplication& app, const std::string& input) {
  HMainWindow& w = app.mainWindow;
  if (input == "left") w.OnButton(4, true, 10, 10), w.OnButton(4, false, 10, 10);
  else if (input == "right") w.OnButton(5, true, 10, 10), w.OnButton(5, false, 10, 10);
  else if (input == "enter") w.OnKeyDown(kVkReturn, 1), w.OnKeyUp(kVkReturn);
  else if (input == "escape") w.OnKeyDown(kVkEscape, 1), w.OnKeyUp(kVkEscape);
  else if (input == "ctrl") w.OnKeyDown(kVkControl, 1), w.OnKeyUp(kVkControl);
  else if (input == "a") w.OnKeyDown('A', 1), w.OnKeyUp('A');
}

TEST(MovieApp, EachSkipFlagEndsTheMovieWithItsOwnInputsOnly) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  const SkipCase cases[] = {
      {0, "left", false},  {0, "enter", false},  {0, "ctrl", false}, {1, "left", true},    {1, "enter", true},
      {1, "right", false}, {1, "escape", false}, {2, "right", true}, {2, "escape", true}, {2, "left", false},
      {4, "ctrl", true},   {4, "left", false},   {7, "escape", true}, {1, "a", false},
  };
  for (const SkipCase& c : cases) {
    MovieApp m("op.wmv", c.flags);
    m.StartIt();
    for (int i = 0; i < 5; ++i) m.Pass();
    Press(*m.app, c.input);
    EXPECT_EQ(!m.app->moviePlaying, c.ends) << "flags " << c.flags << ", " << c.input;
    if (c.ends) {
      EXPECT_TRUE(m.app->running);
      m.Pass();
      EXPECT_TRUE(m.Flag(2));
    }
  }
}

TEST(MovieApp, WithCtrlHeldAtTheStartTheFirstPressOfAnythingEndsIt) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  MovieApp m("op.wmv", 4);
  m.app->mainWindow.OnKeyDown(kVkControl, 1);  // held from before the movie
  m.StartIt();
  m.Pass();
  EXPECT_TRUE(m.app->moviePlaying);
  m.app->mainWindow.OnKeyDown('A', 1);
  EXPECT_FALSE(m.app->moviePlaying);
}

TEST(MovieApp, ReturnToTitleKeepsItsStateAndActivationDoesNotResumeTheTicks) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  for (bool enabled : {false, true}) {
    MovieApp m("short.wmv", 0);
    m.app->EnableMenuCommand(40003, enabled);
    m.StartIt();
    m.app->mainWindow.OnActivate(false);
    m.Pass();
    m.app->mainWindow.OnActivate(true);
    EXPECT_FALSE(m.app->running) << "the movie still plays";
    m.Pass();
    EXPECT_FALSE(m.Flag(2));
    m.PlayOut();
    EXPECT_TRUE(m.app->running);
    EXPECT_EQ(m.window.ActionFor(40003)->isEnabled(), enabled);
  }
}

TEST(MovieApp, MissingOutsideAndUnplayableNamesYieldOneFrameAndGoOn) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  // A movie beside the game folder, reachable only by leaving it.
  std::filesystem::copy_file(MovieFixtures::Get().Path("short.wmv"), std::string(TPX_BINARY_DIR) + "/tests/movie/outside.wmv",
                             std::filesystem::copy_options::overwrite_existing);
  struct Case {
    const char* name;
    bool reported;
  } cases[] = {{"none.wmv", false}, {"../outside.wmv", false}, {"notes.wmv", true}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    MovieApp m(c.name, 1);
    m.Pass();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(m.Flag(1)) << c.name;
    EXPECT_FALSE(m.app->moviePlaying) << c.name;
    EXPECT_TRUE(m.app->running);
    EXPECT_FALSE(m.Flag(2));
    m.Pass();
    EXPECT_TRUE(m.Flag(2)) << c.name;
    EXPECT_EQ(err.find("notes.wmv") != std::string::npos, c.reported) << err;
  }
}

TEST(MovieApp, NamesAreMatchedIgnoringCaseLikeEveryGameFile) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  MovieApp m("OP.WMV", 0);
  m.StartIt();
}

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication qt(argc, argv);
  return RUN_ALL_TESTS();
}
