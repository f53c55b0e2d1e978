// The window's "Read Messages Aloud" item on the offscreen platform, with the demo played in
// process: the item sits at the end of the File menu below the screenshot's, choosing it turns
// self-voicing on, and its check follows the V key both ways.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "app/application.h"
#include "app/engine_texts.h"
#include "app/entry.h"
#include "audio/sound_device.h"
#include "platform/headless/headless_audio.h"
#include "platform/input_source.h"
#include "platform/headless/headless_dialogs.h"
#include "platform/headless/virtual_clock.h"
#include "platform/qt/qt_texts.h"
#include "platform/qt/qt_window.h"
#include "speech/self_voicing.h"

namespace {

namespace fs = std::filesystem;

// The test's hand for the coming tick, before the window's events are handled.
struct Hand : InputSource {
  // Must be set before the engine polls, since calling an empty std::function throws. Poll passes
  // theApp->ticksRun as it stands at that moment.
  std::function<void(int64_t tick)> act;
  void Poll(WindowEvents&, Window&, int, int, uint32_t) override { act(theApp->ticksRun); }
};

// Looks only under the first top-level menu, by object name rather than by label, so the language
// of the texts does not matter. Gives null when the menu bar is empty, its first entry opens no
// menu, or the item is not there.
QAction* ReadAloudItem(QtWindow& window) {
  const QList<QAction*> top = window.menuBar()->actions();
  if (top.isEmpty() || !top[0]->menu()) return nullptr;
  return top[0]->menu()->findChild<QAction*>(QStringLiteral("self-voicing"));
}

// What the hand reads during the run, checked after it. Each flag starts as the opposite of what
// the test expects, so a step that is never reached fails the test instead of passing unnoticed.
struct Seen {
  bool exists = false, checkedBefore = true, lastInFile = false;
  bool onAfterItem = false, checkedAfterItem = false;
  bool onAfterV = true, checkedAfterV = true;
  bool onAfterSecondV = false, checkedAfterSecondV = false;
  QString text;
};

TEST(ReadAloudItem, TogglesSelfVoicingAndFollowsTheVKey) {
  // The process id keeps test processes running at the same time out of each other's saves.
  const fs::path saves = fs::temp_directory_path() / ("tpx_voice_menu_" + std::to_string(::getpid()));
  HOptions options;
  options.headless = true;
  options.step = 16;
  options.ticks = 14;
  options.gameDir = TPX_BINARY_DIR "/demo/game";
  options.saveDir = saves.string();

  std::string error;
  std::unique_ptr<Texts> texts = CreateQtTexts("ja", error);
  ASSERT_TRUE(texts) << error;
  UseEngineTexts(texts.get());
  QtWindow window;
  window.EnableScreenshotItem();
  HSelfVoicing::Sink sink;
  // Both functions look theApp up at each call, because the speech object is built before the
  // engine runs. Without an application there is no output and the volume is 0.
  sink.output = [] { return theApp ? theApp->sound.Output() : nullptr; };
  sink.volume = [] { return theApp ? VolumeLaw(100, theApp->sound.ClassLevel(0), 100) : 0; };
  HSelfVoicing speech(sink, 175);

  Seen seen;
  Hand hand;
  // Each change is read two ticks after it is made, so the engine can handle it in between: the
  // item chosen in tick 2 shows as on in tick 4, V pressed in tick 4 shows as off in tick 6, and V
  // pressed in tick 6 shows as on in tick 8. The item is looked up afresh each tick rather than
  // kept, as a rebuilt menu may replace it.
  hand.act = [&](int64_t tick) {
    QAction* item = ReadAloudItem(window);
    if (tick == 2) {
      seen.exists = item != nullptr;
      if (!item) return;
      seen.text = item->text();
      seen.checkedBefore = item->isChecked();
      seen.lastInFile = window.menuBar()->actions()[0]->menu()->actions().last() == item;
      item->trigger();
    }
    if (!item) return;
    if (tick == 4) {
      seen.onAfterItem = speech.IsOn();
      seen.checkedAfterItem = item->isChecked();
      QTest::keyClick(window.GameArea(), Qt::Key_V);
    }
    if (tick == 6) {
      seen.onAfterV = speech.IsOn();
      seen.checkedAfterV = item->isChecked();
      QTest::keyClick(window.GameArea(), Qt::Key_V);
    }
    if (tick == 8) {
      seen.onAfterSecondV = speech.IsOn();
      seen.checkedAfterSecondV = item->isChecked();
    }
  };

  std::deque<std::string> answers;
  HeadlessDialogs dialogs(answers);
  VirtualClock clock;
  HeadlessAudio audio;
  HPlatform platform;
  platform.dialogs = &dialogs;
  platform.clock = &clock;
  platform.virtualClock = &clock;
  platform.audio = &audio;
  platform.window = &window;
  platform.speech = &speech;
  platform.inputSource = &hand;
  platform.messageListeners.push_back(&speech);
  EXPECT_EQ(RunEngine(options, platform), 0);
  // The engine was given a raw pointer, so it is taken back before `texts` is destroyed at the end
  // of the test.
  UseEngineTexts(nullptr);
  fs::remove_all(saves);

  // Stops here if the item was missing, as the other values would then be mere defaults.
  ASSERT_TRUE(seen.exists) << "the File menu has the item";
  // In a Qt menu label the tab sets off the shortcut shown at the right.
  EXPECT_EQ(seen.text, QString::fromUtf8("メッセージを読み上げる\tV"));
  EXPECT_TRUE(seen.lastInFile);
  EXPECT_FALSE(seen.checkedBefore) << "off until the player turns it on";
  EXPECT_TRUE(seen.onAfterItem) << "the item turns self-voicing on";
  EXPECT_TRUE(seen.checkedAfterItem);
  EXPECT_FALSE(seen.onAfterV) << "the V key turns it off";
  EXPECT_FALSE(seen.checkedAfterV) << "and the check follows";
  EXPECT_TRUE(seen.onAfterSecondV);
  EXPECT_TRUE(seen.checkedAfterSecondV);
}

// A window built alone shows the game's menu only: no item until the engine shows its state.
TEST(ReadAloudItem, AbsentFromAWindowBuiltAlone) {
  QtWindow window;
  window.EnableScreenshotItem();
  MenuEntry entries[] = {{MenuEntry::Popup, -1, 0, 0, "File"}, {MenuEntry::Item, 0, 1, 0, "Exit"}};
  window.SetMenu(entries, 2);
  EXPECT_EQ(ReadAloudItem(window), nullptr);
  window.ShowSelfVoicing(true);
  window.SetMenu(entries, 2);
  // Looked up only after the second SetMenu, so the pointer belongs to the rebuilt menu.
  QAction* item = ReadAloudItem(window);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isCheckable());
  EXPECT_TRUE(item->isChecked()) << "the state shown survives a rebuilt menu";
  window.Close();
}

}  // namespace

// One-off allocations inside the system libraries the Qt platform plugins load.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  // Qt picks its platform plugin when QApplication is constructed, so this has to come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
