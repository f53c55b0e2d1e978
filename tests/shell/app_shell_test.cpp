// The application with the real Qt window and message boxes on the offscreen platform: the
// menu as the game drives it (item states, the autopilot through MenuMessSkip and
// SysAtSkipName), full screen and its check marks (menu items, Alt+Enter), the exit question
// (No keeps the game running with the input cleared, Yes closes), activation, and the
// single-instance server's kill request.
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/application.h"
#include "platform/headless/virtual_clock.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_single_instance.h"
#include "script/stop_request.h"
#include "platform/qt/qt_window.h"

namespace {

std::string gameDir;

// Compiles the test game once: it only yields, tick after tick.
bool BuildGame() {
  std::string pattern = std::string(TPX_BINARY_DIR) + "/tests/shell/game-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  gameDir = pattern;
  std::ofstream(gameDir + "/game.tps") << "title \"シェル\";\nfunction main() { while (true) { ThreadNext(); } }\n";
  const std::string cmd = std::string(TPX_BINARY_DIR) + "/tools/tpxtool/tpxtool script compile " + gameDir +
                          "/game.tps -o " + gameDir + "/game.bch";
  return std::system(cmd.c_str()) == 0;
}

// Clicks `button` of the message box that opens next, and remembers its text and caption.
struct BoxAnswer {
  QString text, caption;
  bool seen = false;
  void Arm(QMessageBox::StandardButton button) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [this, timer, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen = true;
      text = box->text();
      caption = box->windowTitle();
      timer->stop();
      timer->deleteLater();
      box->button(button)->click();
    });
    timer->start();
  }
};

struct AppShellTest : ::testing::Test {
  QtWindow window;
  QtDialogs dialogs;
  VirtualClock clock;
  HApplication* app = nullptr;

  AppShellTest() {
    dialogs.SetOwner(&window);
    app = new HApplication;
    app->options.gameDir = gameDir;
    app->options.step = 16;
    app->window = &window;
    app->dialogs = &dialogs;
    app->clock = &clock;
    EXPECT_TRUE(app->Init());
    window.Show();
    QApplication::processEvents();
  }
  ~AppShellTest() override {
    delete app;
    theApp = nullptr;
  }

  HSystem& System() { return app->system; }
  QAction* Item(int32_t id) { return window.ActionFor(id); }
  QWidget* Area() { return window.centralWidget(); }
  int32_t Slot16() { return System().GetSystemVariable(16); }
  // One pass of the main loop: pending events, posted messages, one tick.
  void Pass() {
    window.ProcessEvents();
    app->mainWindow.DispatchPosted();
    if (!app->quitLoop && app->running) System().Tick();
  }
  HValue Text(const char* s) {
    System().currentThread = 0;
    return System().NewText(s);
  }
};

TEST_F(AppShellTest, TheWindowIsBuiltWithTitleMenuAndAnEmptyAutopilotLabel) {
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("シェル"));
  EXPECT_TRUE(app->mainWindow.fullScreenAvailable);  // the offscreen screen is 800 x 600
  EXPECT_TRUE(Item(kCmdFullScreen)->isEnabled());
  EXPECT_TRUE(Item(kCmdWindowed)->isChecked());
  EXPECT_EQ(Item(kCmdAutopilot)->text(), QString());
  EXPECT_EQ(Slot16(), 0);
  EXPECT_EQ(Area()->size(), QSize(640, 480));
}

TEST_F(AppShellTest, SaveLoadMenuLikeChangesReachTheQtItems) {
  for (bool on : {false, true, false}) {
    app->EnableMenuCommand(kCmdLoad, on);
    app->EnableMenuCommand(kCmdSave, on);
    EXPECT_EQ(Item(kCmdLoad)->isEnabled(), on);
    EXPECT_EQ(Item(kCmdSave)->isEnabled(), on);
    EXPECT_EQ(app->IsMenuCommandEnabled(kCmdLoad), on);
  }
  app->EnableMenuCommand(kCmdReturnToTitle, true);  // a title snapshot was taken
  EXPECT_TRUE(Item(kCmdReturnToTitle)->isEnabled());
  app->AddCharacterMenuItem();
  ASSERT_NE(Item(kCmdCharacterSettings), nullptr);
  EXPECT_EQ(Item(kCmdCharacterSettings)->text(), QString::fromUtf8("キャラクタの設定(&C)..."));
  EXPECT_FALSE(Item(kCmdLoad)->isEnabled());  // the rebuilt bar keeps the states
}

