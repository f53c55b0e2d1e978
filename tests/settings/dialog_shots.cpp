// Screenshots of the settings and character dialogs over the demo game's window, on a real X
// server (run under xvfb_run.sh with the xcb platform): each dialog is opened from its menu
// item, centred over the game, and the whole screen is saved as
// BUILD/tests/settings/shots/dialog-ID.png. Checks that the dialog lies over the game window
// with the game still visible around it, and that its Japanese texts are drawn with a face
// that holds their glyphs.
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/application.h"
#include "platform/headless/virtual_clock.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_window.h"

namespace {

const QString kShots = QStringLiteral(TPX_BINARY_DIR "/tests/settings/shots");

struct DialogShots : ::testing::Test {
  QtWindow window;
  QtDialogs dialogs;
  VirtualClock clock;
  HApplication* app = nullptr;

  DialogShots() {
    dialogs.SetOwner(&window);
    app = new HApplication;
    app->options.gameDir = TPX_BINARY_DIR "/demo/game";
    app->options.step = 16;
    app->window = &window;
    app->dialogs = &dialogs;
    app->clock = &clock;
    EXPECT_TRUE(app->Init());
    window.Show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 5; ++i) {
      app->system.Tick();
      QApplication::processEvents();
    }
  }
  ~DialogShots() override {
    delete app;
    theApp = nullptr;
  }

  // The whole screen, once everything shown has been painted.
  static QImage Screen() {
    for (int i = 0; i < 10; ++i) {
      QApplication::processEvents();
      QTest::qWait(30);
    }
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  }

  // Opens dialog `command`, saves the screen as dialog-`name`.png, checks it, runs `more`.
  void Shoot(int32_t command, const char* name, const std::function<void(QDialog&)>& more = {}) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!d) return;
      seen = true;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
      const QImage screen = Screen();
      ASSERT_FALSE(screen.isNull());
      ASSERT_TRUE(QDir().mkpath(kShots));
      const QString file = kShots + "/dialog-" + name + ".png";
      EXPECT_TRUE(screen.save(file)) << file.toStdString();
      std::printf("screenshot: %s\n", file.toUtf8().constData());
      // The dialog is centred over the game area and the game shows around it.
      const QRect game(window.centralWidget()->mapToGlobal(QPoint(0, 0)), window.centralWidget()->size());
      const QRect frame = d->frameGeometry();
      EXPECT_LE(std::abs(frame.center().x() - game.center().x()), 1);
      EXPECT_LE(std::abs(frame.center().y() - game.center().y()), 1);
      const QPoint outside(game.left() + 4, game.top() + 4);
      if (!frame.contains(outside)) {
        EXPECT_EQ(screen.pixel(outside) & 0xFFFFFF, window.Picture().pixel(4, 4) & 0xFFFFFF) << "the game behind";
      }
      // Japanese texts: a Japanese face that holds the glyphs, and ink inside the first group
      // box's title.
      EXPECT_TRUE(QFontInfo(d->font()).family().startsWith("IPA")) << QFontInfo(d->font()).family().toStdString();
      EXPECT_TRUE(QFontMetrics(d->font()).inFontUcs4(U'設'));
      if (auto* group = d->findChild<QGroupBox*>()) {
        const QRect title(group->mapToGlobal(QPoint(0, 0)), QSize(group->width(), QFontMetrics(d->font()).height()));
        int dark = 0;
        for (int y = title.top(); y <= title.bottom(); ++y)
          for (int x = title.left(); x <= title.right(); ++x) dark += qGray(screen.pixel(x, y)) < 96;
        EXPECT_GT(dark, 20) << "no text drawn in " << group->title().toStdString();
      }
      if (more) more(*d);
      d->reject();
    });
    ASSERT_NE(window.ActionFor(command), nullptr);
    window.ActionFor(command)->trigger();
    EXPECT_TRUE(seen);
  }
};

TEST_F(DialogShots, EachDialogOverTheGameWindow) {
  Shoot(kCmdDisplaySettings, "113");
  Shoot(kCmdSoundSettings, "114");
  Shoot(kCmdOtherSettings, "115");
  Shoot(kCmdCharacterSettings, "117", [](QDialog& d) {
    // The colour picker of the character's text colour, in Japanese.
    QTimer::singleShot(0, [] {
      auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      if (!picker) return;
      EXPECT_TRUE(QTest::qWaitForWindowExposed(picker));
      const QString file = kShots + "/dialog-117-colour.png";
      EXPECT_TRUE(Screen().save(file));
      std::printf("screenshot: %s\n", file.toUtf8().constData());
      picker->reject();
    });
    QTest::mouseClick(d.findChild<QWidget*>("1042"), Qt::LeftButton);
  });
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication qt(argc, argv);
  return RUN_ALL_TESTS();
}
