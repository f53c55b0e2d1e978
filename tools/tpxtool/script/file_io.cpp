#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diagnostics.h"
#include "platform/file.h"

namespace tpxscript {

std::string ReadWholeFile(const std::string& path) {
  // Opened without blocking and read only when it is a regular file: a FIFO or a device
  // given as a script, an image or an included file would wait or read for ever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw ScriptError("cannot read '" + path + "': " + std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ScriptError("cannot read '" + path + "': " + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file"));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      ::close(fd);
      throw ScriptError("cannot read '" + path + "': " + std::strerror(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  // Cleared so that a failure which sets no errno gets the generic text rather than a stale
  // reason.
  errno = 0;
  if (WriteNativeFileAtomically(path.c_str(), bytes.data(), bytes.size())) return;
  const int e = errno;
  throw ScriptError("cannot write '" + path + "': " + (e ? std::strerror(e) : "the file cannot be written"));
}

}  // namespace tpxscript
