// QtWindow on the offscreen platform: the menu bar built from the menu model, item states
// and check marks, full screen with the picture scaled and the pointer mapped back, and the
// events the window reports (keys with repeats, buttons, wheel, Alt+Enter, close, commands).
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/menu.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"
#include "res/memory.h"
#include "script/stop_request.h"

namespace {

// The application object lives in main, so it is destroyed before the process exits.
QApplication& App() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

// Each override turns one event into a line of text, so a test can check the kinds, arguments and
// order of events by comparing one vector. An event that should not be reported shows up as an
// extra line.
struct Recorder : WindowEvents {
  std::vector<std::string> log;
  void OnKeyDown(uint32_t vk, uint32_t data) override {
    // The low 16 bits of data are the repeat count and bit 30 says the key was already down. For
    // vk 13, data 0x40000003 gives "down 13 3 r" and data 1 gives "down 13 1".
    log.push_back("down " + std::to_string(vk) + " " + std::to_string(data & 0xFFFF) + ((data >> 30) & 1 ? " r" : ""));
  }
  void OnKeyUp(uint32_t vk) override { log.push_back("up " + std::to_string(vk)); }
  void OnButton(int code, bool down, int x, int y) override {
    log.push_back("button " + std::to_string(code) + (down ? " down " : " up ") + std::to_string(x) + "," + std::to_string(y));
  }
  void OnWheel(int delta) override { log.push_back("wheel " + std::to_string(delta)); }
  void OnCommand(int32_t id) override { log.push_back("command " + std::to_string(id)); }
  void OnCloseRequest() override { log.push_back("close"); }
  void OnMaximize() override { log.push_back("maximize"); }
  void OnActivate(bool a) override { log.push_back(a ? "active" : "inactive"); }
};

// Constructed before the fixture's members, so the application exists before any widget.
struct WithApp {
  // App() only looks up the instance that main has made. It creates nothing.
  WithApp() { App(); }
};

// The window is declared before the recorder and the menu, but the constructor body connects them
// only once all three exist. Tests start with a shown window in windowed mode and an empty log.
struct QtWindowTest : ::testing::Test, WithApp {
  QtWindowTest() {
    window.SetEvents(&events);
    window.SetClientSize(640, 480);
    // The title is passed as code page 932 bytes. The second byte of イ is written \x43 because a
    // plain C is a hexadecimal digit and would be taken into the escape before it, while ^ and g
    // are not.
    window.SetTitle("\x83^\x83\x43\x83g\x83\x8B");  // タイトル
    menu.Attach(&window);
    window.Show();
    QApplication::processEvents();
    // Showing the window can itself report events such as activation. processEvents lets them
    // arrive first, so that they are dropped here and not found by a test.
    events.log.clear();
  }
  QtWindow window;
  Recorder events;
  HMenu menu;
  // Tests send input to the central widget and not to the window, because its origin is client
  // pixel 0,0, while the window's own origin also takes in the menu bar.
  QWidget* Area() { return window.centralWidget(); }
};

TEST_F(QtWindowTest, TitleAndMenuBarFollowTheModel) {
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("タイトル"));
  const QList<QAction*> top = window.menuBar()->actions();
  // The lines below index the list, so a wrong count has to end the test here.
  ASSERT_EQ(top.size(), 3);
  EXPECT_EQ(top[0]->text(), QString::fromUtf8("ファイル(&F)"));
  EXPECT_EQ(top[1]->text(), QString::fromUtf8("設定(&S)"));
  EXPECT_EQ(top[2]->text(), QString::fromUtf8("オートパイロット[OFF](&A)"));
  // This entry has no submenu. It is an action directly on the bar and carries its command id as
  // data.
  EXPECT_EQ(top[2]->data().toInt(), kCmdAutopilot);
  QMenu* file = top[0]->menu();
  ASSERT_NE(file, nullptr);
  QStringList texts;
  // Separators become "-", so one string comparison covers texts, order and grouping.
  for (QAction* a : file->actions()) texts << (a->isSeparator() ? QString("-") : a->text());
  EXPECT_EQ(texts.join("|"), QString::fromUtf8("ロード(&L)...|セーブ(&S)...|-|タイトルに戻る(&T)|-|終了(&E)"));
  EXPECT_FALSE(window.ActionFor(kCmdReturnToTitle)->isEnabled());
  EXPECT_TRUE(window.ActionFor(kCmdLoad)->isEnabled());
  EXPECT_TRUE(window.ActionFor(kCmdWindowed)->isChecked());
  EXPECT_FALSE(window.ActionFor(kCmdFullScreen)->isEnabled());
  EXPECT_FALSE(window.ActionFor(kCmdFullScreen)->isCheckable());  // no indicator when unchecked
}

