// The library window on a real X server (run under tests/xvfb_run.sh): shown empty with its hint, a
// picture of it kept in the test's output folder, games added through the folder chooser as a
// player would (a folder, a script image, and a folder without a game, refused plainly) and
// shown with the translation each plays with, Play
// starting the built tpx in a process of its own (which records its last play), a game's
// fatal end reported while the library goes on, and Remove.
//   library_window_test BINARY_DIR OUTPUT_DIR
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "library/game_library.h"
#include "library/library_window.h"
#include "platform/qt/qt_texts.h"
#include "platform/texts.h"

namespace fs = std::filesystem;

namespace {

std::string gBinary;
std::string gOutput;

void Compile(const fs::path& folder, const std::string& title) {
  fs::create_directories(folder);
  std::ofstream(folder / "game.tps") << "title \"" << title << "\";\n"
                                     << "function main() {\n  ColorSet(1, 0, 128, 255, 255);\n"
                                        "  PrimSetTile(1, 1, 100, 100, 200, 150);\n  PrimGroupIn(1, 0);\n"
                                        "  while (true) { ThreadNext(); }\n}\n";
  const std::string command = gBinary + "/tools/tpxtool/tpxtool script compile '" + (folder / "game.tps").string() +
                              "' -o '" + (folder / "game.bch").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Opens the chooser with the window's own Add… button and picks `path` in it.
void AddThroughChooser(LibraryWindow& window, const QString& path) {
  bool picked = false;
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [&picked, timer, path] {
    auto* chooser = qobject_cast<GameChooser*>(QApplication::activeModalWidget());
    if (!chooser || !chooser->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    chooser->selectFile(path);
    picked = true;
    chooser->accept();
  });
  timer->start();
  window.findChild<QPushButton*>("add")->click();
  EXPECT_TRUE(picked) << "the chooser did not open";
}

void Select(LibraryWindow& window, const QString& title) {
  auto* list = window.findChild<QTreeWidget*>("games");
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    if (list->topLevelItem(i)->text(0) == title) list->setCurrentItem(list->topLevelItem(i));
  }
  ASSERT_EQ(list->currentItem()->text(0), title);
}

QStringList Titles(LibraryWindow& window) {
  auto* list = window.findChild<QTreeWidget*>("games");
  QStringList titles;
  for (int i = 0; i < list->topLevelItemCount(); ++i) titles << list->topLevelItem(i)->text(0);
  return titles;
}

TEST(LibraryWindow, AddPlayAndSurviveAGamesFatalEnd) {
  const fs::path work = fs::path(gOutput) / "work";
  fs::remove_all(work);
  fs::create_directories(work / "config");
  setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  setenv("XDG_PICTURES_DIR", (work / "pictures").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (work).c_str(), 1);
  Compile(work / "good", "Library Good");
  fs::create_directories(work / "broken");
  std::ofstream(work / "broken" / "BROKEN.BCH") << "not a script image";
  fs::create_directories(work / "nothing");
  // The good game has an English translation beside it, which a player of that locale gets.
  fs::create_directories(work / "good" / "translations");
  std::ofstream(work / "good" / "translations" / "en.po") << "msgid \"\"\nmsgstr \"\"\n";
  setenv("LANG", "en_US.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");

  const std::string list = GameLibrary::DefaultFile();
  LibraryWindow window(list, QString::fromStdString(gBinary + "/src/app/tpx"), {"--step", "16", "--ticks", "40"});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(window.Status().contains("No games yet")) << window.Status().toStdString();
  EXPECT_FALSE(window.findChild<QPushButton*>("play")->isEnabled());

  // A folder, then a script image, then a folder that holds no game.
  AddThroughChooser(window, QString::fromStdString((work / "good").string()));
  EXPECT_EQ(Titles(window), QStringList{"Library Good"});
  AddThroughChooser(window, QString::fromStdString((work / "broken" / "BROKEN.BCH").string()));
  EXPECT_EQ(Titles(window).size(), 2);
  {
    auto* shown = window.findChild<QTreeWidget*>("games");
    for (int i = 0; i < shown->topLevelItemCount(); ++i)
      EXPECT_EQ(shown->topLevelItem(i)->text(3), shown->topLevelItem(i)->text(0) == "Library Good" ? "en.po" : "none")
          << "the translation column of " << shown->topLevelItem(i)->text(0).toStdString();
  }
  AddThroughChooser(window, QString::fromStdString((work / "nothing").string()));
  EXPECT_EQ(Titles(window).size(), 2);
  EXPECT_EQ(window.Status().toStdString(),
            (work / "nothing").string() + " holds no game: there is no script image (*.bch) in it.");

  // Play: the built tpx in a window of its own, which ends after its ticks and has recorded
  // its play in the list the library then shows.
  Select(window, "Library Good");
  QSignalSpy ended(&window, &LibraryWindow::GameEnded);
  window.findChild<QPushButton*>("play")->click();
  EXPECT_EQ(window.Running(), 1);
  EXPECT_TRUE(window.Status().startsWith("Playing Library Good"));
  ASSERT_TRUE(ended.wait(120000));
  EXPECT_EQ(ended.takeFirst().at(1).toInt(), 0);
  EXPECT_EQ(window.Running(), 0);
  auto* games = window.findChild<QTreeWidget*>("games");
  EXPECT_EQ(games->topLevelItem(0)->text(0), "Library Good");
  EXPECT_NE(games->topLevelItem(0)->text(2), "Never");
  EXPECT_EQ(window.Status(), QString());
  QApplication::processEvents();
  EXPECT_TRUE(window.grab().save(QString::fromStdString(gOutput + "/library_window.png")));

  // A game that ends with a fatal error (its script image is damaged; headless, so its box
  // is a line): the library says so and goes on.
  window.SetArguments({"--headless"});
  Select(window, "broken");
  window.findChild<QTreeWidget*>("games")->itemDoubleClicked(games->currentItem(), 0);  // a double click plays
  ASSERT_TRUE(ended.wait(120000));
  EXPECT_EQ(ended.takeFirst().at(1).toInt(), 1);
  EXPECT_EQ(window.Status().toStdString(), "broken ended with an error (exit status 1).");
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(Titles(window).size(), 2);

  // Remove: gone from the window and from the list file.
  Select(window, "broken");
  window.findChild<QPushButton*>("remove")->click();
  EXPECT_EQ(Titles(window), QStringList{"Library Good"});
  GameLibrary stored(list);
  ASSERT_TRUE(stored.Load());
  ASSERT_EQ(stored.Games().size(), 1u);
  EXPECT_EQ(stored.Games()[0].folder, (work / "good").string());
  EXPECT_GT(stored.Games()[0].lastPlayed, 0);
  window.close();
}

// A damaged list: set aside, the library starts empty and says so.
TEST(LibraryWindow, ADamagedListIsSaidAndSetAside) {
  const fs::path work = fs::path(gOutput) / "damaged";
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path list = work / "library.txt";
  std::ofstream(list) << "garbage\n";
  LibraryWindow window(list.string(), "tpx", {});
  EXPECT_EQ(window.Status().toStdString(), "The game list " + list.string() + " was damaged. It was kept as " +
                                               list.string() + ".bad and the library starts empty.");
  EXPECT_TRUE(Titles(window).isEmpty());
  EXPECT_TRUE(fs::exists(list.string() + ".bad"));
}

// The gamepad from the library: Help shows the mapping as stored, in the window's language;
// Gamepad… runs the engine's settings page (`tpx --gamepad-settings`) as a process of its own,
// one at a time, and the library goes on when it ends.
TEST(LibraryWindow, GamepadHelpAndSettingsPage) {
  const fs::path work = fs::path(gOutput) / "gamepad";
  fs::remove_all(work);
  fs::create_directories(work / "config" / "tpx");
  setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
  std::ofstream(work / "config" / "tpx" / "gamepad.conf") << "a = cancel\nstart = none\n";
  LibraryWindow window((work / "library.txt").string(), QString::fromStdString(gBinary + "/src/app/tpx"),
                       {"--lang", "en"});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  window.findChild<QPushButton*>("help")->click();
  QApplication::processEvents();
  auto* box = window.findChild<QMessageBox*>("help-box");
  ASSERT_NE(box, nullptr);
  const QString shown = box->text();
  EXPECT_TRUE(shown.contains("A: cancel (right click, Escape)\n")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("Start: nothing\n")) << "the stored mapping, not the default";
  EXPECT_TRUE(shown.contains("B: cancel (right click, Escape)\n")) << "the default where the file says nothing";
  EXPECT_TRUE(shown.contains("Left stick: the pointer"));
  box->close();
  {
    std::string error;
    const std::unique_ptr<Texts> japanese = CreateQtTexts("ja", error);
    ASSERT_TRUE(japanese) << error;
    SetTexts(japanese.get());
    const QString text = window.HelpText();
    SetTexts(nullptr);
    EXPECT_TRUE(text.contains(QString::fromUtf8("ゲームパッド（「ゲームパッド…」で変更できます）:\n")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("A: キャンセル（右クリック・Escape）\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("スタート: なし\n")));
  }

  auto* gamepad = window.findChild<QPushButton*>("gamepad");
  gamepad->click();
  auto* page = window.findChild<QProcess*>("gamepad-settings");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->waitForStarted(30000));
  EXPECT_FALSE(gamepad->isEnabled()) << "one page at a time";
  // The child's command line, once its exec has replaced the one it inherited (a loaded
  // machine may show the forked copy's for a moment).
  std::string args;
  for (int tries = 0; tries < 200 && args.find("--gamepad-settings") == std::string::npos; ++tries) {
    if (tries) QTest::qWait(50);
    std::ifstream cmdline("/proc/" + std::to_string(page->processId()) + "/cmdline");
    args.assign(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
    for (char& c : args) if (c == '\0') c = ' ';
  }
  EXPECT_NE(args.find("tpx --lang en --gamepad-settings "), std::string::npos) << args;
  QTest::qWait(1500);
  EXPECT_EQ(page->state(), QProcess::Running) << "the page waits for the player";
  QSignalSpy ended(page, &QProcess::finished);
  page->terminate();
  ASSERT_TRUE(ended.wait(30000));
  QApplication::processEvents();
  EXPECT_TRUE(gamepad->isEnabled());
  EXPECT_TRUE(window.isVisible());
  window.close();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: library_window_test BINARY_DIR OUTPUT_DIR\n");
    return 2;
  }
  gBinary = argv[1];
  gOutput = argv[2];
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
