// QtSingleInstance: claim, listen, raise, kill.
#include "qt_single_instance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/log.h"
#include "qt_modal.h"
#include "script/stop_request.h"

namespace {

constexpr int kAnswerTimeoutMs = 2000;
// A copy that holds the claim but is not listening yet is still starting: asked again for
// this long before the second copy gives up on raising it.
constexpr int kStartingCopyWaitMs = 5000;
constexpr QByteArrayView kKill = "KILL\n";
constexpr QByteArrayView kRaise = "RAISE\n";

// Who is at the other end of a request: its process id, or 0 where the system does not say.
// False for a peer of another user (the server is this user's only, so that is no copy of
// ours and is not obeyed).
bool PeerOfThisUser(const QLocalSocket& socket, long& pid) {
  pid = 0;
#ifdef SO_PEERCRED
  struct ucred peer = {};
  socklen_t size = sizeof peer;
  if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return true;
  pid = long(peer.pid);
  return peer.uid == getuid();
#else
  (void)socket;
  return true;
#endif
}

}  // namespace

// The server side, on its own thread: requests are acted on here, so a frozen engine thread
// does not keep them from being heard.
class QtInstanceListener : public QObject {
  Q_OBJECT
 public:
  QtInstanceListener(std::function<void()> onKill, std::function<void()> onRaise)
      : onKill_(std::move(onKill)), onRaise_(std::move(onRaise)) {}

  bool Listen(const QString& path) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // The claim is ours: whatever lies at the path was left by a copy that died.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) return false;
    connect(server_, &QLocalServer::newConnection, this, &QtInstanceListener::Accept);
    return true;
  }

 private:
  void Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Answer(socket); });
    }
  }

  void Answer(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
      if (socket->bytesAvailable() > 64) socket->abort();  // no request is that long
      return;
    }
    const QByteArray line = socket->readLine(64);
    long peer = 0;
    if (!PeerOfThisUser(*socket, peer)) {
      socket->abort();
      return;
    }
    if (line == kKill) {
      // Said before anything closes, so the line is there however the shut-down goes.
      if (peer > 0) LogNotice("closing: asked to by process %ld (tpx --kill)", peer);
      else LogNotice("closing: asked to by another process (tpx --kill)");
      RequestStop();
      QMetaObject::invokeMethod(qApp, onKill_, Qt::QueuedConnection);
    } else if (line == kRaise) {
      QMetaObject::invokeMethod(qApp, onRaise_, Qt::QueuedConnection);
    } else {
      socket->abort();
      return;
    }
    socket->write("OK " + QByteArray::number(qint64(getpid())) + "\n");
    socket->flush();
  }

  QLocalServer* server_ = nullptr;
  std::function<void()> onKill_;
  std::function<void()> onRaise_;
};

QtSingleInstance::QtSingleInstance() { thread_.setObjectName(QStringLiteral("tpx instance listener")); }

QtSingleInstance::~QtSingleInstance() { StopListener(); }

void QtSingleInstance::StartThread() { thread_.start(); }

void QtSingleInstance::StopListener() {
  const bool listening = listener_ != nullptr;
  if (listening) {
    QMetaObject::invokeMethod(listener_, [this] { delete listener_; }, Qt::BlockingQueuedConnection);
    listener_ = nullptr;
  }
  thread_.quit();  // also a thread started early that never got its listener
  thread_.wait();
  if (listening) lock_.Release();
}

