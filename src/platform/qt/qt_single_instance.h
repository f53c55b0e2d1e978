// QtSingleInstance: the single-instance name as a local server. The running copy listens on
// the name; a second copy that can connect ends quietly, and "/KILL" connects and sends the
// kill request, which the running copy answers by closing without asking.
#pragma once

#include <QLocalServer>
#include <QObject>

#include <string>

#include "platform/single_instance.h"

class QtSingleInstance : public QObject, public SingleInstance {
  Q_OBJECT
 public:
  bool Claim(const char* name, std::function<void()> onKill) override;
  bool SendKill(const char* name) override;

  // The server name: the given name and the user id, so every user runs a copy of their own.
  static QString ServerName(const char* name);

 private:
  void Accept();
  QLocalServer server_;
  std::function<void()> onKill_;
};
