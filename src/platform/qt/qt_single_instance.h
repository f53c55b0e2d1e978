// QtSingleInstance: the claim on a game folder (InstanceLock, taken before any socket is
// touched) and a QLocalServer on a thread of its own at the claim's socket path. The listener
// answers every request with one line once it has acted:
//   "RAISE\n" → the window is raised and activated (on the engine's thread); answer "OK PID"
//   "KILL\n"  → the stop request is set at once, then the close without asking is queued for
//               the engine's thread; answer "OK PID"
// SendKill is the client side of "/KILL": it reports only a copy that answered.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/single_instance.h"

class QtInstanceListener;

class QtSingleInstance : public QObject, public SingleInstance {
  Q_OBJECT
 public:
  QtSingleInstance();
  ~QtSingleInstance() override;

  // The window a RAISE request brings to the front (may be null).
  void SetWindow(QWidget* window) { window_ = window; }
  bool Claim(const char* gameFolder, std::function<void()> onKill) override;
  // Starts the listener's thread before Claim needs it: made at start-up, before the movie
  // libraries begin to load on a thread of their own (a thread created during that load waits
  // for all of it). Stopped with this object.
  void StartThread();

  // One copy a kill request reached.
  struct KillReport {
    int pid = 0;
    std::string folder;
    bool ended = false;  // the copy closed within the wait
  };
  // Asks the copy playing `gameFolder` (every copy of this user when null) to close, and waits
  // up to `waitMs` for each copy that answered to end. Returns the copies that answered.
  static std::vector<KillReport> SendKill(const char* gameFolder, int waitMs);
  // Sends one request line to the server at `socketPath`; the answer line, empty when nobody
  // answered.
  static std::string Request(const std::string& socketPath, const char* line, int timeoutMs);

 private:
  void StopListener();
  InstanceLock lock_;
  QThread thread_;
  QtInstanceListener* listener_ = nullptr;  // lives in thread_
  QPointer<QWidget> window_;
};