bool QtSingleInstance::Claim(const char* gameFolder, std::function<void()> onKill) {
  const std::string folder = InstanceLock::CanonicalFolder(gameFolder);
  std::string error;
  if (!lock_.TryAcquire(folder, error)) {
    if (!error.empty()) {
      // No claim can be had at all: play anyway; only the check is lost.
      Log(LogLevel::Warn, "cannot check for another copy of the game (%s)", error.c_str());
      return true;
    }
    // The holder may be starting and not listen yet: ask again for a while.
    QElapsedTimer waited;
    waited.start();
    std::string answer;
    while ((answer = Request(InstanceLock::SocketPath(folder), "RAISE\n", kAnswerTimeoutMs)).empty() &&
           waited.elapsed() < kStartingCopyWaitMs && !lock_.TryAcquire(folder, error)) {
      QThread::msleep(50);
    }
    if (lock_.Held()) return Claim(gameFolder, std::move(onKill));  // the other copy ended meanwhile
    if (!answer.empty()) {
      // The pid from the answer: the lock file's record may still be the previous holder's.
      LogNotice("%s is already being played (pid %d); its window was brought to the front", folder.c_str(),
                std::atoi(answer.c_str() + 2));
    } else {
      const InstanceLock::Holder holder = InstanceLock::ReadHolder(InstanceLock::LockPath(folder));
      LogNotice("%s is already being played (pid %d), which did not answer", folder.c_str(), holder.pid);
    }
    return false;
  }
  auto onRaise = [window = window_] {
    if (!window) return;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
  };
  // A kill request closes the game without asking, also while a box or dialog waits for the
  // player (an error box at start-up has no owner window to go with).
  auto closeAll = [onKill = std::move(onKill)] {
    RejectOpenDialogs();
    if (onKill) onKill();
  };
  listener_ = new QtInstanceListener(std::move(closeAll), std::move(onRaise));
  listener_->moveToThread(&thread_);
  thread_.start();  // nothing when StartThread has started it
  bool listening = false;
  const QString path = QString::fromStdString(InstanceLock::SocketPath(folder));
  QMetaObject::invokeMethod(listener_, [&] { listening = listener_->Listen(path); }, Qt::BlockingQueuedConnection);
  if (!listening) Log(LogLevel::Warn, "cannot listen at %s: --kill will not reach this copy", qPrintable(path));
  return true;
}

std::string QtSingleInstance::Request(const std::string& socketPath, const char* line, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketPath));
  if (!socket.waitForConnected(timeoutMs)) return std::string();
  socket.write(line);
  if (!socket.waitForBytesWritten(timeoutMs)) return std::string();
  QElapsedTimer timer;
  timer.start();
  while (!socket.canReadLine() && timer.elapsed() < timeoutMs && socket.state() == QLocalSocket::ConnectedState)
    socket.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - timer.elapsed())));
  if (!socket.canReadLine()) return std::string();
  std::string answer = socket.readLine().trimmed().toStdString();
  socket.disconnectFromServer();
  return answer.rfind("OK", 0) == 0 ? answer : std::string();
}

std::vector<QtSingleInstance::KillReport> QtSingleInstance::SendKill(const char* gameFolder, int waitMs) {
  std::vector<std::string> locks;
  if (gameFolder) locks.push_back(InstanceLock::LockPath(gameFolder));
  else locks = InstanceLock::AllLockPaths();
  std::vector<KillReport> reached;
  std::vector<std::string> sockets;
  for (const std::string& lockPath : locks) {
    const std::string socketPath = lockPath.substr(0, lockPath.size() - 5) + ".sock";
    const std::string answer = Request(socketPath, "KILL\n", kAnswerTimeoutMs);
    if (answer.empty()) continue;
    const InstanceLock::Holder holder = InstanceLock::ReadHolder(lockPath);
    KillReport r;
    r.pid = std::atoi(answer.c_str() + 2);
    r.folder = holder.folder;
    reached.push_back(r);
    sockets.push_back(socketPath);
  }
  // A copy has ended when its server no longer accepts (it stops listening as its last act).
  QElapsedTimer timer;
  timer.start();
  for (size_t i = 0; i < reached.size(); ++i) {
    for (;;) {
      QLocalSocket probe;
      probe.connectToServer(QString::fromStdString(sockets[i]));
      if (!probe.waitForConnected(200)) {
        reached[i].ended = true;
        break;
      }
      probe.abort();
      if (timer.elapsed() >= waitMs) break;
      QThread::msleep(50);
    }
  }
  return reached;
}

#include "qt_single_instance.moc"
