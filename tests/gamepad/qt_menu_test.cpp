// The window's side of the gamepad's Start button on the offscreen platform: the menu bar's
// first menu opens, the keys the pad sends then walk it, and with no menu open the keys are
// the game's.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "app/input.h"
#include "app/menu.h"
#include "platform/qt/qt_window.h"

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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