TEST_F(AppShellTest, MenuMessSkipSetsWithZeroAndOneAndTogglesOtherwise) {
  HValue labels[2] = {Text("OFF"), Text("ON")};
  System().SysAtSkipName(labels);
  System().Release(labels[0]);
  System().Release(labels[1]);
  EXPECT_EQ(Item(kCmdAutopilot)->text(), "OFF");
  struct Case { HValue arg; int32_t autopilot; const char* label; } cases[] = {
      {HValue::Int(1), 1, "ON"},  {HValue::Int(1), 1, "ON"},   // on, whatever it was
      {HValue::Int(0), 0, "OFF"}, {HValue::Int(0), 0, "OFF"},  // off, whatever it was
      {HValue::Int(2), 1, "ON"},  {HValue::String(0), 0, "OFF"}, {HValue::False(), 1, "ON"},  // toggles
  };
  for (Case& c : cases) {
    const QString before = Item(kCmdAutopilot)->text();
    System().MenuMessSkip(&c.arg);
    EXPECT_EQ(Item(kCmdAutopilot)->text(), before) << "the posted toggle has not run yet";
    Pass();  // the posted command is handled after the tick, in the next pass
    EXPECT_EQ(app->mainWindow.autopilot, c.autopilot);
    EXPECT_EQ(Slot16(), c.autopilot);
    EXPECT_EQ(Item(kCmdAutopilot)->text(), c.label);
  }
  // The item itself toggles it too.
  Item(kCmdAutopilot)->trigger();
  EXPECT_EQ(Item(kCmdAutopilot)->text(), "OFF");
  EXPECT_EQ(Slot16(), 0);
}

TEST_F(AppShellTest, SysAtSkipNameWithAnIntegerFirstChangesOnlyTheOnLabel) {
  HValue first[2] = {Text("off 1"), Text("on 1")};
  System().SysAtSkipName(first);
  System().Release(first[0]);
  System().Release(first[1]);
  System().SetSystemVariable(16, 1);  // the autopilot is on (as a system save may restore it)
  HValue second[2] = {HValue::Int(5), Text("on 2")};
  System().SysAtSkipName(second);
  System().Release(second[1]);
  EXPECT_STREQ(app->mainWindow.autopilotOffText.Text(), "off 1");
  EXPECT_STREQ(app->mainWindow.autopilotOnText.Text(), "on 2");
  EXPECT_EQ(Item(kCmdAutopilot)->text(), "on 2");  // relabelled for slot 16's state
  EXPECT_EQ(app->mainWindow.autopilot, 1);
  // Slot 16 holding no integer counts as off.
  System().variables[System().gameVariableCount + 16] = HValue::True();
  HValue neither[2] = {HValue::False(), HValue::Float(1.0f)};
  System().SysAtSkipName(neither);
  EXPECT_EQ(Item(kCmdAutopilot)->text(), "off 1");
  EXPECT_EQ(app->mainWindow.autopilot, 0);
}

