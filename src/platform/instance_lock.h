// InstanceLock: the claim one running copy holds on a game folder, per user. A lock file in the
// user's runtime folder ($XDG_RUNTIME_DIR, else a private folder "tpx-UID" in the temporary
// folder), named after the single-instance name, the user id and a hash of the game folder's
// canonical path, held with flock: taking it is atomic, so of two copies started at the same
// moment exactly one wins, and the kernel drops it when its holder dies (kill -9 included), so
// a dead copy never blocks the next start. The holder writes its pid and its folder into the
// file. Beside the lock lies the copy's local socket (the backend listens there only while it
// holds the lock). Names: "tpx-1.22-u<uid>-<hash>.lock" and ".sock".
#pragma once

#include <string>
#include <vector>

class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // Tries to take the claim on `gameFolder`. True when this process holds it now; false when
  // another copy holds it (or the runtime folder cannot be had: `error` then says why).
  bool TryAcquire(const std::string& gameFolder, std::string& error);
  bool Held() const { return fd_ >= 0; }
  void Release();

  // The files of one game folder's claim.
  static std::string LockPath(const std::string& gameFolder);
  static std::string SocketPath(const std::string& gameFolder);
  // The game folder as claims name it: canonical when it exists, else absolute and normal.
  static std::string CanonicalFolder(const std::string& folder);

  // What a lock file records about its holder (pid 0 when nothing readable is there).
  struct Holder {
    int pid = 0;
    std::string folder;
    std::string socketPath;
  };
  static Holder ReadHolder(const std::string& lockPath);
  // Every claim file of this user in the runtime folder (held or left by a copy that ended).
  static std::vector<std::string> AllLockPaths();

  // The user's runtime folder, made and checked on first use: a folder of this user that
  // nobody else may enter. Empty with `error` set when none can be had.
  static std::string RuntimeFolder(std::string* error = nullptr);

 private:
  int fd_ = -1;
};
