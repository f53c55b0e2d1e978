// POSIX file access: game-path resolution (case, cp932 names, confinement beneath the
// folder, links included), reading, atomic writing and folder listing. See file.h.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/file.h"
#include "res/cp932.h"

namespace {

// --- cp932 <-> UTF-8 ---------------------------------------------------------------------

// One converter per direction and thread, opened on first use (opening one costs far more
// than a conversion).
struct Converter {
  iconv_t cd = iconv_t(-1);
  Converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Converter() {
    if (cd != iconv_t(-1)) iconv_close(cd);
  }
};

bool IsAscii(const std::string& s) {
  for (char c : s)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

bool Convert(Converter& converter, const std::string& in, std::string& out) {
  // ASCII is the same in cp932 and UTF-8 (0x5C and 0x7E included).
  if (IsAscii(in)) {
    out = in;
    return true;
  }
  iconv_t cd = converter.cd;
  if (cd == iconv_t(-1)) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.assign(in.size() * 4 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  if (r != size_t(-1)) r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
  // Characters the target cannot hold are refused too (glibc counts them as irreversible).
  if (r != 0 || srcLeft != 0) return false;
  out.resize(out.size() - dstLeft);
  return true;
}

// Length of the character starting at in[i] as the lossy conversions cut text: a lead byte
// and the byte after it in cp932, a whole encoded sequence in UTF-8 (bounded by the text).
size_t Cp932CharLength(const std::string& in, size_t i) {
  return IsCp932LeadByte(uint8_t(in[i])) && i + 1 < in.size() ? 2 : 1;
}

size_t Utf8CharLength(const std::string& in, size_t i) {
  const uint8_t b = uint8_t(in[i]);
  const size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  return std::min(n, in.size() - i);
}

// Converts `in` whole when it can, else character by character; a character that does not
// convert gives `replacement` for its first byte, and the next byte starts afresh.
std::string ConvertLossy(bool (*convert)(const std::string&, std::string&),
                         size_t (*charLength)(const std::string&, size_t), const std::string& in,
                         const char* replacement) {
  std::string out, one;
  if (convert(in, out)) return out;
  out.clear();
  for (size_t i = 0; i < in.size();) {
    const size_t n = charLength(in, i);
    if (convert(in.substr(i, n), one)) {
      out += one;
      i += n;
    } else {
      out += replacement;
      ++i;
    }
  }
  return out;
}

// --- registered game folders -------------------------------------------------------------

std::mutex foldersLock;
std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}

std::string Normalized(const char* folder) {
  std::string f(folder ? folder : "");
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

// Splits `path` into the longest registered game folder it lies in and the game part after
// that folder's "/". False for a native path.
bool SplitGamePath(const char* path, std::string& root, std::string& game) {
  std::lock_guard<std::mutex> hold(foldersLock);
  size_t best = 0;
  bool found = false;
  for (const std::string& f : Folders()) {
    size_t n = f.size();
    if (f == "/") n = 0;
    if (std::strncmp(path, f.data(), n) == 0 && (path[n] == '/' || (n && !path[n])) && (!found || n > best)) {
      best = n;
      found = true;
    }
  }
  if (!found) return false;
  root.assign(path, best ? best : 1);
  game.assign(path[best] ? path + best + 1 : "");
  return true;
}

// Splits a cp932 game part into its components. False when the part leaves the folder: it
// is absolute, or has a ".." component. Separators are "/" and a single-byte "\"; empty and
// "." components are skipped (no component at all designates the folder itself).
bool SplitComponents(const std::string& game, std::vector<std::string>& parts) {
  if (game.empty()) return true;
  if (game[0] == '/' || game[0] == '\\') return false;
  std::string current;
  auto flush = [&] {
    if (current == "..") return false;
    if (!current.empty() && current != ".") parts.push_back(current);
    current.clear();
    return true;
  };
  for (size_t i = 0; i < game.size(); ++i) {
    uint8_t c = uint8_t(game[i]);
    if (IsCp932LeadByte(c) && i + 1 < game.size()) {
      current += game[i];
      current += game[++i];
    } else if (c == '/' || c == '\\') {
      if (!flush()) return false;
    } else {
      current += char(c);
    }
  }
  return flush();
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// --- opening beneath a folder --------------------------------------------------------------

#ifndef O_PATH
#define O_PATH O_RDONLY
#endif

std::atomic<bool> manualWalkOnly{false};

// Opens `rel` (native, "/"-separated) beneath the folder open as `rootFd` by walking it one
// component at a time: symbolic links are followed, but an absolute one, a ".." above the
// folder or more than 40 links fail with EXDEV / ELOOP, as the kernel's own walk does.
int WalkBeneath(int rootFd, const std::string& rel, int flags) {
  std::vector<std::string> pending;  // components still to walk, the next one last
  auto pushPath = [&](const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
      size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      parts.push_back(path.substr(start, slash - start));
      start = slash + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  pushPath(rel);
  std::vector<int> chain{dup(rootFd)};
  auto closeChain = [&] {
    for (int fd : chain)
      if (fd >= 0) close(fd);
  };
  if (chain[0] < 0) return -1;
  int links = 0;
  while (!pending.empty()) {
    const std::string part = pending.back();
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (chain.size() == 1) {
        closeChain();
        errno = EXDEV;
        return -1;
      }
      close(chain.back());
      chain.pop_back();
      continue;
    }
    struct stat st;
    if (fstatat(chain.back(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int e = errno;
      closeChain();
      errno = e;
      return -1;
    }
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = readlinkat(chain.back(), part.c_str(), target, sizeof target - 1);
      if (n <= 0 || ++links > 40 || target[0] == '/') {
        closeChain();
        errno = n <= 0 ? ENOENT : links > 40 ? ELOOP : EXDEV;
        return -1;
      }
      pushPath(std::string(target, size_t(n)));
      continue;
    }
    const bool last = std::all_of(pending.begin(), pending.end(),
                                  [](const std::string& p) { return p.empty() || p == "."; });
    if (last) {
      const int fd = openat(chain.back(), part.c_str(), flags | O_NOFOLLOW);
      const int e = errno;
      closeChain();
      errno = e;
      return fd;
    }
    const int fd = openat(chain.back(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      closeChain();
      errno = e;
      return -1;
    }
    chain.push_back(fd);
  }
  // The walk ended on a folder (the root itself, or a link to a folder).
  const int fd = openat(chain.back(), ".", flags);
  const int e = errno;
  closeChain();
  errno = e;
  return fd;
}

// Opens `rel` beneath `rootFd`: the kernel's confined walk where it has one, else our own.
int OpenBeneath(int rootFd, const std::string& rel, int flags) {
#if defined(SYS_openat2) && __has_include(<linux/openat2.h>)
  if (!manualWalkOnly) {
    open_how how;
    std::memset(&how, 0, sizeof how);
    how.flags = uint64_t(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* path = rel.empty() ? "." : rel.c_str();
    // EAGAIN: a rename anywhere on the system during a ".." step, which the kernel cannot
    // prove harmless; the walk is simply asked again (then made by hand), never reported
    // as a missing file.
    int fd = -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
      do fd = int(syscall(SYS_openat2, rootFd, path, &how, sizeof how));
      while (fd < 0 && errno == EINTR);
      if (fd >= 0 || errno != EAGAIN) break;
    }
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != EAGAIN)) return fd;
  }
#endif
  return WalkBeneath(rootFd, rel, flags);
}

// One warning line for each link that would lead a game path out of its folder.
void WarnLeavingLink(const std::string& root, const std::string& rel) {
  static std::mutex lock;
  static std::set<std::string> warned;
  const std::string link = Join(root, rel);
  std::lock_guard<std::mutex> hold(lock);
  if (!warned.insert(link).second) return;
  std::fprintf(stderr, "tpx: warning: '%s' links outside the game folder; treated as not found\n", link.c_str());
}

// An open descriptor, closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  int Release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

// A game path resolved to a native path relative to its game folder.
struct GamePath {
  std::string root;  // the game folder, native
  Fd rootFd;
  std::string rel;   // native, relative to root ("" is the folder itself)
};

// The case-insensitive walk of a request's components. Each folder is listed at most once
// for each component index and the walk visits a bounded number of folders, so a folder full
// of links to itself ("a -> .", "A -> .") costs time linear in the request's length.
class GameWalk {
 public:
  GameWalk(GamePath& path, const std::vector<std::string>& parts, bool forCreate)
      : path_(path), parts_(parts), forCreate_(forCreate), budget_(16 + 4 * parts.size()) {}

  bool Run() {
    Fd top(OpenBeneath(path_.rootFd.fd, "", kFolderFlags));
    return top.fd >= 0 && From(std::string(), top.fd, 0);
  }

 private:
  bool From(const std::string& rel, int dirFd, size_t i) {
    if (i == parts_.size()) {
      path_.rel = rel;
      return true;
    }
    struct stat st;
    if (fstat(dirFd, &st) != 0 || budget_ == 0) return false;
    --budget_;
    if (!seen_.insert({uint64_t(st.st_dev), uint64_t(st.st_ino), i}).second) return false;
    const bool last = i + 1 == parts_.size();
    for (const std::string& entry : MatchEntries(dirFd, parts_[i])) {
      const std::string child = Join(rel, entry);
      if (last) {
        path_.rel = child;
        return true;
      }
      Fd sub(OpenBeneath(path_.rootFd.fd, child, kFolderFlags));
      if (sub.fd < 0) {
        if (errno == EXDEV) WarnLeavingLink(path_.root, child);
        continue;
      }
      if (From(child, sub.fd, i + 1)) return true;
    }
    std::string created;
    if (last && forCreate_ && Cp932ToUtf8(parts_[i], created)) {
      path_.rel = Join(rel, created);
      return true;
    }
    return false;
  }

  // The entries of the folder named `name` (cp932) ignoring ASCII case: the exact name
  // first, then the others in byte order.
  static std::vector<std::string> MatchEntries(int dirFd, const std::string& name) {
    std::vector<std::string> matches;
    std::string exact;
    struct stat st;
    if (Cp932ToUtf8(name, exact) && fstatat(dirFd, exact.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      matches.push_back(exact);
    const int listFd = openat(dirFd, ".", kFolderFlags);
    if (listFd < 0) return matches;
    DIR* d = fdopendir(listFd);
    if (!d) {
      close(listFd);
      return matches;
    }
    const size_t first = matches.size();
    while (dirent* e = readdir(d)) {
      std::string entry = e->d_name, entryCp932;
      if (entry == "." || entry == ".." || (first && entry == exact)) continue;
      if (Utf8ToCp932(entry, entryCp932) && CompareTextNoCase(entryCp932.c_str(), name.c_str()) == 0)
        matches.push_back(entry);
    }
    closedir(d);
    std::sort(matches.begin() + long(first), matches.end());
    return matches;
  }

  GamePath& path_;
  const std::vector<std::string>& parts_;
  const bool forCreate_;
  size_t budget_;
  std::set<std::tuple<uint64_t, uint64_t, size_t>> seen_;
};

// A request is at most this long; longer ones are not found without touching the disk.
constexpr size_t kMaxGamePart = 259;

// Resolves a game path; false for a native path (then `isGame` is false) or when the game
// path cannot be resolved.
bool ResolveGame(const char* path, bool forCreate, GamePath& out, bool& isGame) {
  std::string game;
  isGame = SplitGamePath(path, out.root, game);
  if (!isGame) return false;
  std::vector<std::string> parts;
  if (game.size() > kMaxGamePart || !SplitComponents(game, parts)) return false;
  // The folder itself may be a link: it is opened as named.
  out.rootFd.fd = open(out.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (out.rootFd.fd < 0) return false;
  return GameWalk(out, parts, forCreate).Run();
}

// Opens a path for reading with `flags`: a game path beneath its folder, a native one as
// given. -1 when it cannot be opened or resolved.
int OpenPath(const char* path, int flags) {
  GamePath game;
  bool isGame = false;
  if (ResolveGame(path, false, game, isGame)) {
    const int fd = OpenBeneath(game.rootFd.fd, game.rel, flags);
    if (fd < 0 && errno == EXDEV) WarnLeavingLink(game.root, game.rel);
    return fd;
  }
  return isGame ? -1 : open(path, flags);
}

// --- reading -----------------------------------------------------------------------------

class PosixFileReader final : public FileReader {
 public:
  explicit PosixFileReader(int fd) : fd_(fd) {}
  ~PosixFileReader() override { close(fd_); }
  int64_t Size() override {
    struct stat st;
    return fstat(fd_, &st) == 0 ? int64_t(st.st_size) : 0;
  }
  bool Seek(int64_t offset) override { return lseek(fd_, off_t(offset), SEEK_SET) == off_t(offset); }
  int64_t Read(void* buffer, int64_t count) override {
    int64_t done = 0;
    while (done < count) {
      ssize_t n = read(fd_, static_cast<char*>(buffer) + done, size_t(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    return done;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

std::atomic<unsigned> tempCounter{0};

// Temporary files are named ".PREFIX.HASH.PID-N.tpx-tmp": PREFIX is the start of the output's
// name (so a person sees what it belonged to), HASH a hash of the whole name (so the writer of
// the same output finds it again), PID the writing process. The name stays short for any
// output name the file system accepts.
constexpr const char kTempSuffix[] = ".tpx-tmp";

std::string NameHash(const std::string& base) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : base) h = (h ^ c) * 0x100000001b3ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

std::string TempPrefix(const std::string& base) {
  size_t n = std::min<size_t>(base.size(), 24);
  while (n > 0 && n < base.size() && (uint8_t(base[n]) & 0xC0) == 0x80) --n;  // whole UTF-8 characters
  return base.substr(0, n);
}

bool ProcessGone(long pid) { return pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH; }

// Removes the temporary files a killed writer of the same output left in the folder.
void RemoveStaleTemporaries(int dirFd, const std::string& base) {
  // Built by appending: "." + a temporary trips a false -Wrestrict of GCC 12 at -O3.
  std::string marker(1, '.');
  marker += NameHash(base);
  marker += '.';
  const int listFd = openat(dirFd, ".", kFolderFlags);
  if (listFd < 0) return;
  DIR* d = fdopendir(listFd);
  if (!d) {
    close(listFd);
    return;
  }
  std::vector<std::string> stale;
  const size_t suffix = sizeof kTempSuffix - 1;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() <= suffix + marker.size() || name[0] != '.' ||
        name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
      continue;
    const size_t at = name.rfind(marker);
    if (at == std::string::npos || at == 0) continue;
    const long pid = std::strtol(name.c_str() + at + marker.size(), nullptr, 10);
    if (pid != long(getpid()) && ProcessGone(pid)) stale.push_back(name);
  }
  closedir(d);
  for (const std::string& name : stale) unlinkat(dirFd, name.c_str(), 0);
}

// Writes `base` in the folder open as `dirFd` through a temporary file renamed over it.
bool WriteAtomicallyIn(int dirFd, const std::string& base, const void* data, size_t size) {
  if (base.empty() || base == "." || base == "..") return false;
  RemoveStaleTemporaries(dirFd, base);
  std::string stem(1, '.');  // appended, for the same reason as the marker above
  stem += TempPrefix(base);
  stem += '.';
  stem += NameHash(base);
  stem += '.';
  stem += std::to_string(getpid());
  stem += '-';
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = stem + std::to_string(tempCounter++) + kTempSuffix;
    fd = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  struct stat old;
  if (fstatat(dirFd, base.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
  bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && renameat(dirFd, temp.c_str(), dirFd, base.c_str()) == 0;
  if (!ok) {
    unlinkat(dirFd, temp.c_str(), 0);
    return false;
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  fsync(dirFd);
  return true;
}

void SplitLast(const std::string& path, std::string& dir, std::string& base) {
  const size_t slash = path.rfind('/');
  dir = slash == std::string::npos ? "" : path.substr(0, slash);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {
Converter& ToUtf8() {
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}
Converter& ToCp932() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}
}  // namespace

bool Cp932ToUtf8(const std::string& cp932, std::string& utf8) { return Convert(ToUtf8(), cp932, utf8); }

bool Utf8ToCp932(const std::string& utf8, std::string& cp932) { return Convert(ToCp932(), utf8, cp932); }

void PrepareTextConversions() {
  ToUtf8();
  ToCp932();
}

std::string Cp932ToUtf8Lossy(const std::string& cp932, const char* replacement) {
  return ConvertLossy(Cp932ToUtf8, Cp932CharLength, cp932, replacement);
}

std::string Utf8ToCp932Lossy(const std::string& utf8, const char* replacement) {
  return ConvertLossy(Utf8ToCp932, Utf8CharLength, utf8, replacement);
}

void RegisterGameFolder(const char* folder) {
  std::string f = Normalized(folder);
  if (f.empty()) return;
  std::lock_guard<std::mutex> hold(foldersLock);
  if (std::find(Folders().begin(), Folders().end(), f) == Folders().end()) Folders().push_back(f);
}

void ClearGameFolders() {
  std::lock_guard<std::mutex> hold(foldersLock);
  Folders().clear();
}

void UseManualBeneathWalk(bool manual) { manualWalkOnly = manual; }

std::unique_ptr<FileReader> OpenFileForReading(const char* path) {
  if (!path) return nullptr;
  // Opened without blocking, so a FIFO or a device named like a game file cannot hang the
  // engine; only a regular file is read.
  int fd = OpenPath(path, kReadFlags);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixFileReader>(fd);
}

bool FileExistsForReading(const char* path) { return OpenFileForReading(path) != nullptr; }

bool WriteFileAtomically(const char* path, const void* data, size_t size) {
  if (!path) return false;
  GamePath game;
  bool isGame = false;
  if (!ResolveGame(path, true, game, isGame)) return !isGame && WriteNativeFileAtomically(path, data, size);
  std::string dir, base;
  SplitLast(game.rel, dir, base);
  Fd dirFd(OpenBeneath(game.rootFd.fd, dir, kFolderFlags));
  if (dirFd.fd < 0 && errno == EXDEV) WarnLeavingLink(game.root, dir);
  return dirFd.fd >= 0 && WriteAtomicallyIn(dirFd.fd, base, data, size);
}

bool WriteNativeFileAtomically(const char* path, const void* data, size_t size) {
  if (!path) return false;
  std::string dir, base;
  SplitLast(path, dir, base);
  if (dir.empty() && path[0] == '/') dir.assign(1, '/');  // not = "/": a false -Wrestrict of GCC 12
  Fd dirFd(open(dir.empty() ? "." : dir.c_str(), kFolderFlags));
  return dirFd.fd >= 0 && WriteAtomicallyIn(dirFd.fd, base, data, size);
}

bool ListFolder(const char* path, std::vector<std::string>& names) {
  names.clear();
  if (!path) return false;
  GamePath game;
  bool isGame = false;
  const bool resolved = ResolveGame(path, false, game, isGame);
  if (isGame && !resolved) return false;
  int fd = isGame ? OpenBeneath(game.rootFd.fd, game.rel, kFolderFlags) : open(path, kFolderFlags);
  if (fd < 0) return false;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name, converted;
    if (name == "." || name == "..") continue;
    if (!isGame) names.push_back(name);
    else if (Utf8ToCp932(name, converted)) names.push_back(converted);
  }
  closedir(d);
  return true;
}
