// cp932 (Shift-JIS) helpers: the lead-byte test and the two string comparisons the engine
// relies on. Both comparisons order names by their unsigned bytes; the case-insensitive one
// folds the single-byte ASCII letters A-Z to a-z and compares a double-byte character's two
// bytes as they are (its second byte may lie in the ASCII letter range: 0x83 0x41 "ア" and
// 0x83 0x61 "ヂ" are different characters).
#pragma once

#include <cstdint>

// True for a byte that starts a two-byte cp932 character (0x81-0x9F, 0xE0-0xFC).
inline bool IsCp932LeadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Case-sensitive comparison: <0, 0, >0 like strcmp, over unsigned bytes.
int CompareText(const char* a, const char* b);
// Case-insensitive comparison: as CompareText with single-byte ASCII letters folded to lower
// case. Pack archives are sorted and searched with it.
int CompareTextNoCase(const char* a, const char* b);

// The order of script string comparisons ("<", ">"): the desktop's user-locale order for
// ASCII text, not byte order. Letters compare ignoring case first, and lower case comes
// before upper case when that is all that differs ("a" < "B", "abc" < "ABC"); digits come
// before letters and other symbols before digits; hyphens and apostrophes count only when
// the strings are otherwise equal. Bytes from 0x80 on (a double-byte character as one unit)
// compare byte-wise, after all ASCII. 0 only for byte-equal strings.
int CompareScriptText(const char* a, const char* b);
