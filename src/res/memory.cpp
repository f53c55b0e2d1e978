/*
 * Keeps one atomic byte total shared by all threads and checks it against a limit that can change
 * at run time.
 */
#include "res/memory.h"

#include <atomic>

#include "res/exception.h"

namespace {

std::atomic<int64_t> limit{kDefaultMemoryLimit};
std::atomic<int64_t> inUse{0};

}  // namespace

// Lowering the limit below the current total frees nothing; it only makes later reservations fail.
void SetMemoryLimit(int64_t bytes) { limit = bytes; }
int64_t MemoryLimit() { return limit; }
int64_t MemoryInUse() { return inUse; }

bool TryReserveMemory(size_t bytes) {
  if (bytes == 0) return true;
  if (bytes > size_t(INT64_MAX / 2)) return false;
  const int64_t n = int64_t(bytes);
  // Counted first, so two threads cannot both pass the last free bytes.
  if (inUse.fetch_add(n) + n > limit.load()) {
    inUse.fetch_sub(n);
    return false;
  }
  return true;
}

void ReserveMemory(size_t bytes) {
  if (!TryReserveMemory(bytes)) RaiseOutOfMemory();
}

void ReleaseMemory(size_t bytes) { inUse.fetch_sub(int64_t(bytes)); }