TEST_F(QtWindowTest, StateTextAndInsertionChangesReachTheBar) {
  menu.EnableMenuCommand(kCmdSave, false);
  menu.EnableMenuCommand(kCmdLoad, false);
  menu.EnableMenuCommand(kCmdReturnToTitle, true);
  // The new text replaces the whole label, mnemonic included: "オートパイロット[OFF](&A)" becomes just
  // "ON".
  menu.SetMenuCommandText(kCmdAutopilot, "ON");
  EXPECT_FALSE(window.ActionFor(kCmdSave)->isEnabled());
  EXPECT_FALSE(window.ActionFor(kCmdLoad)->isEnabled());
  EXPECT_TRUE(window.ActionFor(kCmdReturnToTitle)->isEnabled());
  EXPECT_EQ(window.ActionFor(kCmdAutopilot)->text(), "ON");
  menu.AddCharacterMenuItem();
  // The submenu is looked up after the insertion, because inserting rebuilds the bar and a pointer
  // taken earlier could belong to the old one.
  QMenu* settings = window.menuBar()->actions()[1]->menu();
  QStringList texts;
  for (QAction* a : settings->actions()) texts << (a->isSeparator() ? QString("-") : a->text());
  EXPECT_EQ(texts.join("|"),
            QString::fromUtf8("画面サイズ(&W)|-|表示の設定(&D)...|サウンドの設定(&S)...|キャラクタの設定(&C)...|その他の設定(&E)..."));
  // The bar was rebuilt: states survive it.
  EXPECT_FALSE(window.ActionFor(kCmdSave)->isEnabled());
  EXPECT_EQ(window.ActionFor(kCmdAutopilot)->text(), "ON");
}

TEST_F(QtWindowTest, TriggeringAnItemSendsItsIdAndKeepsTheModelsCheckMark) {
  window.ActionFor(kCmdWindowed)->trigger();
  window.ActionFor(kCmdAutopilot)->trigger();
  // The ids are written as numbers, so renumbering kCmdWindowed (40009) or kCmdAutopilot (40013)
  // fails here.
  EXPECT_EQ(events.log, (std::vector<std::string>{"command 40009", "command 40013"}));
  EXPECT_TRUE(window.ActionFor(kCmdWindowed)->isChecked());  // Qt would have unchecked it
}

TEST_F(QtWindowTest, AltEnterIsCommandOne) {
  QTest::keyClick(Area(), Qt::Key_Return, Qt::AltModifier);
  // The click is a press and a release, yet the log holds one line: the combination becomes a
  // command and is not reported as a key as well.
  EXPECT_EQ(events.log, (std::vector<std::string>{"command 1"}));
}

TEST_F(QtWindowTest, KeysBecomeVirtualKeysWithRepeatsAndSystemKeysAreNotSeen) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // The auto-repeat flag and the count of 3 have to come out as bit 30 and the low 16 bits of
  // data, logged as "down 13 3 r".
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true, 3);
  // A held key can also produce releases marked as auto-repeat. They must be dropped, or the key
  // would seem to be let go between repeats.
  QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), true);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QKeyEvent f10(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
  QKeyEvent altA(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier);
  QKeyEvent f12(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier);
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  // sendEvent delivers at once, so the log is complete when the loop ends. F10 leaves no line; F12
  // gives 123 (0x7B) and Control gives 17 (0x11).
  for (QKeyEvent* e : {&press, &repeatUp, &repeat, &release, &f10, &altA, &f12, &ctrl}) QApplication::sendEvent(Area(), e);
  // Alt+A is no game key: it reaches the menu bar, where it is the autopilot item's mnemonic.
  EXPECT_EQ(events.log, (std::vector<std::string>{"down 13 1", "down 13 3 r", "up 13", "command 40013", "down 123 1",
                                                  "down 17 1"}));
}

