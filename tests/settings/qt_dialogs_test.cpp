// The real settings and character dialogs on the offscreen platform, driven through the
// application as a player drives them: opened from the menu items, their controls found by
// their ids (objectName), trackbars dragged, radio buttons and buttons clicked, closed with
// OK, Cancel or their mnemonics. The game behind shows the message window colour while the
// opacity trackbar moves.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "app/application.h"
#include "platform/headless/virtual_clock.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_settings_dialogs.h"
#include "platform/qt/qt_window.h"
#include "script/stop_request.h"

namespace {

// Runs the settings and character dialogs against a real application and a small compiled script
// game, and checks controls, slots, character records and the drawn picture. main builds the game
// once into the folder named here, and each test's fixture then loads it afresh, so no test sees
// another's settings. A test hands Open a set of steps, which run inside the dialog's modal loop
// and must close it; what the dialog left behind is checked after Open returns.
std::string gameDir;

// The test game: the defaults of a first run, three characters (A 73 and B 73 in red, C 42 in
// white), and a message window (a tile of colour -1) across the top of an opaque black
// background.
bool BuildGame() {
  // mkdtemp overwrites the six X characters in place, so the path has to be a writable string. The
  // parent folder must already exist, otherwise it returns null and gameDir stays empty.
  std::string pattern = std::string(TPX_BINARY_DIR) + "/tests/settings/qt-game-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  // Set before the compiler runs, so that main can name the folder when the build fails.
  gameDir = pattern;
  // The stream is a temporary, destroyed at the end of this statement; that flushes and closes the
  // script before the compiler below reads it.
  std::ofstream(gameDir + "/game.tps") << R"(title "設定";
function main() {
  ColorSet(10, 200, 40, 40, 255);
  ConfigDisplay(5, 5, 1, 3, 0, 30, 60, 90, 160);
  ConfigSound(55, 60, 70, 80, 90);
  ConfigEtc(0, 1, 1);
  ChrAdd("ひかり", 10, 73, "voice/hikari");
  ChrAdd("そら", 10, 73, "voice/sora");
  ChrAdd("うみ", 2, 42, "voice/umi");
  ConfigSet();
  PrimSetTile(1, 1, 0, 0, 640, 480);
  PrimGroupIn(1, 0);
  PrimSetTile(2, -1, 0, 0, 640, 120);
  PrimGroupIn(2, 0);
  while (true) { ThreadNext(); }
}
)";
  const std::string cmd = std::string(TPX_BINARY_DIR) + "/tools/tpxtool/tpxtool script compile " + gameDir +
                          "/game.tps -o " + gameDir + "/game.bch";
  return std::system(cmd.c_str()) == 0;
}

// Owns a window, the dialogs and a virtual clock, with an application wired to them by pointer.
// The application is deleted in the destructor's body, before the members it points to are
// destroyed.
struct DialogTest : ::testing::Test {
  QtWindow window;
  QtDialogs dialogs;
  VirtualClock clock;
  HApplication* app = nullptr;
  int volumesApplied = 0;
  int fontsApplied = 0;
  std::string sample;
  int sampleVolume = -1;

