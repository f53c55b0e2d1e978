/*
 * Builds a sorted table of replacements over one shared text buffer, plus a bitmap that lets Find
 * reject an offset before the binary search.
 */
#include "script/string_overrides.h"

#include <algorithm>

void HStringOverrides::Assign(uint32_t imageSize, std::vector<std::pair<uint32_t, std::string>> texts) {
  Clear();
  std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Rounded up to whole 64-bit words: 65 offsets need two.
  marks_.assign((size_t(imageSize) + 63) / 64, 0);
  limit_ = imageSize;
  for (const auto& [offset, text] : texts) {
    // Sorting made equal offsets adjacent, so checking the last kept entry catches repeats.
    if (offset >= imageSize || (!entries_.empty() && entries_.back().offset == offset)) continue;
    // An index, not a pointer, since storage_ may move as it grows.
    entries_.push_back(Entry{offset, uint32_t(storage_.size()), uint32_t(text.size())});
    storage_ += text;
    storage_ += '\0';
    marks_[offset >> 6] |= uint64_t(1) << (offset & 63);
  }
}

void HStringOverrides::Clear() {
  marks_.clear();
  entries_.clear();
  storage_.clear();
  limit_ = 0;
}

const char* HStringOverrides::Lookup(uint32_t offset, size_t* length) const {
  auto at = std::lower_bound(entries_.begin(), entries_.end(), offset,
                             [](const Entry& e, uint32_t o) { return e.offset < o; });
  if (at == entries_.end() || at->offset != offset) return nullptr;
  if (length) *length = at->length;
  // Valid until the next Assign or Clear.
  return storage_.data() + at->start;
}
