#include "res/cp932.h"

namespace {

uint8_t FoldAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + ('a' - 'A')) : c; }

}  // namespace

int CompareText(const char* a, const char* b) {
  auto* p = reinterpret_cast<const uint8_t*>(a);
  auto* q = reinterpret_cast<const uint8_t*>(b);
  while (*p && *p == *q) ++p, ++q;
  return int(*p) - int(*q);
}

int CompareTextNoCase(const char* a, const char* b) {
  auto* p = reinterpret_cast<const uint8_t*>(a);
  auto* q = reinterpret_cast<const uint8_t*>(b);
  for (;;) {
    uint8_t x = *p, y = *q;
    if (x == y && IsCp932LeadByte(x)) {
      // The same lead byte on both sides: the trail bytes are compared unfolded.
      ++p, ++q;
      if (*p != *q) return int(*p) - int(*q);
      if (!*p) return 0;
      ++p, ++q;
      continue;
    }
    x = FoldAscii(x);
    y = FoldAscii(y);
    if (x != y || !x) return int(x) - int(y);
    ++p, ++q;
  }
}