  // Checks here are EXPECT, since a gtest ASSERT returns from the function and cannot be used in a
  // constructor.
  DialogTest() {
    dialogs.SetOwner(&window);
    app = new HApplication;
    app->options.gameDir = gameDir;
    app->options.step = 16;
    app->window = &window;
    app->dialogs = &dialogs;
    app->clock = &clock;
    // The three hooks record calls instead of touching sound or fonts, so a test can tell what a
    // dialog applied, how often and with which values.
    app->settingsHooks.refreshVolumes = [this] { ++volumesApplied; };
    app->settingsHooks.applyFonts = [this] { ++fontsApplied; };
    app->settingsHooks.playSample = [this](const char* s, int32_t v) { sample = s, sampleVolume = v; };
    EXPECT_TRUE(app->Init());
    window.Show();
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) app->system.Tick();  // the script's start-up, one frame drawn
  }
  ~DialogTest() override {
    delete app;
    theApp = nullptr;
  }

  // Reads a configuration slot as the script would. ConfigDisplay's nine values lie in slots 0 to
  // 8, ConfigSound's five in 9 to 13, and the pointer and skip settings in 14 and 15.
  int32_t Slot(int k) { return app->system.GetSystemVariable(k); }
  HCharacterTable& Chr() { return app->characters; }

  // Opens the dialog of menu item `command` and runs `steps` while it is open; `steps` closes
  // it. Returns false when no dialog came.
  bool Open(int32_t command, const std::function<void(QDialog&)>& steps) {
    bool seen = false;
    // Triggering the menu item does not return until the dialog closes, so the steps are queued
    // beforehand and fire from the dialog's own event loop.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      seen = true;
      steps(*d);
      if (d->isVisible()) d->reject();  // a failed step must not leave the test hanging
    });
    QAction* item = window.ActionFor(command);
    if (!item) return false;
    item->trigger();
    // Stays false when no modal dialog was up as the timer fired. Callers assert on it, because
    // the checks inside the steps would otherwise be skipped without a failure.
    return seen;
  }

  template <class W>
  static W* Control(QDialog& d, int id) {
    // Gives null when no child has this id or when it is of another widget class, so the type
    // asked for must match the control.
    return d.findChild<W*>(QString::number(id));
  }
  // Holding the slider down around setValue makes Qt send the pressed, moved, value changed and
  // released signals of a mouse drag. The value moves in one jump, so a drag counts as a single
  // change.
  static void Drag(QSlider* s, int to) {
    s->setSliderDown(true);
    s->setValue(to);
    s->setSliderDown(false);
  }
  static void Click(QDialog& d, int id) { QTest::mouseClick(Control<QAbstractButton>(d, id), Qt::LeftButton); }
  static QString Label(QDialog& d, int id) { return Control<QLabel>(d, id)->text(); }
  // Renders the widget and takes its centre pixel. The mask drops alpha, so the result compares
  // directly with a 0xRRGGBB number.
  static QRgb SwatchPixel(QDialog& d, int id) {
    QWidget* w = d.findChild<QWidget*>(QString::number(id));
    return w->grab().toImage().pixel(w->width() / 2, w->height() / 2) & 0xFFFFFF;
  }
  // The game window's picture at a point of the message window, and below it.
  QRgb Shown(int x, int y) const { return window.Picture().pixel(x, y) & 0xFFFFFF; }
};

