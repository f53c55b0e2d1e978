/*
 * Reads a file in chunks until end of file and writes one through the platform's atomic writer,
 * turning failures of either into a ScriptError that names the path and, where known, the system's
 * reason.
 */
#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diagnostics.h"
#include "platform/file.h"

namespace tpxscript {

std::string ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ScriptError("cannot read '" + path + "': " + std::strerror(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close may overwrite errno.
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
