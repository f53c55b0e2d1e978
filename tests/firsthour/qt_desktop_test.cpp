// The desktop a player meets in a windowed run: the standard buttons in Japanese (Qt's own
// translations), TPX's icon on every window, a game's own icon.png when it brings one.
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/qt/qt_platform.h"
#include "platform/window.h"

namespace {

std::unique_ptr<QtPlatform> platform;

TEST(QtDesktop, StandardButtonsAreJapanese) {
  QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), "はい(&Y)");
  EXPECT_EQ(box.button(QMessageBox::No)->text().toStdString(), "いいえ(&N)");
}

TEST(QtDesktop, WindowsCarryAnIconAndAGameBringsItsOwn) {
  ASSERT_FALSE(QApplication::windowIcon().isNull());  // TPX's own, compiled in
  auto* window = dynamic_cast<QWidget*>(platform->GetWindow());
  ASSERT_NE(window, nullptr);
  const QImage standard = QApplication::windowIcon().pixmap(64, 64).toImage();
  const std::string folder = std::string(TPX_BINARY_DIR) + "/demo/game";
  ASSERT_TRUE(std::filesystem::exists(folder + "/icon.png"));
  platform->UseGameIcon(folder);
  const QImage own = window->windowIcon().pixmap(64, 64).toImage();
  EXPECT_FALSE(own.isNull());
  EXPECT_NE(own, standard);  // the demo's star, not TPX's default
}

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::testing::InitGoogleTest(&argc, argv);
  std::string error;
  platform = QtPlatform::Create(argc, argv, 1, error);
  if (!platform) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int status = RUN_ALL_TESTS();
  platform.reset();
  return status;
}