TEST_F(DialogTest, DisplayDialogShowsTheFirstRunDefaultsCentredOverTheGame) {
  ASSERT_TRUE(Open(kCmdDisplaySettings, [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("表示の設定"));
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(d.parentWidget(), &window);
    const QPoint area = window.centralWidget()->mapToGlobal(QPoint(0, 0));
    // The frame, title bar included, is centred in the 640 by 480 game area rather than on the
    // screen; the division rounds down as the dialog's placement must.
    EXPECT_EQ(d.frameGeometry().left(), area.x() + (640 - d.frameGeometry().width()) / 2);
    EXPECT_EQ(d.frameGeometry().top(), area.y() + (480 - d.frameGeometry().height()) / 2);
    // A speed is shown reversed, as 10 minus the slot. The game's default of 5 gives 5 either way,
    // so the test with changed defaults below is the one that tells the directions apart.
    EXPECT_EQ(Control<QSlider>(d, 1022)->value(), 5);
    EXPECT_EQ(Control<QSlider>(d, 1022)->maximum(), 10);
    EXPECT_EQ(Control<QSlider>(d, 1022)->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(Control<QSlider>(d, 1026)->tickPosition(), QSlider::NoTicks);
    EXPECT_EQ(Control<QSlider>(d, 1025)->value(), 5);
    EXPECT_TRUE(Control<QRadioButton>(d, 1032)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(d, 1034)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(d, 1023)->isChecked());
    EXPECT_EQ(Control<QRadioButton>(d, 1040)->text(), QString::fromUtf8("Hシーンだけ"));
    EXPECT_EQ(Control<QSlider>(d, 1029)->value(), 160);
    EXPECT_EQ(Label(d, 1036), "030");
    EXPECT_EQ(Label(d, 1039), "160");
    // The text colour 30, 60, 90 in hexadecimal. The opacity swatch on the next line is a grey
    // with the opacity in all three channels: 160 is 0xA0.
    EXPECT_EQ(SwatchPixel(d, 1042), 0x1E3C5Au);
    EXPECT_EQ(SwatchPixel(d, 1043), 0xA0A0A0u);
    EXPECT_EQ(Control<QPushButton>(d, 1)->text(), QString::fromUtf8("OK(&O)"));
    EXPECT_TRUE(Control<QPushButton>(d, 1)->isDefault());
    // The Japanese face stands in for the dialog font.
    EXPECT_TRUE(QFontInfo(d.font()).family().startsWith("IPA")) << QFontInfo(d.font()).family().toStdString();
    // Tab order: the resource's order, from OK on.
    QWidget* w = Control<QWidget>(d, 1);
    QStringList order;
    // Starts at OK and records six ids. The inner loop passes over widgets that take no focus or
    // have no id, which are not part of the expected order.
    for (int i = 0; i < 6; ++i, w = w->nextInFocusChain()) {
      while (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty()) w = w->nextInFocusChain();
      order << w->objectName();
    }
    EXPECT_EQ(order.join(","), "1,2,1030,1022,1025,1032");
    Click(d, 2);
  }));
}

TEST_F(DialogTest, OpacityRepaintsSwatchAndMessageWindowAtOnceAndCancelRestoresBoth) {
  // The message window tile covers the top 120 rows, so this point lies inside it and the one at
  // row 300 below it, where the opacity must change nothing.
  const QRgb before = Shown(10, 10);
  const QRgb outside = Shown(10, 300);
  QRgb during = 0;
  ASSERT_TRUE(Open(kCmdDisplaySettings, [&](QDialog& d) {
    Drag(Control<QSlider>(d, 1029), 128);
    EXPECT_EQ(SwatchPixel(d, 1043), 0x808080u);
    EXPECT_EQ(Label(d, 1039), "128");
    EXPECT_EQ(Slot(8), 128);
    // Read straight after the drag with no Tick by the test in between, so a changed pixel comes
    // from the dialog's own repaint.
    during = Shown(10, 10);
    Click(d, 2);
  }));
  EXPECT_NE(during, before) << "the game behind the dialog shows the new opacity at once";
  EXPECT_EQ(Shown(10, 300), outside);
  EXPECT_EQ(Slot(8), 160);
  ASSERT_TRUE(Open(kCmdDisplaySettings, [&](QDialog& d) {
    EXPECT_EQ(SwatchPixel(d, 1043), 0xA0A0A0u) << "the swatch is back at the old opacity";
    EXPECT_EQ(Control<QSlider>(d, 1029)->value(), 160);
    Click(d, 2);
  }));
  app->system.Tick();
  EXPECT_EQ(Shown(10, 10), before) << "the old colour on the next frame";
  // What the preview showed is exactly the frame the game draws with that opacity.
  app->system.SetSystemVariable(8, 128);
  // Compares the preview with a normally drawn frame: slot 8 is set to the same 128 without a
  // dialog, and the pixel must match exactly.
  app->system.Tick();
  EXPECT_EQ(Shown(10, 10), during);
}

