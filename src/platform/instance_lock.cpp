// InstanceLock on POSIX: flock on a file in the user's runtime folder.
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>


namespace {

constexpr char kLockSuffix[] = ".lock";
constexpr char kSocketSuffix[] = ".sock";

// FNV-1a, 64 bits: a stable name for a folder path, the same in every copy and every version.
uint64_t HashPath(const std::string& path) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : path) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// "tpx-1.22-u1000-": the single-instance name's version and the user id, kept short because a
// local socket's whole path must fit in 108 bytes.
std::string ClaimPrefix() { return "tpx-1.22-u" + std::to_string(getuid()) + "-"; }

std::string ClaimStem(const std::string& gameFolder) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx",
                static_cast<unsigned long long>(HashPath(InstanceLock::CanonicalFolder(gameFolder))));
  return InstanceLock::RuntimeFolder() + "/" + ClaimPrefix() + hash;
}

// A folder that is ours alone: a real folder (not a link), owned by this user, closed to others.
bool PrivateFolder(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

std::string InstanceLock::CanonicalFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
  if (ec) canonical = std::filesystem::absolute(folder, ec).lexically_normal();
  std::string text = canonical.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string InstanceLock::RuntimeFolder(std::string* error) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/' && PrivateFolder(xdg)) return xdg;
  // No usable runtime folder: a private one in the temporary folder, made if missing. One
  // that exists but is not ours alone is refused (someone else could take our claims).
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/tpx-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = dir + ": " + std::strerror(errno);
    return std::string();
  }
  if (!PrivateFolder(dir)) {
    if (error) *error = dir + " is not a private folder of this user";
    return std::string();
  }
  return dir;
}

std::string InstanceLock::LockPath(const std::string& gameFolder) { return ClaimStem(gameFolder) + kLockSuffix; }
std::string InstanceLock::SocketPath(const std::string& gameFolder) { return ClaimStem(gameFolder) + kSocketSuffix; }

bool InstanceLock::TryAcquire(const std::string& gameFolder, std::string& error) {
  Release();
  error.clear();
  if (RuntimeFolder(&error).empty()) return false;
  const std::string path = LockPath(gameFolder);
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) error = path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  fd_ = fd;
  // Who holds the claim: read by a second copy (its message) and by --kill.
  const std::string record = std::to_string(getpid()) + "\n" + CanonicalFolder(gameFolder) + "\n" +
                             SocketPath(gameFolder) + "\n";
  if (ftruncate(fd, 0) == 0) {
    ssize_t written = pwrite(fd, record.data(), record.size(), 0);
    (void)written;  // the record only informs; the lock itself is the claim
  }
  return true;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  close(fd_);  // drops the flock
  fd_ = -1;
}

InstanceLock::Holder InstanceLock::ReadHolder(const std::string& lockPath) {
  Holder h;
  const int fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return h;
  char buffer[8192];
  const ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0) return h;
  std::string text(buffer, size_t(n));
  size_t a = text.find('\n');
  size_t b = a == std::string::npos ? a : text.find('\n', a + 1);
  size_t c = b == std::string::npos ? b : text.find('\n', b + 1);
  if (c == std::string::npos) return h;
  h.pid = std::atoi(text.substr(0, a).c_str());
  h.folder = text.substr(a + 1, b - a - 1);
  h.socketPath = text.substr(b + 1, c - b - 1);
  return h;
}

std::vector<std::string> InstanceLock::AllLockPaths() {
  std::vector<std::string> paths;
  const std::string dir = RuntimeFolder();
  if (dir.empty()) return paths;
  const std::string prefix = ClaimPrefix();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + 5 &&
        name.compare(name.size() - 5, 5, kLockSuffix) == 0)
      paths.push_back(entry.path().string());
  }
  return paths;
}
