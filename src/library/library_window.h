// LibraryWindow: the game library on Qt Widgets. The list (picture, title, folder, last
// played), Add… (a chooser accepting a folder or a script image), Remove, Play and a double
// click to play; each game runs as `PROGRAM [ARGS] GAME_DIR` in a process of its own. Every
// control has an objectName ("games", "add", "remove", "play", "status", the chooser
// "chooser") so tests drive the real window.
#pragma once

#include <QFileDialog>
#include <QMainWindow>
#include <QProcess>
#include <QStringList>

#include <memory>
#include <string>

#include "library/game_library.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The folder chooser: a folder, or a script image inside one.
class GameChooser : public QFileDialog {
  Q_OBJECT
 public:
  explicit GameChooser(QWidget* parent);
  QString Chosen() const { return chosen_; }

 public slots:
  void accept() override;

 private:
  QString chosen_;
};

class LibraryWindow : public QMainWindow {
  Q_OBJECT
 public:
  // `program` plays a game; `args` go before the game folder (--lang, for one).
  LibraryWindow(std::string listFile, QString program, QStringList args);
  ~LibraryWindow() override;

  // Adds the game `path` names (a folder or a script image); false, said in the status line,
  // when it holds no game.
  bool AddGame(const QString& path);
  // Plays the selected game.
  void PlaySelected();
  void RemoveSelected();
  // The status line's text.
  QString Status() const;
  // Games started from here that still run.
  int Running() const;
  // The arguments given before the folder from now on.
  void SetArguments(QStringList args) { args_ = std::move(args); }

 signals:
  // A game started from here ended: its folder and exit status (-1: it crashed).
  void GameEnded(const QString& folder, int status);

 private:
  void Reload();
  void Fill();
  void ChooseAndAdd();
  void Play(const LibraryGame& game);
  void SetStatus(const QString& text);
  const LibraryGame* Selected() const;

  GameLibrary library_;
  QString program_;
  QStringList args_;
  QTreeWidget* list_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* play_ = nullptr;
  QLabel* status_ = nullptr;
  int running_ = 0;
};

// Shows the library and runs until it is closed (a QApplication must exist); returns the exit
// status (0). Games are played by `program`, with --lang `language` when one was asked for.
int RunLibraryWindow(const std::string& listFile, const std::string& program, const std::string& language);
