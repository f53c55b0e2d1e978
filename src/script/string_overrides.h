// HStringOverrides: texts that the script sees in place of some of its string constants (a
// translation applied at run time). A String value keeps its offset in the image — jumps,
// exports, read marks and saves are untouched — and every read of its characters (AsString,
// concatenation, comparison) takes the replacement when its offset has one. Filled once at
// start-up, after the image is linked and before the first tick; empty, it changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct HStringOverrides {
  // Replaces the table: (offset, engine text without its NUL) pairs, each offset < imageSize.
  void Assign(uint32_t imageSize, std::vector<std::pair<uint32_t, std::string>> texts);
  void Clear();
  bool Empty() const { return entries_.empty(); }
  size_t Count() const { return entries_.size(); }

  // The replacement of the constant at `offset` (NUL-terminated), or null; `*length` gets its
  // length when given.
  const char* Find(uint32_t offset, size_t* length = nullptr) const {
    if (entries_.empty() || offset >= limit_ || !((marks_[offset >> 6] >> (offset & 63)) & 1)) return nullptr;
    return Lookup(offset, length);
  }

 private:
  const char* Lookup(uint32_t offset, size_t* length) const;

  struct Entry {
    uint32_t offset;
    uint32_t start;   // into storage_
    uint32_t length;
  };
  std::vector<uint64_t> marks_;  // one bit per image offset: has a replacement
  std::vector<Entry> entries_;   // sorted by offset
  std::string storage_;          // the texts, each followed by its NUL
  uint32_t limit_ = 0;
};
