// The engine's window in the player's language, chosen by the locale as a windowed start
// chooses it: with LANG=en_US.UTF-8 the menu bar and the quit question are English, with
// LANG=ja_JP.UTF-8 Japanese; an error box names the file it is about. The real QtWindow and
// QtDialogs on the offscreen platform.
#include <QAbstractButton>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/engine_texts.h"
#include "app/menu.h"
#include "platform/file.h"
#include "platform/log.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_texts.h"
#include "platform/qt/qt_window.h"
#include "platform/texts.h"

namespace {

std::string Cp932(const char* utf8) { return Utf8ToCp932Lossy(utf8, "?"); }

struct Seen {
  QString text, informative;
};

// Reads the next message box and closes it with `button`.
void AnswerNextBox(Seen& seen, QMessageBox::StandardButton button) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [&seen, timer, button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen.text = box->text();
    seen.informative = box->informativeText();
    timer->stop();
    timer->deleteLater();
    box->button(button)->click();
  });
  timer->start();
}

QStringList BarTexts(QtWindow& window) {
  QStringList texts;
  for (QAction* a : window.menuBar()->actions()) texts << a->text();
  return texts;
}

class QtLanguageTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    setenv("LANG", GetParam(), 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    std::string error;
    texts_ = CreateQtTexts(ChooseLanguage("", false), error);
    ASSERT_TRUE(texts_) << error;
    UseEngineTexts(texts_.get());
  }
  void TearDown() override {
    UseEngineTexts(nullptr);
    unsetenv("LANG");
  }
  bool English() const { return std::string(GetParam()).compare(0, 2, "en") == 0; }
  std::unique_ptr<Texts> texts_;
};

TEST_P(QtLanguageTest, MenuBarAndQuitQuestionFollowTheLocale) {
  QtWindow window;
  window.SetClientSize(640, 480);
  HMenu menu;
  menu.Attach(&window);
  window.Show();
  QApplication::processEvents();
  const QStringList expected = English() ? QStringList{"&File", "&Settings", "&Autopilot [OFF]"}
                                         : QStringList{QString::fromUtf8("ファイル(&F)"), QString::fromUtf8("設定(&S)"),
                                                       QString::fromUtf8("オートパイロット[OFF](&A)")};
  EXPECT_EQ(BarTexts(window), expected);
  // A text the game sets later (the autopilot item's) follows the language too.
  menu.SetMenuCommandText(kCmdAutopilot, Cp932("オートパイロット[ON](&A)").c_str());
  EXPECT_EQ(BarTexts(window).last(), English() ? QString("&Autopilot [ON]") : QString::fromUtf8("オートパイロット[ON](&A)"));

  QtDialogs dialogs;
  dialogs.SetOwner(&window);
  Seen question;
  AnswerNextBox(question, QMessageBox::No);
  EXPECT_EQ(dialogs.AskQuestion(Cp932("終了してもよろしいですか？").c_str(), "Title"), MessageBoxAnswer::No);
  EXPECT_EQ(question.text, English() ? QString("Do you want to quit?") : QString::fromUtf8("終了してもよろしいですか？"));
  window.Close();
}

// The error box names what it is about: the folder searched, under the message.
TEST_P(QtLanguageTest, AnErrorBoxNamesTheFolderItIsAbout) {
  QtDialogs dialogs;
  Seen error;
  AnswerNextBox(error, QMessageBox::Ok);
  SetFailureDetail("no *.bch file in /home/player/Games/empty");
  dialogs.ShowError(Cp932("スクリプトファイルが見つかりません").c_str(), "");
  EXPECT_EQ(error.text, English() ? QString("No script file was found") : QString::fromUtf8("スクリプトファイルが見つかりません"));
  EXPECT_TRUE(error.informative.contains("/home/player/Games/empty")) << error.informative.toStdString();
  EXPECT_TRUE(TakeFailureDetail().empty());  // shown once, then gone
}

INSTANTIATE_TEST_SUITE_P(Locales, QtLanguageTest, ::testing::Values("en_US.UTF-8", "ja_JP.UTF-8"));

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
