// QtPlatform: owns the QApplication and the backend objects, in construction order.
#include "qt_platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/texts.h"
#include "qt_dialogs.h"
#include "qt_message_listeners.h"
#include "qt_movie_view.h"
#include "qt_single_instance.h"
#include "qt_window.h"

namespace {

// Ten seconds, in milliseconds; handed to QtSingleInstance::SendKill.
constexpr int kKillWaitMs = 10000;

// Qt's standard buttons and dialog texts as on the original desktop: in Japanese, from Qt's
// own translations.
void InstallTranslations(QCoreApplication& app) {
  if (!JapaneseTexts()) return;  // the engine speaks English: Qt's own texts as Qt has them
  auto* qt = new QTranslator(&app);
  // Qt builds the file name from these parts and falls back to shorter ones: qtbase_ja_JP first,
  // then qtbase_ja.
  if (qt->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(qt);
  else
    Log(LogLevel::Info, "Qt's Japanese translations are not installed; standard buttons stay in English");
}

class QtPlatformImpl : public QtPlatform {
 public:
  // QApplication keeps references to argc and argv, so the caller's variables must outlive this
  // object.
  QtPlatformImpl(int& argc, char** argv, int scale) : app_(argc, argv) {
    InstallTranslations(app_);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tpx/icon.png")));
    window_ = std::make_unique<QtWindow>();
    movieView_ = new QtMovieView(window_->GameArea());  // owned by the game area
    window_->SetScale(scale);
    window_->EnableScreenshotItem();
    dialogs_.SetOwner(window_.get());
    instance_.SetWindow(window_.get());
    accessibility_ = std::make_unique<QtMessageAccessibility>(window_->GameArea());
  }
  // The window goes last here, because the listener, the dialogs, the instance object and
  // movieView_ all point at it or at something inside it. Each is cut loose first, so none is left
  // with a pointer to a deleted widget. The application object is still alive at this point, as
  // widgets need.
  ~QtPlatformImpl() override {
    accessibility_.reset();
    dialogs_.SetOwner(nullptr);
    movieView_ = nullptr;
    instance_.SetWindow(nullptr);
    window_.reset();
  }

  // Lists the folder instead of opening a fixed name, so ICON.PNG is found on a case-sensitive
  // file system too. The search ends at the first match, whether or not its icon is used; without
  // a match the window keeps the application's icon.
  void UseGameIcon(const std::string& gameFolder) override {
    const QDir dir(QString::fromStdString(gameFolder));
    for (const QString& name : dir.entryList(QDir::Files)) {
      if (name.compare(QStringLiteral("icon.png"), Qt::CaseInsensitive) != 0) continue;
      const QIcon icon(dir.filePath(name));
      if (!icon.isNull()) window_->setWindowIcon(icon);
      return;
    }
  }

  Window* GetWindow() override { return window_.get(); }
  Dialogs* GetDialogs() override { return &dialogs_; }
  SingleInstance* GetSingleInstance() override { return &instance_; }
  MovieFrameSink* GetMovieSink() override { return movieView_; }
  MessageListener* GetClipboardListener() override { return &clipboard_; }
  MessageListener* GetAccessibilityListener() override { return accessibility_.get(); }
  void MakeStartThreads() override {
    instance_.StartThread();
    QDBusConnection::sessionBus();  // Qt keeps the connection (and its thread) for later users
  }

 private:
  // Declared first so that it is built before the members below and destroyed after them: no
  // widget may exist without the application object.
  QApplication app_;
  std::unique_ptr<QtWindow> window_;
  QtDialogs dialogs_;
  QtSingleInstance instance_;
  QtMovieView* movieView_ = nullptr;
  QtMessageClipboard clipboard_;
  std::unique_ptr<QtMessageAccessibility> accessibility_;
};

// A variable that is set but empty counts as not set.
bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The platform plugin Qt will pick: the one named by QT_QPA_PLATFORM, else a display server's.
bool NeedsDisplayServer() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || !*platform) return true;
  // Only the start is compared, so wayland-egl counts as needing a display, while offscreen does
  // not and lets Create go on without one.
  return !std::strncmp(platform, "xcb", 3) || !std::strncmp(platform, "wayland", 7);
}

void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    // Without this Qt aborts (a core dump) when it cannot open the display.
    Log(LogLevel::Info, "Qt: %s", qPrintable(text));
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    // DISPLAY is named first when both are set: with DISPLAY=:0 and WAYLAND_DISPLAY=wayland-0 the
    // message says the display ':0'. An empty variable is passed over.
    const std::string display = x11 && *x11 ? std::string("the display '") + x11 + "'"
                                : wayland && *wayland ? std::string("the display '") + wayland + "'"
                                                      : std::string("a display");
    std::fprintf(stderr, "tpx: error: cannot open %s; --headless runs without one\n", display.c_str());
    std::fflush(stderr);
    // _Exit runs no destructors or exit handlers and need not flush streams, hence the explicit
    // fflush before it.
    std::_Exit(1);
  }
  // Only Qt's debug messages go to the debug level; its warnings and critical messages are logged
  // as information.
  Log(type == QtDebugMsg ? LogLevel::Debug : LogLevel::Info, "Qt: %s", qPrintable(text));
}

}  // namespace

void QtPlatform::InstallMessageHandler() { qInstallMessageHandler(QtMessage); }

std::unique_ptr<QtPlatform> QtPlatform::Create(int& argc, char** argv, int scale, std::string& error) {
  // Checked before the application object is made, since Qt treats a missing display as fatal
  // there and the process would end in QtMessage. Here the caller gets null and an error it can
  // handle.
  if (NeedsDisplayServer() && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set; --headless runs without one";
    return nullptr;
  }
  // Must come before the construction below: the QApplication constructor loads the platform
  // plugin, and its failure messages should already reach QtMessage.
  InstallMessageHandler();
  return std::make_unique<QtPlatformImpl>(argc, argv, scale);
}

int QtPlatform::SendKill(const char* gameFolder) {
  // Static because QCoreApplication keeps references to its arguments for as long as it lives.
  static int argc = 1;
  static char program[] = "tpx";
  static char* argv[] = {program, nullptr};
  InstallMessageHandler();
  std::unique_ptr<QCoreApplication> app;
  // Only one application object may exist, so an existing one is reused. Otherwise a
  // QCoreApplication is enough, as nothing is shown, and it goes when this function returns.
  if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
  const std::vector<QtSingleInstance::KillReport> reached = QtSingleInstance::SendKill(gameFolder, kKillWaitMs);
  // Stays 0 when every copy reached has ended, and also when none was found. One copy still
  // running is enough for 1: of two reached, one ended and one not gives 1.
  int status = 0;
  for (const auto& r : reached) {
    if (r.ended) {
      LogNotice("closed the copy playing %s (pid %d)", r.folder.c_str(), r.pid);
    } else {
      Log(LogLevel::Error, "asked the copy playing %s (pid %d) to close; it is still running", r.folder.c_str(), r.pid);
      status = 1;
    }
  }
  if (reached.empty()) {
    if (gameFolder) LogNotice("no copy is playing %s", InstanceLock::CanonicalFolder(gameFolder).c_str());
    else LogNotice("no copy of the engine is running");
  }
  return status;
}
