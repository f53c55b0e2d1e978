// The library window.
#include "library/library_window.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <ctime>
#include <filesystem>

#include "platform/texts.h"
#include "script/stop_request.h"
#include "translation/translation.h"

namespace {

// Looks up the text under the "library" context, so the strings of this window share one group of
// translations.
QString T(const char* source) { return QString::fromStdString(Tr("library", source)); }

// The translation the game plays with when started from here (the one beside it for the
// locale's language), by its file name, or "none".
QString TranslationOf(const LibraryGame& g) {
  const HTranslationChoice choice = ChooseTranslation("", "", false, g.folder);
  // An empty file name means no translation was chosen; otherwise only the last part of the path
  // is shown, to keep the column short.
  if (choice.file.empty()) return T("none");
  return QString::fromStdString(std::filesystem::path(choice.file).filename().string());
}
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

constexpr int kPictureSize = 48;

QIcon GameIcon(const LibraryGame& game) {
  const std::string picture = GamePicture(game);
  if (!picture.empty()) {
    // A picture that is found but cannot be decoded gives a null pixmap and falls through to the
    // window icon, just as no picture does. The aspect ratio is kept, so a 96 by 64 picture
    // becomes 48 by 32.
    const QPixmap pixmap(Q(picture));
    if (!pixmap.isNull()) return QIcon(pixmap.scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  return QApplication::windowIcon();
}

QString LastPlayed(int64_t seconds) {
  // 0 is the list's mark for never played; a negative time is shown the same way.
  if (seconds <= 0) return T("Never");
  return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QLocale::ShortFormat);
}

}  // namespace

GameChooser::GameChooser(QWidget* parent) : QFileDialog(parent) {
  setObjectName("chooser");
  setWindowTitle(T("Choose a game folder or its script image (.bch)"));
  // Qt's own dialog, the same on every desktop (and one a test can drive).
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::Directory);
  // Directory mode alone would hide the files; they have to be visible for a script image to be
  // picked.
  setOption(QFileDialog::ShowDirsOnly, false);
  setNameFilter(T("Script images (*.bch)"));
  setDirectory(QDir::home());
}

// A folder is taken as the folder dialog takes it; a script image chosen inside one is taken
// too (the folder dialog alone would not close on a file).
void GameChooser::accept() {
  // Both branches store the choice before the dialog closes, because ChooseAndAdd reads Chosen()
  // as soon as exec() returns Accepted. For a file, QDialog::accept() is called directly, which
  // passes over the base class's directory check.
  const QStringList files = selectedFiles();
  if (!files.isEmpty() && QFileInfo(files.first()).isFile()) {
    chosen_ = files.first();
    QDialog::accept();
    return;
  }
  if (!files.isEmpty()) chosen_ = files.first();
  QFileDialog::accept();
}