TEST_F(DialogTest, DefaultsAreThisRunsAndAnOutOfRangeDefaultIsZero) {
  // The arguments follow the order in the script: two speeds, three choices, red, green, blue,
  // opacity. The call replaces the defaults only; slot 0 still reads 5 while the dialog is open.
  HValue args[9] = {HValue::Int(11), HValue::Int(2), HValue::Int(0), HValue::Int(1), HValue::Int(1),
                    HValue::Int(1),  HValue::Int(2), HValue::Int(3), HValue::Int(4)};
  app->system.ConfigDisplay(args);  // message speed 11: its default is 0
  ASSERT_TRUE(Open(kCmdDisplaySettings, [&](QDialog& d) {
    Click(d, 1030);
    EXPECT_EQ(Control<QSlider>(d, 1022)->value(), 10) << "10 - the default 0";
    // The default 2 reversed: 10 - 2 = 8. OK turns it back, so slot 1 ends as 2.
    EXPECT_EQ(Control<QSlider>(d, 1025)->value(), 8);
    EXPECT_TRUE(Control<QRadioButton>(d, 1033)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(d, 1041)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(d, 1024)->isChecked());
    EXPECT_EQ(Slot(4), 1) << "the font is previewed";
    EXPECT_EQ(Slot(0), 5) << "the speeds change only with OK";
    EXPECT_EQ(Label(d, 1038), "003");
    EXPECT_EQ(SwatchPixel(d, 1042), 0x010203u);
    QApplication::setActiveWindow(&d);  // the offscreen platform activates no window by itself
    ASSERT_TRUE(d.isActiveWindow());
    QTest::keyClick(&d, Qt::Key_O, Qt::AltModifier);  // OK(&O): the button shows a press first
    // The shortcut animates the button and the click follows a moment later, so the dialog is
    // still open when keyClick returns. Without the wait, Open would reject it and the new values
    // would be lost.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 2000));
  }));
  EXPECT_EQ((std::vector<int32_t>{Slot(0), Slot(1), Slot(2), Slot(3), Slot(4), Slot(5), Slot(8)}),
            (std::vector<int32_t>{0, 2, 0, 1, 1, 1, 4}));
  EXPECT_GE(fontsApplied, 1);
}

TEST_F(DialogTest, AVolumeOf55ShowsFiveStaysUntouchedAndBecomesTensAfterADrag) {
  ASSERT_TRUE(Open(kCmdSoundSettings, [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("サウンドの設定"));
    // The trackbar holds tens, rounded down: 55 / 10 = 5. Closing with OK without a drag must not
    // write 50 back.
    EXPECT_EQ(Control<QSlider>(d, 1022)->value(), 5);
    QSlider* hidden = Control<QSlider>(d, 1029);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->isVisible()) << "the adult-scene volume is kept but never shown";
    EXPECT_EQ(hidden->value(), 9);
    QTest::keyClick(&d, Qt::Key_Return);  // the default button
  }));
  EXPECT_EQ(Slot(9), 55);
  // Clears what the first dialog may have counted, so that the drag below accounts for exactly one
  // call.
  volumesApplied = 0;
  ASSERT_TRUE(Open(kCmdSoundSettings, [&](QDialog& d) {
    Drag(Control<QSlider>(d, 1027), 2);
    EXPECT_EQ(volumesApplied, 1) << "heard while dragging";
    EXPECT_EQ(Slot(11), 20);
    Click(d, 1);
  }));
  // Only the third-slot trackbar (1027) was moved, yet 55 became 50: one drag stores every
  // trackbar as its position times ten. The other volumes were whole tens already and look
  // unchanged.
  EXPECT_EQ((std::vector<int32_t>{Slot(9), Slot(10), Slot(11), Slot(12), Slot(13)}),
            (std::vector<int32_t>{50, 60, 20, 80, 90}));
  ASSERT_TRUE(Open(kCmdSoundSettings, [&](QDialog& d) {
    Drag(Control<QSlider>(d, 1022), 10);
    Click(d, 2);
  }));
  EXPECT_EQ(Slot(9), 50) << "Cancel puts the old volumes back";
}

