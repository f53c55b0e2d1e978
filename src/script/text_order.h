// The order of the script's "<" and ">" on texts: CompareScriptText's result (res/cp932.h),
// reached without its per-unit walk wherever that walk cannot change the answer. Inline: the
// interpreter compares texts in its loop, where most pairs are decided in the first bytes.
//
// A byte-equal prefix decides nothing in the script order: its units are equal, it holds no
// difference of case, and its hyphens and apostrophes stand at the same places on both sides.
// So the comparison starts at the first unit (a double-byte character counted whole) whose
// bytes differ. There most pairs are decided by that unit alone: one text ending there sorts
// first, and two units of different order classes or values (a digit and a letter, two
// letters other than one letter in two cases, two bytes from 0x80 on) decide the first level.
// Only a hyphen or an apostrophe there, or the same letter in two cases, needs the full walk,
// which starts at that unit.
//
// The prefix is passed with one test per byte while its bytes are ASCII (each one a unit of
// its own: no lead byte among them), and unit by unit from its first byte of 0x80 on; the
// deciding unit's first-level key comes from a table.
#pragma once

#include <array>
#include <cstdint>

#include "res/cp932.h"

namespace script_text_order {

// The first-level key of a single-byte ASCII unit that is no hyphen or apostrophe, in the
// order CompareScriptText gives them: symbols by byte, then digits, then letters ignoring
// case; every byte from 0x80 on after all of them.
constexpr uint32_t kSymbols = 1u << 8, kDigits = 2u << 8, kLetters = 3u << 8, kHigh = 4u << 8;
constexpr uint32_t FirstLevelKey(uint8_t c) {
  if (c >= 0x80) return kHigh | c;
  if (c >= '0' && c <= '9') return kDigits | c;
  if (c >= 'a' && c <= 'z') return kLetters | c;
  if (c >= 'A' && c <= 'Z') return kLetters | (c + ('a' - 'A'));
  return kSymbols | c;
}

constexpr bool IsIgnorable(uint8_t c) { return c == '-' || c == '\''; }

// FirstLevelKey by byte, 0 for a hyphen and an apostrophe (which the key cannot order).
constexpr std::array<uint16_t, 256> MakeKeys() {
  std::array<uint16_t, 256> keys{};
  for (int c = 0; c < 256; ++c)
    keys[c] = IsIgnorable(static_cast<uint8_t>(c)) ? 0 : static_cast<uint16_t>(FirstLevelKey(static_cast<uint8_t>(c)));
  return keys;
}
inline constexpr std::array<uint16_t, 256> kKeys = MakeKeys();

}  // namespace script_text_order

// <0, 0 or >0, always with the sign CompareScriptText(a, b) gives.
inline int ScriptTextOrder(const char* a, const char* b) {
  auto* p = reinterpret_cast<const uint8_t*>(a);
  auto* q = reinterpret_cast<const uint8_t*>(b);
  // The byte-equal prefix: ASCII bytes one test each, other bytes unit by unit.
  for (;;) {
    const uint8_t c = *p;
    if (c != *q) break;
    if (__builtin_expect(static_cast<uint8_t>(c - 1) < 0x7F, 1)) {
      ++p, ++q;
      continue;
    }
    if (!c) return 0;
    if (IsCp932LeadByte(c) && p[1]) {
      if (p[1] != q[1]) {
        // The same lead byte, different second bytes: the unit's value decides.
        return p[1] < q[1] ? -1 : 1;
      }
      p += 2, q += 2;
      continue;
    }
    ++p, ++q;
  }
  const uint8_t x = *p, y = *q;
  if (!x || !y) return x ? 1 : -1;  // a text that goes on after the other sorts after it
  const uint32_t kx = script_text_order::kKeys[x], ky = script_text_order::kKeys[y];
  if (kx && ky && kx != ky) return kx < ky ? -1 : 1;
  return CompareScriptText(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(q));
}