LibraryWindow::LibraryWindow(std::string listFile, QString program, QStringList args)
    : library_(std::move(listFile)), program_(std::move(program)), args_(std::move(args)) {
  setObjectName("library");
  setWindowTitle(T("TPX — Game Library"));
  auto* central = new QWidget(this);
  list_ = new QTreeWidget(central);
  list_->setObjectName("games");
  list_->setColumnCount(4);
  list_->setHeaderLabels({T("Title"), T("Folder"), T("Last played"), T("Translation")});
  list_->setRootIsDecorated(false);
  list_->setIconSize(QSize(kPictureSize, kPictureSize));
  // Turned off so that the spare width goes to the folder column, the only one set to stretch, and
  // not to the last column.
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  list_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  list_->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
  auto* add = new QPushButton(T("&Add…"), central);
  add->setObjectName("add");
  remove_ = new QPushButton(T("&Remove"), central);
  remove_->setObjectName("remove");
  play_ = new QPushButton(T("&Play"), central);
  play_->setObjectName("play");
  play_->setDefault(true);
  status_ = new QLabel(central);
  status_->setObjectName("status");
  status_->setWordWrap(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(remove_);
  buttons->addStretch(1);
  buttons->addWidget(play_);
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(list_, 1);
  layout->addWidget(status_);
  layout->addLayout(buttons);
  setCentralWidget(central);
  resize(720, 420);

  connect(add, &QPushButton::clicked, this, &LibraryWindow::ChooseAndAdd);
  connect(remove_, &QPushButton::clicked, this, &LibraryWindow::RemoveSelected);
  connect(play_, &QPushButton::clicked, this, &LibraryWindow::PlaySelected);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { PlaySelected(); });
  // Connected before the first Fill(), which selects a row; remove_ and play_ must already exist,
  // since this handler uses both.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
    remove_->setEnabled(Selected() != nullptr);
    play_->setEnabled(Selected() != nullptr);
  });

  // Load() returns false only for a damaged list. A missing or unreadable one returns true with no
  // games, so no message is set here.
  if (!library_.Load()) {
    SetStatus(T("The game list %1 was damaged. It was kept as %2 and the library starts empty.")
                  .arg(Q(library_.File()), Q(library_.KeptAs())));
  }
  Fill();
}

LibraryWindow::~LibraryWindow() = default;

void LibraryWindow::SetStatus(const QString& text) { status_->setText(text); }
QString LibraryWindow::Status() const { return status_->text(); }
int LibraryWindow::Running() const { return running_; }

// The list as the file holds it now (a game started from here has written its last-played
// time), keeping the status line.
void LibraryWindow::Reload() {
  // When a game ends its status is set before this call, so the text stays unless the list turns
  // out to be damaged.
  if (!library_.Load()) {
    SetStatus(T("The game list %1 was damaged. It was kept as %2 and the library starts empty.")
                  .arg(Q(library_.File()), Q(library_.KeptAs())));
  }
  Fill();
}

// Rebuilds all rows from library_ without reading the file, and moves the selection to the first
// row. A caller that wants another row selected must do so afterwards.
void LibraryWindow::Fill() {
  list_->clear();
  for (const LibraryGame& g : library_.Games()) {
    auto* item = new QTreeWidgetItem(list_, {Q(g.title), Q(g.folder), LastPlayed(g.lastPlayed), TranslationOf(g)});
    item->setIcon(0, GameIcon(g));
    // The folder is the key that leads from a row back to its game; Add() keeps one entry per
    // folder, so it is unique.
    item->setData(0, Qt::UserRole, Q(g.folder));
  }
  if (list_->topLevelItemCount() > 0) {
    // The hint for an empty list appears only when the status line is empty, so a message about
    // damage or a failed write is not overwritten.
    list_->setCurrentItem(list_->topLevelItem(0));
  } else if (status_->text().isEmpty()) {
    SetStatus(T("No games yet: add a game folder with Add…, or start a game once with tpx GAME_DIR."));
  }
  remove_->setEnabled(Selected() != nullptr);
  play_->setEnabled(Selected() != nullptr);
}

// The pointer leads into the library's own vector, so Load(), Add() or Remove() makes it invalid.
// Null when no row is current or its folder is no longer listed.
const LibraryGame* LibraryWindow::Selected() const {
  const QTreeWidgetItem* item = list_->currentItem();
  if (!item) return nullptr;
  const std::string folder = item->data(0, Qt::UserRole).toString().toStdString();
  for (const LibraryGame& g : library_.Games()) {
    if (g.folder == folder) return &g;
  }
  return nullptr;
}

void LibraryWindow::ChooseAndAdd() {
  GameChooser chooser(this);
  if (chooser.exec() != QDialog::Accepted || chooser.Chosen().isEmpty()) return;
  AddGame(chooser.Chosen());
}

