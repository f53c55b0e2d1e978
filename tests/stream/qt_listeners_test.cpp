// The message stream's Qt listeners on the offscreen platform: the clipboard takes each
// completed message; the game area's accessible description is the current message and is
// emptied with the page.
#include <QApplication>
#include <QClipboard>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/qt/qt_message_listeners.h"

namespace {

TEST(QtListeners, TheClipboardTakesEachCompletedMessage) {
  QtMessageClipboard clipboard;
  clipboard.MessageCompleted(0, "ようこそ\nつぎへ");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("ようこそ\nつぎへ"));
  clipboard.MessageCompleted(2, "second");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("second"));
}

TEST(QtListeners, TheGameAreaDescribesTheCurrentMessage) {
  QWidget area;
  QtMessageAccessibility accessibility(&area);
  accessibility.MessageCompleted(0, "彼女が一歩前に出た。");
  EXPECT_EQ(area.accessibleDescription(), QString::fromUtf8("彼女が一歩前に出た。"));
  accessibility.PageCleared(0);
  EXPECT_TRUE(area.accessibleDescription().isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
