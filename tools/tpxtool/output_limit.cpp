/*
 * Turns a size option into bytes, works out how large a block becomes when unpacked and words the
 * refusal, so that a caller can compare the two numbers before allocating.
 */
#include "output_limit.h"

#include <cerrno>
#include <cstdlib>

#include "res/heap.h"

bool ParseByteCount(const char* text, int64_t& bytes) {
  if (!text || !*text || *text == '-') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || end == text) return false;
  int shift = 0;
  if (*end == 'K' || *end == 'k') shift = 10, ++end;
  else if (*end == 'M' || *end == 'm') shift = 20, ++end;
  else if (*end == 'G' || *end == 'g') shift = 30, ++end;
  // The bound is checked before shifting so the result cannot overflow: with G, v may be at most
  // 8589934591. "4K" gives 4 << 10 = 4096.
  if (*end || v == 0 || v > (uint64_t(INT64_MAX) >> shift)) return false;
  bytes = int64_t(v << shift);
  return true;
}

int64_t UnpackedSize(const uint8_t* data, int32_t size) {
  if (!IsHzc1Block(data, size)) return size;
  auto le32 = [&](int at) {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
  };
  // Both 32-bit sizes are widened before adding, so the sum cannot wrap.
  return int64_t(le32(4)) + int64_t(le32(8));
}

std::string OutputTooLarge(const std::string& name, int64_t bytes, int64_t limit) {
  return name + " would be " + std::to_string(bytes) + " bytes, more than the limit of " + std::to_string(limit) +
         " (raise it with --max-output)";
}