TEST_F(AppShellTest, FullScreenSwitchesMoveTheCheckMarks) {
  auto marks = [&] { return std::make_pair(Item(kCmdWindowed)->isChecked(), Item(kCmdFullScreen)->isChecked()); };
  Item(kCmdFullScreen)->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(app->fullScreen);
  EXPECT_TRUE(window.isFullScreen());
  EXPECT_EQ(marks(), std::make_pair(false, true));
  Item(kCmdFullScreen)->trigger();  // already there: nothing changes
  EXPECT_EQ(marks(), std::make_pair(false, true));
  QTest::keyClick(Area(), Qt::Key_Return, Qt::AltModifier);  // Alt+Enter: back
  EXPECT_FALSE(app->fullScreen);
  EXPECT_FALSE(window.isFullScreen());
  EXPECT_EQ(marks(), std::make_pair(true, false));
  QTest::keyClick(Area(), Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(marks(), std::make_pair(false, true));
  Item(kCmdWindowed)->trigger();
  EXPECT_EQ(marks(), std::make_pair(true, false));
  EXPECT_EQ(Area()->size(), QSize(640, 480));
  // Without full screen available, Alt+Enter does nothing.
  app->mainWindow.fullScreenAvailable = false;
  QTest::keyClick(Area(), Qt::Key_Return, Qt::AltModifier);
  EXPECT_FALSE(app->fullScreen);
}

TEST_F(AppShellTest, NoInTheExitBoxLeavesTheGameRunningWithTheInputCleared) {
  QTest::keyPress(Area(), Qt::Key_Space);
  QTest::mouseClick(Area(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  ASSERT_NE(app->input.held, 0u);
  BoxAnswer answer;
  answer.Arm(QMessageBox::No);
  window.close();  // the close box
  ASSERT_TRUE(answer.seen);
  EXPECT_EQ(answer.text, QString::fromUtf8("終了してもよろしいですか？"));
  EXPECT_EQ(answer.caption, QString::fromUtf8("シェル"));
  EXPECT_FALSE(app->quitLoop);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(app->input.held, 0u);
  EXPECT_EQ(app->input.PopEvent(), nullptr);
  Pass();
  EXPECT_FALSE(app->quitLoop);
  EXPECT_EQ(app->input.state, 0u);
}

TEST_F(AppShellTest, YesInTheExitBoxClosesAndRemembersThePresentation) {
  Item(kCmdFullScreen)->trigger();
  BoxAnswer answer;
  answer.Arm(QMessageBox::Yes);
  Item(kCmdExit)->trigger();  // posts the close request
  EXPECT_FALSE(answer.seen);
  app->mainWindow.DispatchPosted();
  EXPECT_TRUE(answer.seen);
  EXPECT_TRUE(app->quitLoop);
  EXPECT_TRUE(app->startFullScreen);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(app->mainWindow.postedCount, 0);  // the close posted by the box was discarded
}

TEST_F(AppShellTest, ExitDialogYesEndsTheThreadsTurnAndClosesAfterTheTick) {
  BoxAnswer answer;
  answer.Arm(QMessageBox::Yes);
  System().currentThread = 0;
  System().threads[0].yieldNow = false;
  System().ExitDialog(nullptr);
  EXPECT_TRUE(answer.seen);
  EXPECT_TRUE(System().threads[0].yieldNow);
  EXPECT_FALSE(app->quitLoop);  // the window closes when the posted close is handled
  app->mainWindow.DispatchPosted();
  EXPECT_TRUE(app->quitLoop);
  EXPECT_FALSE(app->startFullScreen);  // only a confirmed close box stores the presentation
}

TEST_F(AppShellTest, LosingActivationLeavesFullScreenAndStopsTheTicks) {
  Item(kCmdFullScreen)->trigger();
  QTest::keyPress(Area(), Qt::Key_Up);
  app->mainWindow.OnActivate(false);
  EXPECT_FALSE(app->fullScreen);
  EXPECT_FALSE(app->running);
  EXPECT_EQ(app->input.held, 0u);
  app->mainWindow.OnActivate(true);
  EXPECT_TRUE(app->running);
  EXPECT_FALSE(app->fullScreen);  // coming back does not return to full screen
}

TEST(SingleInstance, ASecondCopyIsRefusedAndTheKillRequestReachesTheFirst) {
  const std::string folder = gameDir + "/single " + std::to_string(getpid());
  std::filesystem::create_directories(folder);
  int kills = 0;
  QtSingleInstance first;
  first.StartThread();  // as at start-up: the listener's thread made before the claim
  ASSERT_TRUE(first.Claim(folder.c_str(), [&] { ++kills; }));
  {
    QtSingleInstance unclaimed;  // a thread started for a claim that never came ends with it
    unclaimed.StartThread();
  }
  QtSingleInstance second;
  EXPECT_FALSE(second.Claim(folder.c_str(), [] {}));  // asks the first to raise its window
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(kills, 0);  // a raise request is no kill request
  // The kill request is answered from the listener's own thread, even while this thread is busy.
  const std::string answer = QtSingleInstance::Request(InstanceLock::SocketPath(folder), "KILL\n", 2000);
  EXPECT_EQ(answer, "OK " + std::to_string(getpid()));
  EXPECT_TRUE(StopRequested());
  gStopRequested = false;
  for (int i = 0; i < 50 && kills == 0; ++i) {
    QApplication::processEvents();
    QTest::qWait(5);
  }
  EXPECT_EQ(kills, 1);
  EXPECT_TRUE(QtSingleInstance::SendKill((folder + "-nobody").c_str(), 0).empty());
}

}  // namespace

// One-off allocations inside the system libraries the Qt platform plugins load.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication qt(argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!BuildGame()) {
    std::fprintf(stderr, "cannot build the test game in %s\n", gameDir.c_str());
    return 1;
  }
  const int status = RUN_ALL_TESTS();
  if (std::system(("rm -rf '" + gameDir + "'").c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", gameDir.c_str());
  return status;
}
