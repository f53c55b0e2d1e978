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
// With the texts' lengths known, the byte-equal prefix is found a word at a time (never
// reading past either text: the shorter one's NUL is the last byte compared). When the prefix
// is ASCII, every byte of it is a unit of its own and the first differing byte starts a unit;
// otherwise its units are walked from its start (a double-byte character whose second bytes
// differ is decided by them). The deciding unit's first-level key comes from a table.
#pragma once

#include <array>
#include <cstddef>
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

// FirstLevelKey by byte, 0 for a hyphen and an apostrophe (which the key cannot order), and 1
// for the NUL: a text that ends where the other goes on with a unit sorts first.
constexpr std::array<uint16_t, 256> MakeKeys() {
  std::array<uint16_t, 256> keys{};
  for (int c = 1; c < 256; ++c)
    keys[c] = IsIgnorable(static_cast<uint8_t>(c)) ? 0 : static_cast<uint16_t>(FirstLevelKey(static_cast<uint8_t>(c)));
  keys[0] = 1;
  return keys;
}
inline constexpr std::array<uint16_t, 256> kKeys = MakeKeys();

// W bytes at p as one integer, byte i in bits 8i .. 8i+7 (little-endian hosts).
template <int W>
inline uint64_t Load(const uint8_t* p) {
  if constexpr (W == 8) {
    uint64_t v;
    __builtin_memcpy(&v, p, 8);
    return v;
  } else if constexpr (W == 4) {
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
  } else if constexpr (W == 2) {
    uint16_t v;
    __builtin_memcpy(&v, p, 2);
    return v;
  } else {
    return *p;
  }
}

// The W bytes at `at`: true when they differ, `found` then the index of the first that does.
// With kHigh, the bits 7 of p's bytes are gathered into `high` (of the whole word: a byte from
// 0x80 on at or after the difference only sends the comparison the longer way).
template <bool kHigh, int W>
[[gnu::always_inline]] inline bool DiffersIn(const uint8_t* p, const uint8_t* q, size_t at, size_t& found,
                                             uint64_t& high) {
  const uint64_t x = Load<W>(p + at), diff = x ^ Load<W>(q + at);
  if (kHigh) high |= x & 0x8080808080808080ull;
  if (!diff) return false;
  found = at + static_cast<size_t>(__builtin_ctzll(diff) >> 3);
  return true;
}

// The index of the first byte at which p and q differ among their first m bytes (m when none
// does), reading only those bytes: whole words, the last one overlapping the one before it
// when m is no multiple of its width. With kHigh, `high` is nonzero when a byte before that
// index is 0x80 or more (and may be when only a later byte of the same word is).
template <bool kHigh>
[[gnu::always_inline]] inline size_t FirstDifference(const uint8_t* p, const uint8_t* q, size_t m, uint64_t& high) {
  size_t found = m;
  if (m >= 8) {
    size_t at = 0;
    for (; at + 8 <= m; at += 8)
      if (DiffersIn<kHigh, 8>(p, q, at, found, high)) return found;
    if (at < m) DiffersIn<kHigh, 8>(p, q, m - 8, found, high);
  } else if (m >= 4) {
    if (!DiffersIn<kHigh, 4>(p, q, 0, found, high)) DiffersIn<kHigh, 4>(p, q, m - 4, found, high);
  } else if (m >= 2) {
    if (!DiffersIn<kHigh, 2>(p, q, 0, found, high)) DiffersIn<kHigh, 2>(p, q, m - 2, found, high);
  } else if (m == 1) {
    DiffersIn<kHigh, 1>(p, q, 0, found, high);
  }
  return found;
}

// True when the first m bytes of p and q are the same, reading only those bytes: whole words,
// the last one overlapping the one before it (no index of the difference is needed).
inline bool SameBytes(const uint8_t* p, const uint8_t* q, size_t m) {
  if (m >= 8) {
    for (size_t at = 0; at + 8 < m; at += 8)
      if (Load<8>(p + at) != Load<8>(q + at)) return false;
    return Load<8>(p + m - 8) == Load<8>(q + m - 8);
  }
  if (m >= 4) return ((Load<4>(p) ^ Load<4>(q)) | (Load<4>(p + m - 4) ^ Load<4>(q + m - 4))) == 0;
  if (m >= 2) return ((Load<2>(p) ^ Load<2>(q)) | (Load<2>(p + m - 2) ^ Load<2>(q + m - 2))) == 0;
  return m == 0 || *p == *q;
}

// The order at the first differing unit (x = *p and y = *q differ), as the walk would give it.
// A text ending where the other goes on with a hyphen or an apostrophe takes the walk too,
// which sorts it first as well.
inline int DecideAtUnit(const uint8_t* p, const uint8_t* q) {
  const uint32_t kx = kKeys[*p], ky = kKeys[*q];
  if (kx && ky && kx != ky) return kx < ky ? -1 : 1;
  return CompareScriptText(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(q));
}

// The order when bytes from 0x80 on may lie before k, the first differing byte: the units
// from the start, a lead byte and its second byte whole while both lie before k.
[[gnu::noinline]] inline int OrderAfterHighBytes(const uint8_t* p, const uint8_t* q, size_t k) {
  size_t i = 0;
  while (i < k) {
    if (!IsCp932LeadByte(p[i])) {
      ++i;
    } else if (i + 1 < k) {
      i += 2;
    } else {
      // The same lead byte, different second bytes (or one text ending after the lead byte):
      // the unit's value decides.
      return p[k] < q[k] ? -1 : 1;
    }
  }
  return DecideAtUnit(p + k, q + k);
}

}  // namespace script_text_order

// <0, 0 or >0, always with the sign CompareScriptText(a, b) gives; la and lb are the texts'
// lengths (strlen).
inline int ScriptTextOrder(const char* a, size_t la, const char* b, size_t lb) {
  using namespace script_text_order;
  auto* p = reinterpret_cast<const uint8_t*>(a);
  auto* q = reinterpret_cast<const uint8_t*>(b);
  const size_t n = la < lb ? la : lb;
  uint64_t high = 0;
  // Byte n is a character or the NUL on both sides.
  const size_t k = FirstDifference<true>(p, q, n + 1, high);
  if (k > n) return 0;
  if (__builtin_expect(high != 0, 0)) return OrderAfterHighBytes(p, q, k);
  return DecideAtUnit(p + k, q + k);
}

inline int ScriptTextOrder(const char* a, const char* b) {
  return ScriptTextOrder(a, __builtin_strlen(a), b, __builtin_strlen(b));
}

// Byte-exact equality; la and lb are the texts' lengths (strlen).
inline bool ScriptTextsEqual(const char* a, size_t la, const char* b, size_t lb) {
  if (la != lb) return false;
  if (a == b) return true;
  return script_text_order::SameBytes(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), la);
}