TEST_F(QtWindowTest, ButtonsAndWheelArriveInClientPixels) {
  QTest::mousePress(Area(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
  QTest::mouseRelease(Area(), Qt::LeftButton, Qt::NoModifier, QPoint(101, 51));
  // This is the last pixel of the 640 x 480 area, so an offset of one in the mapping would show.
  // The right button is code 5, the left one 4.
  QTest::mouseClick(Area(), Qt::RightButton, Qt::NoModifier, QPoint(639, 479));
  // The middle button has no code and must leave no line in the log.
  QTest::mouseClick(Area(), Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
  // The pixel delta is empty and the angle delta is -120, one notch towards the user. The window
  // passes that number on unchanged.
  QWheelEvent wheel(QPointF(10, 10), Area()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(Area(), &wheel);
  EXPECT_EQ(events.log, (std::vector<std::string>{"button 4 down 100,50", "button 4 up 101,51", "button 5 down 639,479",
                                                  "button 5 up 639,479", "wheel -120"}));
}

TEST_F(QtWindowTest, TheGameAreaHasTheClientSizeAndTakesNoInputMethod) {
  EXPECT_EQ(Area()->size(), QSize(640, 480));
  EXPECT_FALSE(Area()->testAttribute(Qt::WA_InputMethodEnabled));
  // Enlarging the window must not stretch the game area, since client pixels and picture pixels
  // are the same in windowed mode.
  window.resize(900, 900);
  QApplication::processEvents();
  EXPECT_EQ(Area()->size(), QSize(640, 480));
}

// The window paints its own copy of the frame it was handed: the engine drawing the next
// frame into the back buffer changes nothing on the screen (nor anything a paint, or a thread
// Qt paints with, could read) until that frame is handed over. The copy is in the budget.
TEST_F(QtWindowTest, PresentShowsTheFrameItWasHandedAndNothingDrawnAfter) {
  std::vector<uint32_t> pixels(640 * 480, 0xFF336699u);
  const int64_t before = MemoryInUse();
  window.Present(pixels.data(), 640, 480, 640 * 4);
  EXPECT_NE(window.Picture().constBits(), reinterpret_cast<const uchar*>(pixels.data()));
  EXPECT_EQ(MemoryInUse(), before + 640 * 480 * 4);
  std::fill(pixels.begin(), pixels.end(), 0xFF000000u);  // the next frame, half drawn
  QImage shot = Area()->grab().toImage();
  EXPECT_EQ(shot.pixel(320, 240) & 0xFFFFFF, 0x336699u);
  // Handed over with no change reported: still the last frame.
  window.PresentChanged(pixels.data(), 640, 480, 640 * 4, nullptr, 0);
  EXPECT_EQ(Area()->grab().toImage().pixel(320, 240) & 0xFFFFFF, 0x336699u);
  // Handed over with a change: the new frame, whole.
  const int32_t rect[1][4] = {{0, 0, 8, 8}};
  window.PresentChanged(pixels.data(), 640, 480, 640 * 4, rect, 1);
  shot = Area()->grab().toImage();
  EXPECT_EQ(shot.pixel(320, 240) & 0xFFFFFF, 0u);
  EXPECT_EQ(shot.pixel(2, 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(MemoryInUse(), before + 640 * 480 * 4);
}

// The renderer vouches for its rectangles: only they are copied into the window's picture
// (and repainted), so a change it did not report is not on the screen; a picture that is new
// (another back buffer, another size) is still taken whole; no rectangle copies nothing.
TEST_F(QtWindowTest, ExactChangesCopyOnlyTheirRectanglesIntoThePicture) {
  std::vector<uint32_t> pixels(640 * 480, 0xFF336699u);
  window.Present(pixels.data(), 640, 480, 640 * 4);
  std::fill(pixels.begin(), pixels.end(), 0xFF000000u);
  const int32_t rects[2][4] = {{0, 0, 8, 8}, {600, 470, 700, 500}};  // the second cut to the frame
  window.PresentExactChanges(pixels.data(), 640, 480, 640 * 4, rects, 2);
  QImage shot = Area()->grab().toImage();
  EXPECT_EQ(shot.pixel(2, 2) & 0xFFFFFF, 0u);
  EXPECT_EQ(shot.pixel(639, 479) & 0xFFFFFF, 0u);
  EXPECT_EQ(shot.pixel(8, 8) & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(shot.pixel(320, 240) & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(window.Picture().pixel(599, 479) & 0xFFFFFF, 0x336699u);
  std::fill(pixels.begin(), pixels.end(), 0xFF0000FFu);
  window.PresentExactChanges(pixels.data(), 640, 480, 640 * 4, rects, 0);
  EXPECT_EQ(window.Picture().pixel(2, 2) & 0xFFFFFF, 0u);
  // Another back buffer: its frame whole, whatever the rectangles say.
  std::vector<uint32_t> other(640 * 480, 0xFF00FF00u);
  window.PresentExactChanges(other.data(), 640, 480, 640 * 4, rects, 1);
  shot = Area()->grab().toImage();
  EXPECT_EQ(shot.pixel(320, 240) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(shot.pixel(639, 0) & 0xFFFFFF, 0x00FF00u);
}

// The inactive game's wait: an event that arrives ends it and is handled (a wait that only
// slept would neither end early nor deliver the key); with nothing arriving it ends at its bound.
TEST_F(QtWindowTest, WaitForEventsEndsAtAnEventAndAtItsBound) {
  window.WaitForEvents(1);
  EXPECT_TRUE(events.log.empty());
  QCoreApplication::postEvent(Area(), new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));
  const auto start = std::chrono::steady_clock::now();
  window.WaitForEvents(60000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ASSERT_EQ(events.log.size(), 1u);
  EXPECT_EQ(events.log[0], "down 65 1");
}

TEST_F(QtWindowTest, FullScreenScalesWithBarsAndMapsThePointerBack) {
  ASSERT_TRUE(window.FullScreenAvailable());  // the offscreen screen is 800 x 600
  window.SetFullScreen(true);
  QApplication::processEvents();
  EXPECT_TRUE(window.isFullScreen());
  EXPECT_FALSE(window.menuBar()->isVisible());
  auto* area = static_cast<QtGameArea*>(Area());
  const QRect r = area->PictureRect();
  // The tolerance allows for the picture's sides being rounded to whole pixels. The next check
  // makes sure it is as large as fits, touching the area's edges in at least one direction.
  EXPECT_NEAR(double(r.width()) / r.height(), 640.0 / 480.0, 0.01);
  EXPECT_TRUE(r.width() == area->width() || r.height() == area->height());
  EXPECT_EQ(area->ToClient(r.topLeft()), QPoint(0, 0));
  // A point just inside the far corner must give the last pixel and not 640,480. At a scale of
  // 1.25, for example, 799.99 / 1.25 is 639.99, which has to become 639. The corner is built from
  // x and width because QRect::right() is one pixel less.
  EXPECT_EQ(area->ToClient(QPointF(r.x() + r.width() - 0.01, r.y() + r.height() - 0.01)), QPoint(639, 479));
  // The menu comes in at the top row and goes when the pointer moves lower.
  QTest::mouseMove(area, QPoint(10, 0));
  EXPECT_TRUE(window.menuBar()->isVisible());
  QTest::mouseMove(area, QPoint(10, 100));
  EXPECT_FALSE(window.menuBar()->isVisible());
  window.SetFullScreen(false);
  QApplication::processEvents();
  EXPECT_FALSE(window.isFullScreen());
  EXPECT_TRUE(window.menuBar()->isVisible());
  EXPECT_EQ(Area()->size(), QSize(640, 480));
}

TEST_F(QtWindowTest, ClosingAsksTheCoreAndCloseDestroysWithoutAsking) {
  // QWidget::close() only produces a request: the core is told and the window stays open until
  // Close() is called.
  window.close();
  EXPECT_EQ(events.log, (std::vector<std::string>{"close"}));
  EXPECT_TRUE(window.isVisible());
  window.Close();
  EXPECT_FALSE(window.isVisible());
  QTest::keyClick(Area(), Qt::Key_Space);
  // The one entry is the "close" from the first step, as the log was not cleared.
  EXPECT_EQ(events.log.size(), 1u);  // a closed window reports nothing
}

// What the next message box showed, after clicking `button` in it.
struct SeenBox {
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* owner = nullptr;
  QList<QMessageBox::StandardButton> buttons;
};

// Call this before the call that opens the box, since that call blocks until it is answered. The
// timer runs inside the box's own event loop. `seen` is held by reference and must live until
// then.
void AnswerNextBox(SeenBox& seen, QMessageBox::StandardButton button) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [&seen, timer, button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Until the box is up there is nothing to read, so the timer tries again 5 ms later.
    if (!box) return;
    seen.text = box->text();
    seen.caption = box->windowTitle();
    seen.icon = box->icon();
    seen.owner = box->parentWidget();
    for (QAbstractButton* b : box->buttons()) seen.buttons << box->standardButton(b);
    // The timer must stop before the click, or a later tick could answer the next box and
    // overwrite `seen`. It is removed with deleteLater because this code runs inside its own
    // signal.
    timer->stop();
    timer->deleteLater();
    // The click comes last because it ends the box, after which its properties may no longer be
    // read.
    box->button(button)->click();
  });
  timer->start();
}

// A stop request (a signal, a kill request) closes the box that waits as cancelled — a
// question answers No — and a box asked for after it is not shown at all. Without that the
// calls below would wait for ever.
TEST_F(QtWindowTest, AStopRequestClosesTheOpenBoxAsCancelled) {
  QtDialogs dialogs;
  dialogs.SetOwner(&window);
  QTimer::singleShot(100, [] { RequestStop(); });
  EXPECT_EQ(dialogs.AskQuestion("q", "t"), MessageBoxAnswer::No);
  dialogs.ShowInformation("i", "t");
  dialogs.ShowError("e", "t");
  bool shown = false;
  for (QWidget* w : QApplication::topLevelWidgets()) shown = shown || (qobject_cast<QDialog*>(w) && w->isVisible());
  EXPECT_FALSE(shown);
  gStopRequested.store(false);
}

TEST_F(QtWindowTest, MessageBoxesHaveTheirButtonsIconsAndCaptions) {
  QtDialogs dialogs;
  dialogs.SetOwner(&window);
  SeenBox seen;
  AnswerNextBox(seen, QMessageBox::No);
  EXPECT_EQ(dialogs.AskQuestion("\x8FI\x97\xB9?", "\x83^\x83\x43\x83g\x83\x8B"), MessageBoxAnswer::No);
  EXPECT_EQ(seen.text, QString::fromUtf8("終了?"));
  EXPECT_EQ(seen.caption, QString::fromUtf8("タイトル"));
  EXPECT_EQ(seen.icon, QMessageBox::Question);
  EXPECT_EQ(seen.owner, &window);
  EXPECT_EQ(seen.buttons.size(), 2);
  SeenBox yes;
  AnswerNextBox(yes, QMessageBox::Yes);
  EXPECT_EQ(dialogs.AskQuestion("q", ""), MessageBoxAnswer::Yes);
  SeenBox info;
  AnswerNextBox(info, QMessageBox::Ok);
  dialogs.ShowInformation("label\n42", "t");
  EXPECT_EQ(info.icon, QMessageBox::Information);
  EXPECT_EQ(info.text, "label\n42");
  EXPECT_EQ(info.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  // The error box has no owner, so it shows before a window exists and after it closed; its
  // caption is empty while no script image has set the title.
  SeenBox error;
  AnswerNextBox(error, QMessageBox::Ok);
  dialogs.ShowError("\x83X\x83N\x83\x8A\x83v\x83g", "");
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  // An owner of nullptr is also the initial value. The icon check above proves that a box was
  // really seen.
  EXPECT_EQ(error.owner, nullptr);
  EXPECT_EQ(error.caption, QString());
  EXPECT_EQ(error.text, QString::fromUtf8("スクリプト"));
}

TEST_F(QtWindowTest, ThePointerMovesAndReadsInClientPixelsInBothPresentations) {
  int x = 0, y = 0;
  // In full screen, client row 50 can fall between two screen rows, at 62.5 for a scale of 1.25.
  // Moving and reading must round so that 50 still comes back.
  for (bool full : {false, true}) {
    window.SetFullScreen(full);
    QApplication::processEvents();
    window.MovePointer(100, 50);
    window.GetPointer(x, y);
    EXPECT_EQ(x, 100) << full;
    EXPECT_EQ(y, 50) << full;
  }
  window.SetFullScreen(false);
  QApplication::processEvents();
  // Positions outside the area are not clamped: the negative x and the y beyond 479 are read back
  // as they were set.
  window.MovePointer(-20, 600);  // off the game area
  window.GetPointer(x, y);
  EXPECT_EQ(x, -20);
  EXPECT_EQ(y, 600);
}

// The area's place on the screen is kept between ticks: it must follow the window's moves
// and the area's own (the menu bar going in full screen, coming back after it).
TEST_F(QtWindowTest, ThePointerReadFollowsTheWindowAndTheAreaWhenTheyMove) {
  auto* area = static_cast<QtGameArea*>(Area());
  auto readAt = [&](QPoint inArea) {
    area->TrackPointer(true, area->mapToGlobal(inArea));
    int x = -1, y = -1;
    window.GetPointer(x, y);
    return QPoint(x, y);
  };
  EXPECT_EQ(readAt(QPoint(10, 20)), QPoint(10, 20));
  for (const QPoint step : {QPoint(37, 23), QPoint(-11, 5)}) {
    window.move(window.pos() + step);
    QApplication::processEvents();
    EXPECT_EQ(readAt(QPoint(10, 20)), QPoint(10, 20)) << step.x();
  }
  window.SetFullScreen(true);
  QApplication::processEvents();
  const QRect r = area->PictureRect();
  EXPECT_EQ(readAt(r.topLeft()), QPoint(0, 0));
  window.SetFullScreen(false);
  QApplication::processEvents();
  EXPECT_EQ(readAt(QPoint(10, 20)), QPoint(10, 20));
}

TEST_F(QtWindowTest, CentreDialogPlacesADialogOverTheGameArea) {
  QDialog dialog(&window);
  // Odd sizes test the rounding. Without a window border, the offsets are (640 - 201) / 2 = 219
  // and (480 - 101) / 2 = 189.
  dialog.resize(201, 101);
  dialog.show();
  QApplication::processEvents();
  window.CentreDialog(&dialog);
  QApplication::processEvents();
  const QPoint origin = Area()->mapToGlobal(QPoint(0, 0));
  const QRect frame = dialog.frameGeometry();
  // The frame is centred, not just the contents, so borders and a title bar count towards the
  // size.
  EXPECT_EQ(frame.topLeft(), origin + QPoint((640 - frame.width()) / 2, (480 - frame.height()) / 2));
}

TEST(QtText, Cp932RoundTripsAndBadBytesDoNotStopTheText) {
  App();
  EXPECT_EQ(FromCp932("\x8FI\x97\xB9(&E)"), QString::fromUtf8("終了(&E)"));
  EXPECT_EQ(ToCp932(QString::fromUtf8("終了")), std::string("\x8FI\x97\xB9"));
  // The literal is split because b is a hexadecimal digit and would join the escape. The bad byte
  // becomes one U+FFFD and the text after it is kept.
  EXPECT_EQ(FromCp932("a\xFF" "b"), QString::fromUtf8("a\uFFFDb"));
  EXPECT_EQ(FromCp932("a\x82"), QString::fromUtf8("a\uFFFD"));  // a lead byte at the end
}

TEST(QtKeys, QtKeysMapToTheVirtualKeysOfTheInputTable) {
  // Keypad Enter gives the same code as Return, so the game cannot tell them apart.
  EXPECT_EQ(VirtualKeyOf(Qt::Key_Enter), 0x0Du);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_F1), 0x70u);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_F12), 0x7Bu);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_Left), 0x25u);
  EXPECT_EQ(VirtualKeyOf(Qt::Key_Z), uint32_t('Z'));
  // A key without an entry gives 0.
  EXPECT_EQ(VirtualKeyOf(Qt::Key_Tab), 0u);
}

}  // namespace

// One-off allocations inside the system libraries the Qt platform plugins load.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  // This must come before the QApplication, whose constructor chooses the platform plugin. It
  // replaces a value already set in the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