bool LibraryWindow::AddGame(const QString& path) {
  LibraryGame game;
  if (!FindGame(path.toStdString(), game)) {
    SetStatus(T("%1 holds no game: there is no script image (*.bch) in it.").arg(Q(game.folder)));
    return false;
  }
  // Save() rewrites the whole file, so the list is read again first; otherwise a last-played time
  // written meanwhile by a running game would be lost.
  library_.Load();
  // FindGame leaves lastPlayed at 0, which Add() takes as no new time: a game already listed with
  // time 500 keeps 500 and only its title is renewed.
  library_.Add(game);
  if (!library_.Save()) SetStatus(T("The game list %1 could not be written.").arg(Q(library_.File())));
  else SetStatus(QString());
  Fill();
  // Fill() selected the first row, but a new game may be further down: with games played at 500
  // and 300, one with time 0 lands in the third row.
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->data(0, Qt::UserRole).toString() == Q(game.folder)) list_->setCurrentItem(list_->topLevelItem(i));
  }
  return true;
}

void LibraryWindow::RemoveSelected() {
  const LibraryGame* game = Selected();
  if (!game) return;
  // Copied because Load() clears the vector that `game` points into.
  const std::string folder = game->folder;
  library_.Load();
  library_.Remove(folder);
  if (!library_.Save()) SetStatus(T("The game list %1 could not be written.").arg(Q(library_.File())));
  Fill();
}

void LibraryWindow::PlaySelected() {
  if (const LibraryGame* game = Selected()) Play(*game);
}

// The game runs in a process of its own: whatever ends it, the library stays.
void LibraryWindow::Play(const LibraryGame& game) {
  if (!QFileInfo(Q(game.folder)).isDir()) {
    SetStatus(T("The folder %1 is gone.").arg(Q(game.folder)));
    return;
  }
  auto* process = new QProcess(this);
  // The game's output goes straight to the standard output and error of the library's process.
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  const QString folder = Q(game.folder);
  const QString title = Q(game.title);
  // Folder and title are captured by value, since the list may be reloaded before the game ends
  // and the reference would then dangle. A crash is reported as -1, a normal end with the game's
  // own exit code.
  connect(process, &QProcess::finished, this, [this, process, folder, title](int code, QProcess::ExitStatus how) {
    --running_;
    const int status = how == QProcess::NormalExit ? code : -1;
    if (status != 0) SetStatus(T("%1 ended with an error (exit status %2).").arg(title).arg(status));
    else SetStatus(QString());
    // Deletion is deferred because the process object is still emitting this signal. Reload()
    // comes before GameEnded, so receivers find the rows already updated.
    process->deleteLater();
    Reload();
    emit GameEnded(folder, status);
  });
  connect(process, &QProcess::errorOccurred, this, [this, process, title](QProcess::ProcessError error) {
    // Qt emits no finished signal when a start fails, so the count is lowered here. Other errors,
    // such as a crash, are left to the finished handler; counting them here too would lower
    // running_ twice.
    if (error != QProcess::FailedToStart) return;
    --running_;
    SetStatus(T("%1 could not be started.").arg(title));
    process->deleteLater();
  });
  // Raised before start(), so that a failure to start has a count to take back.
  ++running_;
  SetStatus(T("Playing %1").arg(title));
  // The folder goes last, after a copy of args_: with --lang en and /games/a the command is
  // PROGRAM --lang en /games/a.
  process->start(program_, QStringList(args_) << folder);
}

int RunLibraryWindow(const std::string& listFile, const std::string& program, const std::string& language) {
  QStringList args;
  if (!language.empty()) args << "--lang" << Q(language);
  LibraryWindow window(listFile, Q(program), args);
  // SIGTERM and Ctrl+C set the engine's stop request; the library ends on it too.
  QTimer stop;
  // The stop request is a flag that wakes no event loop, so it is polled every 100 ms. Closing the
  // last window then lets exec() return.
  QObject::connect(&stop, &QTimer::timeout, &window, [&window] {
    if (StopRequested()) window.close();
  });
  stop.start(100);
  window.show();
  window.raise();
  window.activateWindow();
  return QApplication::exec();
}
