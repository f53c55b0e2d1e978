#include "res/cp932.h"

namespace {

uint8_t FoldAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + ('a' - 'A')) : c; }

bool IsIgnorable(uint8_t c) { return c == '-' || c == '\''; }

// One unit of a string under the script order: an ASCII byte, or from 0x80 on a single byte
// or a double-byte character.
struct Unit {
  uint32_t primary = 0;  // class and value, case folded
  uint8_t lower = 0;     // 1 for an upper-case letter (lower case sorts first)
};

enum : uint32_t { kSymbols = 1u << 24, kDigits = 2u << 24, kLetters = 3u << 24, kHigh = 4u << 24 };

// Reads the next unit that is not a hyphen or an apostrophe; false at the end of the text.
bool NextUnit(const uint8_t*& p, Unit& u) {
  while (*p && IsIgnorable(*p)) ++p;
  const uint8_t c = *p;
  if (!c) return false;
  ++p;
  u.lower = 0;
  if (c >= 0x80) {
    uint32_t value = uint32_t(c) << 8;
    if (IsCp932LeadByte(c) && *p) value |= *p++;
    u.primary = kHigh | value;
  } else if (c >= '0' && c <= '9') {
    u.primary = kDigits | c;
  } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    u.primary = kLetters | FoldAscii(c);
    u.lower = c <= 'Z' ? 1 : 0;
  } else {
    u.primary = kSymbols | c;
  }
  return true;
}

int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// First level: the units ignoring case; second: case, at the first letter that differs in it.
int CompareUnits(const uint8_t* p, const uint8_t* q) {
  int caseOrder = 0;
  for (;;) {
    Unit x, y;
    const bool hasX = NextUnit(p, x), hasY = NextUnit(q, y);
    if (!hasX || !hasY) return hasX ? 1 : hasY ? -1 : caseOrder;
    if (x.primary != y.primary) return x.primary < y.primary ? -1 : 1;
    if (!caseOrder && x.lower != y.lower) caseOrder = x.lower < y.lower ? -1 : 1;
  }
}

// Third level: the hyphens and apostrophes, each with the number of units before it; a text
// without one where the other has one sorts first.
int CompareIgnorables(const uint8_t* p, const uint8_t* q) {
  auto next = [](const uint8_t*& s, int64_t& position) -> int {
    for (; *s; ++s) {
      if (IsIgnorable(*s)) return *s++;
      if (IsCp932LeadByte(*s) && s[1]) ++s;
      ++position;
    }
    return 0;
  };
  int64_t i = 0, j = 0;
  for (;;) {
    const int x = next(p, i), y = next(q, j);
    if (!x || !y) return x ? 1 : y ? -1 : 0;
    if (i != j) return Sign(j - i);  // a later hyphen differs less from the plain text
    if (x != y) return Sign(x - y);
  }
}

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

int CompareScriptText(const char* a, const char* b) {
  auto* p = reinterpret_cast<const uint8_t*>(a);
  auto* q = reinterpret_cast<const uint8_t*>(b);
  if (int c = CompareUnits(p, q)) return c;
  if (int c = CompareIgnorables(p, q)) return c;
  // Units and marks agree: what is left to tell apart is bytes alone (never, in practice).
  return Sign(CompareText(a, b));
}
