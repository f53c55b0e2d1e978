// The window's side of the gamepad's Start button on the offscreen platform: the menu bar's
// first menu opens, the keys the pad sends then walk it, and with no menu open the keys are
// the game's.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "app/input.h"
#include "app/menu.h"
#include "platform/qt/qt_choice_dialog.h"
#include "platform/qt/qt_window.h"

#include <QComboBox>
#include <QDialog>
#include <QTimer>

namespace {

TEST(QtMenuByPad, StartOpensTheFirstMenuAndTheKeysWalkIt) {
  QtWindow window;
  window.SetClientSize(640, 480);
  HMenu menu;
  menu.Attach(&window);
  window.Show();
  QApplication::processEvents();
  EXPECT_FALSE(window.MenuKey(kVkDown)) << "no menu open: the game's key";

  window.OpenMenu();
  QApplication::processEvents();
  auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open, window.menuBar()->actions().first()->menu());
  EXPECT_TRUE(window.MenuKey(kVkDown));
  QApplication::processEvents();
  ASSERT_NE(open->activeAction(), nullptr);
  EXPECT_EQ(open->activeAction()->data().toInt(), kCmdLoad) << "the first item";
  EXPECT_TRUE(window.MenuKey(kVkRight));  // the next menu of the bar
  QApplication::processEvents();
  auto* next = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next, window.menuBar()->actions()[1]->menu());
  EXPECT_TRUE(window.MenuKey(kVkEscape));
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  window.Close();
}

// The gamepad's settings page: a row a control; a choice changed and OK give the rows back
// with it, Cancel leaves them as they were.
TEST(ChoicePage, OkTakesThePicksAndCancelLeavesTheRows) {
  const std::vector<std::string> choices = {"nothing", "decide", "cancel"};
  std::vector<ChoiceRow> rows = {{"a", "A", 1}, {"b", "B", 2}};
  auto act = [](bool ok) {
    QTimer::singleShot(0, [ok] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* b = dialog->findChild<QComboBox*>(QStringLiteral("b"));
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->count(), 3);
      EXPECT_EQ(b->currentIndex(), 2);
      b->setCurrentIndex(0);
      if (ok) dialog->accept();
      else dialog->reject();
    });
  };
  act(false);
  EXPECT_FALSE(RunChoiceDialog("Gamepad settings", choices, rows));
  EXPECT_EQ(rows[1].choice, 2);
  act(true);
  EXPECT_TRUE(RunChoiceDialog("Gamepad settings", choices, rows));
  EXPECT_EQ(rows[0].choice, 1);
  EXPECT_EQ(rows[1].choice, 0);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
