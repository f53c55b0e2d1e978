// QtSingleInstance: claim, connect, kill.
#include "qt_single_instance.h"

#include <QLocalSocket>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace {

constexpr int kConnectTimeoutMs = 500;
constexpr QByteArrayView kKillRequest = "KILL\n";

}  // namespace

QString QtSingleInstance::ServerName(const char* name) {
#if defined(__unix__) || defined(__APPLE__)
  return QString::fromUtf8(name) + QStringLiteral(" uid%1").arg(getuid());
#else
  return QString::fromUtf8(name) + QStringLiteral(" ") + qEnvironmentVariable("USERNAME");
#endif
}

bool QtSingleInstance::Claim(const char* name, std::function<void()> onKill) {
  const QString serverName = ServerName(name);
  {
    QLocalSocket probe;
    probe.connectToServer(serverName);
    if (probe.waitForConnected(kConnectTimeoutMs)) return false;  // another copy answers
  }
  // Nobody answers: a name left behind by a copy that died is taken over.
  QLocalServer::removeServer(serverName);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(serverName)) return true;  // run anyway; only the check is lost
  onKill_ = std::move(onKill);
  connect(&server_, &QLocalServer::newConnection, this, &QtSingleInstance::Accept);
  return true;
}

void QtSingleInstance::Accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // A plain second start connects and goes away; only the kill request acts.
      if (socket->bytesAvailable() < kKillRequest.size()) return;
      if (socket->read(kKillRequest.size()) == kKillRequest && onKill_) onKill_();
    });
  }
}

bool QtSingleInstance::SendKill(const char* name) {
  QLocalSocket socket;
  socket.connectToServer(ServerName(name));
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write(kKillRequest.data(), kKillRequest.size());
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectTimeoutMs);
  return true;
}