TEST_F(DialogTest, OtherSettingsDefaultsThenCancelChangesNothing) {
  // Both slots are set opposite to the script's defaults of 0 and 1, so the defaults button has to
  // move both radio groups and Escape has something to preserve.
  app->system.SetSystemVariable(14, 1);
  app->system.SetSystemVariable(15, 0);
  ASSERT_TRUE(Open(kCmdOtherSettings, [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("その他の設定"));
    EXPECT_TRUE(Control<QRadioButton>(d, 1024)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(d, 1032)->isChecked());
    Click(d, 1030);
    EXPECT_TRUE(Control<QRadioButton>(d, 1023)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(d, 1033)->isChecked());
    QTest::keyClick(&d, Qt::Key_Escape);
  }));
  EXPECT_EQ(Slot(14), 1);
  EXPECT_EQ(Slot(15), 0);
  ASSERT_TRUE(Open(kCmdOtherSettings, [&](QDialog& d) {
    Click(d, 1023);
    Click(d, 1);
  }));
  EXPECT_EQ(Slot(14), 0);
}

TEST_F(DialogTest, ADefaultVolumeOf73ShowsFourteenAndStoresSeventyOnlyForTheCharacterShown) {
  ASSERT_TRUE(window.ActionFor(kCmdCharacterSettings));
  ASSERT_TRUE(Open(kCmdCharacterSettings, [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("キャラクタの設定"));
    auto* list = Control<QComboBox>(d, 1044);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QString::fromUtf8("ひかり"));
    EXPECT_EQ(list->currentIndex(), 0);
    // Character volumes go in steps of five, rounded down: 73 / 5 = 14, and 14 * 5 = 70 is what
    // the sample plays at. Unlike in the sound dialog, OK stores the rounded value even without a
    // drag.
    EXPECT_EQ(Control<QSlider>(d, 1022)->value(), 14);
    EXPECT_EQ(Control<QSlider>(d, 1022)->maximum(), 20);
    EXPECT_EQ(SwatchPixel(d, 1042), 0xC82828u);
    Click(d, 1045);
    EXPECT_EQ(sample, "voice/hikari");
    EXPECT_EQ(sampleVolume, 70);
    Click(d, 1);
  }));
  EXPECT_EQ(Chr().characterSettings[0].volume, 70);
  EXPECT_EQ(Chr().characterSettings[1].volume, 73) << "never shown in the dialog";
}

TEST_F(DialogTest, SwitchingCharactersKeepsBothEditsUntilOkAndCancelDropsThem) {
  // Expects the first character to be selected and leaves the third selected. It jumps between
  // indices 0 and 2, so the second character is never shown and must keep its 73.
  auto edit = [&](QDialog& d) {
    auto* list = Control<QComboBox>(d, 1044);
    Drag(Control<QSlider>(d, 1026), 5);
    EXPECT_EQ(Label(d, 1036), "005");
    EXPECT_EQ(SwatchPixel(d, 1042), 0x052828u);
    list->setCurrentIndex(2);
    EXPECT_EQ(Control<QSlider>(d, 1022)->value(), 8) << "42 shows as 8";
    Drag(Control<QSlider>(d, 1022), 20);
    list->setCurrentIndex(0);
    EXPECT_EQ(Control<QSlider>(d, 1026)->value(), 5) << "the first edit is kept";
    list->setCurrentIndex(2);
    EXPECT_EQ(Control<QSlider>(d, 1022)->value(), 20) << "and the second";
  };
  ASSERT_TRUE(Open(kCmdCharacterSettings, [&](QDialog& d) {
    edit(d);
    Click(d, 2);
  }));
  EXPECT_EQ(Chr().characterSettings[0].red, 200);
  EXPECT_EQ(Chr().characterSettings[2].volume, 42);
  EXPECT_EQ(Chr().selectedCharacter, 2) << "Cancel keeps the last choice";
  ASSERT_TRUE(Open(kCmdCharacterSettings, [&](QDialog& d) {
    EXPECT_EQ(Control<QComboBox>(d, 1044)->currentIndex(), 2);
    // The dialog reopens on the third character, the choice kept through Cancel, while the edit
    // steps begin with the first.
    Control<QComboBox>(d, 1044)->setCurrentIndex(0);
    edit(d);
    Click(d, 1);
  }));
  EXPECT_EQ(Chr().characterSettings[0].red, 5);
  EXPECT_EQ(Chr().characterSettings[2].volume, 100);
  EXPECT_EQ(Chr().characterSettings[1].volume, 73);
}

