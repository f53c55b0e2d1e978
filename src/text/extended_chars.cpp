/*
 * Translates between code points and two-byte codes by table position: the index divided by 188
 * picks the lead byte and the remainder picks the trail. CodePointOf computes the index, while
 * CodeOf finds it by binary search, so Assign must be given ascending code points.
 */
#include "text/extended_chars.h"

#include <algorithm>

namespace {

// The position in this list is part of each code's index, so reordering it would change what
// stored codes mean.
constexpr uint8_t kLeads[HExtendedCharacters::kLeadCount] = {0x85, 0x86, 0xEB, 0xEC, 0xEF, 0xF0, 0xF1, 0xF2,
                                                              0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9};

// Trail index 0-187 to the byte: 0x40-0x7E, then 0x80-0xFC.
uint8_t TrailByte(int k) { return uint8_t(k < 63 ? 0x40 + k : 0x80 + (k - 63)); }
// Skips 0x7F: 0x7E gives 62, 0x80 gives 63 and 0xFC gives 187.
int TrailIndex(uint8_t b) { return b >= 0x40 && b <= 0x7E ? b - 0x40 : b >= 0x80 && b <= 0xFC ? 63 + (b - 0x80) : -1; }
int LeadIndex(uint8_t b) {
  for (int k = 0; k < HExtendedCharacters::kLeadCount; ++k)
    if (kLeads[k] == b) return k;
  return -1;
}

}  // namespace

void HExtendedCharacters::Assign(const std::vector<uint32_t>& codePoints) {
  count_ = 0;
  for (uint32_t cp : codePoints) {
    if (count_ == kCapacity) break;
    codePoints_[count_++] = cp;
  }
}

void HExtendedCharacters::Clear() {
  // Old code points stay in the array but are out of reach, as both lookups stop at count_.
  count_ = 0;
  translationActive = false;
}

uint32_t HExtendedCharacters::CodePointOf(uint16_t code) const {
  const int lead = LeadIndex(uint8_t(code >> 8)), trail = TrailIndex(uint8_t(code & 0xFF));
  if (lead < 0 || trail < 0) return 0;
  // For 0x8641 the lead index is 1 and the trail index 1, giving 189; CodeOf turns 189 back into
  // 0x86 and 0x41.
  const int index = lead * kTrailCount + trail;
  return index < count_ ? codePoints_[index] : 0;
}

bool HExtendedCharacters::CodeOf(uint32_t codePoint, uint16_t& code) const {
  const uint32_t* end = codePoints_ + count_;
  const uint32_t* at = std::lower_bound(codePoints_, end, codePoint);
  if (at == end || *at != codePoint) return false;
  const int index = int(at - codePoints_);
  code = uint16_t(kLeads[index / kTrailCount] << 8 | TrailByte(index % kTrailCount));
  return true;
}

HExtendedCharacters& ExtendedCharacters() {
  static HExtendedCharacters table;
  return table;
}

bool IsAlphabeticCodePoint(uint32_t cp) {
  // The ranges start past the space and the no-break space, so neither counts as a letter. U+203B,
  // the reference mark, is cut out of the punctuation range.
  return (cp >= 0x21 && cp < 0x7F) || (cp >= 0xA1 && cp <= 0x24F) || (cp >= 0x370 && cp <= 0x52F) ||
         (cp >= 0x1E00 && cp <= 0x1FFF) || (cp >= 0x2010 && cp <= 0x205E && cp != 0x203B);
}

bool IsWordCodePoint(uint32_t cp) {
  // Adds the Hangul syllables, the jamo and the compatibility jamo.
  return IsAlphabeticCodePoint(cp) || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0x1100 && cp <= 0x11FF) ||
         (cp >= 0x3130 && cp <= 0x318F);
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | cp >> 6);
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // For example, U+3042 is written as E3 81 82.
    out += char(0xE0 | cp >> 12);
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | cp >> 18);
    out += char(0x80 | (cp >> 12 & 0x3F));
    out += char(0x80 | (cp >> 6 & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}
