// POSIX file access: game-path resolution (case, cp932 names, confinement), reading, atomic
// writing and folder listing. See file.h.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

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

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

// The entries of folder `dir` named `name` (cp932) ignoring ASCII case: the exact name first,
// then the others in byte order.
std::vector<std::string> MatchEntries(const std::string& dir, const std::string& name) {
  std::vector<std::string> matches;
  std::string exact;
  if (Cp932ToUtf8(name, exact) && Exists(Join(dir, exact))) matches.push_back(exact);
  DIR* d = opendir(dir.c_str());
  if (!d) return matches;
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

// Resolves parts[i...] inside `dir`, trying the matching folders in order until the rest of
// the path resolves too (a copied game may hold both "BG" and "bg"). With `forCreate` the
// last part may be new; it is then converted as it stands.
bool ResolveFrom(const std::string& dir, const std::vector<std::string>& parts, size_t i, bool forCreate,
                 std::string& native) {
  if (i == parts.size()) {
    native = dir;
    return true;
  }
  const bool last = i + 1 == parts.size();
  for (const std::string& entry : MatchEntries(dir, parts[i])) {
    std::string path = Join(dir, entry);
    if (last) {
      native = path;
      return true;
    }
    if (IsFolder(path) && ResolveFrom(path, parts, i + 1, forCreate, native)) return true;
  }
  std::string created;
  if (last && forCreate && Cp932ToUtf8(parts[i], created)) {
    native = Join(dir, created);
    return true;
  }
  return false;
}

// The native path of `path`; false when a game path cannot be resolved.
bool Resolve(const char* path, bool forCreate, std::string& native) {
  std::string root, game;
  if (!SplitGamePath(path, root, game)) {
    native = path;
    return true;
  }
  std::vector<std::string> parts;
  return SplitComponents(game, parts) && ResolveFrom(root, parts, 0, forCreate, native);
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

}  // namespace

bool Cp932ToUtf8(const std::string& cp932, std::string& utf8) {
  thread_local Converter converter("UTF-8", "CP932");
  return Convert(converter, cp932, utf8);
}

bool Utf8ToCp932(const std::string& utf8, std::string& cp932) {
  thread_local Converter converter("CP932", "UTF-8");
  return Convert(converter, utf8, cp932);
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

std::unique_ptr<FileReader> OpenFileForReading(const char* path) {
  std::string native;
  if (!path || !Resolve(path, false, native)) return nullptr;
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // A folder opens on POSIX, but is no file to read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFileReader>(fd);
}

bool FileExistsForReading(const char* path) { return OpenFileForReading(path) != nullptr; }

bool WriteFileAtomically(const char* path, const void* data, size_t size) {
  std::string native;
  return path && Resolve(path, true, native) && WriteNativeFileAtomically(native.c_str(), data, size);
}

bool WriteNativeFileAtomically(const char* path, const void* data, size_t size) {
  if (!path) return false;
  const std::string native = path;
  size_t slash = native.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
  std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
  if (base.empty()) return false;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir + "/." + base + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(tempCounter++);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  struct stat old;
  if (stat(native.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
  bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), native.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here leaves a complete file either way.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  return true;
}

bool ListFolder(const char* path, std::vector<std::string>& names) {
  names.clear();
  std::string root, game, native;
  if (!path || !Resolve(path, false, native)) return false;
  bool gamePath = SplitGamePath(path, root, game);
  DIR* d = opendir(native.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name, converted;
    if (name == "." || name == "..") continue;
    if (!gamePath) names.push_back(name);
    else if (Utf8ToCp932(name, converted)) names.push_back(converted);
  }
  closedir(d);
  return true;
}