TEST_F(DialogTest, ADialogClosedFromOutsideTakesBackItsPreview) {
  ASSERT_TRUE(Open(kCmdDisplaySettings, [&](QDialog& d) {
    Drag(Control<QSlider>(d, 1029), 20);
    EXPECT_EQ(Slot(8), 20);
    // Hiding ends the modal loop without a click on Cancel, so the preview must be undone on this
    // way out too.
    d.hide();  // as when the game window is closed under it ("/KILL")
  }));
  EXPECT_EQ(Slot(8), 160);
}

// A stop request (SIGTERM, SIGINT, a kill request) closes the dialog by itself, as Cancel
// would: what it previewed goes back.
TEST_F(DialogTest, AStopRequestClosesTheDialogAndTakesBackItsPreview) {
  bool closedByItself = false;
  // The result is kept rather than asserted at once: the stop flag is global and must be cleared
  // first, or a failed assertion would leave it set for the tests that follow.
  const bool opened = Open(kCmdDisplaySettings, [&](QDialog& d) {
    Drag(Control<QSlider>(d, 1029), 20);
    EXPECT_EQ(Slot(8), 20);
    RequestStop();
    QElapsedTimer waited;
    waited.start();
    while (d.isVisible() && waited.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    // Taken before the steps return, because Open rejects a dialog that is still visible and would
    // hide a failure to close.
    closedByItself = !d.isVisible();
  });
  gStopRequested.store(false);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(closedByItself);
  EXPECT_EQ(Slot(8), 160);
}

TEST_F(DialogTest, TheClickThatClosesADialogNeverReachesTheGame) {
  ASSERT_TRUE(Open(kCmdOtherSettings, [&](QDialog& d) {
    // Put straight into the game's input queue while the dialog is open; after OK the queue must
    // be empty, which PopEvent reports as null.
    app->input.ButtonDown(4, 10, 10);  // a press the dialog's own loop let through
    Click(d, 1);
  }));
  EXPECT_EQ(app->input.PopEvent(), nullptr);
}

TEST_F(DialogTest, TheColourPickerMovesTheColourTrackbars) {
  ASSERT_TRUE(Open(kCmdCharacterSettings, [&](QDialog& d) {
    // The swatch click blocks in the picker's own modal loop, nested in the dialog's, so the
    // picker's steps too are queued before the click.
    QTimer::singleShot(0, [] {
      auto* picker = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!picker) return;
      // The picker is in Japanese too.
      bool japanese = false;
      for (auto* b : picker->findChildren<QPushButton*>()) japanese |= b->text().contains(QString::fromUtf8("キャンセル"));
      EXPECT_TRUE(japanese);
      // Set by property name, which works through the QDialog pointer without the colour dialog's
      // class.
      picker->setProperty("currentColor", QColor(1, 2, 3));
      picker->accept();
    });
    QTest::mouseClick(d.findChild<QWidget*>("1042"), Qt::LeftButton);
    EXPECT_EQ(Control<QSlider>(d, 1026)->value(), 1);
    EXPECT_EQ(Control<QSlider>(d, 1028)->value(), 3);
    Click(d, 1);
  }));
  EXPECT_EQ(Chr().characterSettings[0].blue, 3);
}

}  // namespace

int main(int argc, char** argv) {
  // Qt chooses its platform when QApplication is constructed, so this has to come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication qt(argc, argv);
  // Listing runs no test, so it needs no game and leaves no folder behind.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!BuildGame()) {
    std::fprintf(stderr, "cannot build the test game in %s\n", gameDir.c_str());
    return 1;
  }
  // The status is held while the game folder is removed; a failed removal is only reported and
  // does not change the test result.
  const int status = RUN_ALL_TESTS();
  if (std::system(("rm -rf '" + gameDir + "'").c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", gameDir.c_str());
  return status;
}
