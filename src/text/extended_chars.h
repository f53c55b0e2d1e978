// HExtendedCharacters: characters that cp932 cannot hold (Latin with diacritics beyond it,
// Hangul, simplified Chinese, ...), carried inside the engine's cp932 texts as two-byte codes
// on lead bytes that cp932 leaves unassigned. Every walker of engine text (PutChar, the lead-
// byte test, concatenation, comparison) already reads such a code as one two-byte character,
// so a translated text passes through texts, arrays and saves unchanged; the stylers and the
// conversion to UTF-8 turn a code back into its Unicode code point here.
//
// The codes are handed out by the translation loaded at start-up, in ascending order of code
// point over the characters it needs, so one translation always gives the same codes (a save
// made with it shows the same characters when it is loaded with it again). Without a
// translation the table is empty and no code is extended: original texts are read as before.
//
// Lead bytes, in the order they are used: 0x85, 0x86, 0xEB, 0xEC, 0xEF (unassigned in cp932),
// then 0xF0-0xF9 (cp932's user-defined area, which no font of ours draws); trail bytes
// 0x40-0x7E and 0x80-0xFC, as cp932's own. 2820 characters at most.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HExtendedCharacters {
  static constexpr int kLeadCount = 15;
  static constexpr int kTrailCount = 188;
  static constexpr int kCapacity = kLeadCount * kTrailCount;

  // True while a translation is in use (set at start-up with the table).
  bool translationActive = false;

  // Replaces the table with these code points (ascending, unique, at most kCapacity; extra
  // ones are dropped).
  void Assign(const std::vector<uint32_t>& codePoints);
  void Clear();
  int Count() const { return count_; }
  // The code point of an extended two-byte code (lead × 256 + trail), or 0 when the code is
  // not one of the table's.
  uint32_t CodePointOf(uint16_t code) const;
  // The two-byte code of a code point in the table; false when it has none.
  bool CodeOf(uint32_t codePoint, uint16_t& code) const;

 private:
  uint32_t codePoints_[kCapacity] = {};
  int count_ = 0;
};

// The process-wide table (filled once at start-up, before the first tick).
HExtendedCharacters& ExtendedCharacters();

// Unicode classes the stylers' translated layout needs.
// Letters of the alphabetic scripts a translation may use: Latin (beyond ASCII too), Greek,
// Cyrillic, and the general punctuation set in their text (quotes, dashes, ellipsis).
bool IsAlphabeticCodePoint(uint32_t cp);
// Characters written between spaces: the alphabetic ones above and Hangul (Korean breaks
// lines at its spaces). Han, kana and full-width forms break anywhere.
bool IsWordCodePoint(uint32_t cp);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, uint32_t cp);
