// The two reference-counted pools of HSystem: 128 texts (strings built at run time) and 256
// sparse arrays, with their free lists and counts, and HArray, the sorted sparse array.
// Allocation and the count arithmetic live here; freeing an array's elements needs both
// pools, so AddRef of either pool is done through HSystem::AddTextRef / AddArrayRef.
//
// Counts are signed 16-bit, as the saved form has them. A count that would pass 32767 sticks
// there: the slot is never freed by counting again (one slot leaked until the pools are next
// reset or restored is safer than freeing a slot that is still referenced, and a count never
// wraps to a negative number). A per-slot `live` flag, derived from the free list, keeps a
// count change on a slot that is already free from freeing it a second time, which would put
// the slot into the free list twice and hand it out to two owners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "res/hstring.h"
#include "script/value.h"

struct HByteBuffer;

struct HArrayEntry {
  HValue value;
  int32_t key = 0;
};
static_assert(sizeof(HArrayEntry) == 12, "an array entry is 12 bytes: value, key");

// The storage of an array's entries and of a text's characters comes from these functions
// only (entries are raw storage: an array writes each entry as it counts it in, and reads none
// past its count; a text buffer is raw bytes, freed with std::free by HString), and for texts
// from the pool's kept blocks (HTextBlocks below). Growing entries keeps the first `from`
// ones, in place when the allocator can extend the block (a large array then moves no entry).
HArrayEntry* AllocateArrayEntries(int32_t n);
HArrayEntry* GrowArrayEntries(HArrayEntry* entries, int32_t from, int32_t to);  // from: as allocated
void FreeArrayEntries(HArrayEntry* entries, int32_t n);  // n: as allocated
char* AllocateTextStorage(size_t bytes);

// The blocks of a few texts freed lately, each kept with the length of the text it held, for
// the next text of exactly that length: a text built in a loop (s = a + b) most often replaces
// one of its own length, and takes over its block instead of a free and a fresh allocation.
// A kept block is not counted against the memory budget (its text gave its bytes back when it
// was freed; taking it counts them again), so the budget sees exactly what it would see
// without the blocks. Each pool keeps its own: copying or moving a pool leaves them where they
// are.
class HTextBlocks {
 public:
  static constexpr int kBlocks = 4;
  static constexpr size_t kMaxLength = 255;  // longer texts are freed as they go

  HTextBlocks() = default;
  HTextBlocks(const HTextBlocks&) {}
  HTextBlocks& operator=(const HTextBlocks&) { return *this; }
  ~HTextBlocks() { Clear(); }

  // A kept block of at least length + 1 bytes, no longer kept; null when none is.
  char* Take(size_t length) {
    for (int i = 0; i < kBlocks; ++i) {
      if (block_[i] && length_[i] == length) {
        char* b = block_[i];
        block_[i] = nullptr;
        return b;
      }
    }
    return nullptr;
  }
  // Keeps `block` (from std::malloc, at least length + 1 bytes) in place of the oldest one
  // kept, which is freed; false (nothing kept) when the text is too long to keep.
  bool Keep(char* block, size_t length);
  void Clear();
  int KeptCount() const;

 private:
  char* block_[kBlocks] = {};
  size_t length_[kBlocks] = {};
  int next_ = 0;  // the slot the next block goes to: the oldest
};

// Counts of the work arrays do when they grow, for tests that guard against quadratic growth
// by counting: storage reallocations, entries copied into new storage, and entries moved up
// by one to open a place for an inserted key.
struct HArrayGrowthCounts {
  int64_t reallocations = 0;
  int64_t entriesCopied = 0;
  int64_t entriesMoved = 0;
};
inline HArrayGrowthCounts gArrayGrowthCounts;

// `capacity` is the figure the saved form carries: the exact-size growth rule (a new key grows
// it to count + 1, Resize(n) to n) keeps it, and loads restore it. The storage behind it,
// `allocated` entries, grows geometrically, so that inserting a key is amortised constant
// time apart from moving the entries after it. Searches keep `lastMid` exactly as the
// bisection leaves it, also when a shortcut finds the entry without bisecting.
struct HArray {
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t step = 16;   // kept for the saved form; growth is by exactly one entry
  int32_t lastMid = 0;
  HArrayEntry* data = nullptr;
  int32_t allocated = 0;  // entries behind `data` (at least `capacity`); not saved

  HArray() = default;
  HArray(const HArray&) = delete;
  HArray& operator=(const HArray&) = delete;
  ~HArray() { FreeArrayEntries(data, allocated); }

  // Bisection over the sorted keys; null when the key is absent.
  HArrayEntry* Find(int32_t key) {
    if (HArrayEntry* e = FindInRun(key)) return e;
    return Bisect(key, nullptr);
  }
  // A key at its place in a run of consecutive keys from the first: the bisection would find
  // it there too, and the last entry it examines is the one found. Null otherwise.
  // Entry i is the place of key first + i; its own key says whether it holds it (the keys are
  // sorted and distinct). Every caller reads that entry's value next, so the test touches no
  // other memory.
  HArrayEntry* FindInRun(int32_t key) {
    if (count <= 0) return nullptr;
    const uint32_t i = static_cast<uint32_t>(key) - static_cast<uint32_t>(data[0].key);
    if (i >= static_cast<uint32_t>(count)) return nullptr;
    if (data[i].key != key) return nullptr;
    lastMid = static_cast<int32_t>(i);
    return &data[i];
  }
  // FindOrInsert's result for a key above all others when the storage has room for it (the
  // entry appended, value False, exactly as FindOrInsert leaves it); null otherwise, with
  // nothing changed.
  HArrayEntry* AppendInPlace(int32_t key) {
    if (count <= 0 || count >= allocated || data[count - 1].key >= key) return nullptr;
    lastMid = count - 1;
    HArrayEntry* e = &data[count];
    e->value = HValue();
    e->key = key;
    ++count;
    if (capacity < count) capacity = count;
    return e;
  }
  // The entry of that key, inserted (value False) at its ordered position when absent.
  HArrayEntry* FindOrInsert(int32_t key);
  // n = 0 frees the storage; n > capacity makes capacity n (reallocating when the storage
  // holds fewer); otherwise nothing.
  void Resize(int32_t n);
  // Hands the storage (`*allocatedOut` entries) over to the caller, who frees it with
  // FreeArrayEntries, and leaves the array empty.
  HArrayEntry* Detach(int32_t* allocatedOut);
  // Exchanges two arrays whole: the entries with the storage behind them and every field
  // that describes them. A restore puts checked arrays in place this way; exchanging the
  // entries without `allocated` would leave an array believing in storage it does not have.
  void Swap(HArray& other) noexcept;

 private:
  // The bisection itself; on a miss, `*insertAt` (when given) receives the ordered position.
  HArrayEntry* Bisect(int32_t key, int32_t* insertAt);
  HArrayEntry* InsertAt(int32_t position, int32_t key);
};

template <int N>
struct HPoolCounts {
  static constexpr int kSlots = N;
  int32_t inUse = 0;
  int16_t freeList[N];
  int16_t refCount[N];
  bool live[N];  // not saved: slot i is live when it is not among freeList[inUse .. N-1]

  static constexpr int kCountCeiling = 32767;

  HPoolCounts() { ResetCounts(); }
  void ResetCounts();
  // Takes the next free slot (count 1); -1 when all N are in use (the caller raises).
  int AllocateSlot() {
    if (inUse >= N) return -1;
    const int slot = freeList[inUse++];
    refCount[slot] = 1;
    live[slot] = true;
    return slot;
  }
  // refCount += delta with the sticky ceiling; true when the slot must now be freed.
  bool ChangeCount(int slot, int delta) {
    const int v = refCount[slot];
    if (v >= kCountCeiling) return false;  // sticky: never freed by counting again
    const int n = v + delta;
    if (n >= kCountCeiling) {
      refCount[slot] = kCountCeiling;
      return false;
    }
    refCount[slot] = static_cast<int16_t>(n < 0 ? (n < -32768 ? -32768 : n) : n);
    return n <= 0;
  }
  // Puts a freed slot back at the head of the free list.
  void ReturnSlot(int slot) {
    live[slot] = false;
    --inUse;
    freeList[inUse] = static_cast<int16_t>(slot);
  }
  // Rebuilds `live` from the free part of the list (entries inUse … N−1); false when a free
  // entry is out of range or repeats, or inUse is out of range (damaged saved data).
  bool RebuildLive();
};

// The lengths of string constants (by their offset in the script image) lately concatenated:
// a constant joined again and again is measured once. Good for one image: the pools are
// reset whenever an image is loaded. An entry is used only when the byte at its length is
// inside the file and a NUL, so even a stale one never reads past the string's file.
class HConstantLengths {
 public:
  static constexpr int kEntries = 64;

  HConstantLengths() { Clear(); }
  void Clear() {
    for (uint32_t& o : offset_) o = UINT32_MAX;
  }
  // The length of the constant `at` = the image's byte `offset` (< size, the file's length;
  // the image block ends in a NUL past the file).
  size_t Of(const char* at, uint32_t offset, uint32_t size) {
    const unsigned i = (offset ^ (offset >> 6)) & (kEntries - 1);
    if (offset_[i] == offset) {
      const uint32_t n = length_[i];
      if (n < size - offset && at[n] == 0) return n;
    }
    const size_t n = std::strlen(at);
    offset_[i] = offset;
    length_[i] = static_cast<uint32_t>(n);
    return n;
  }

 private:
  uint32_t offset_[kEntries];
  uint32_t length_[kEntries] = {};
};

struct HTextPool : HPoolCounts<128> {
  HString texts[128];
  HTextBlocks blocks;                 // not saved
  // Not saved: the text may hold characters of a translation (made from a replaced constant,
  // or restored from a save, whose texts may have been made so). Counts only while the
  // machine has replacements (HSystem::IsTranslated).
  bool translated[128] = {};
  HConstantLengths constantLengths;  // not saved
  // Not saved: each text's length (strlen of texts[i]), set wherever a text's characters are
  // set (a new text, a concatenation, a freed slot, a restore, a reset, a swap), so that the
  // comparisons read a text a word at a time without reading past it.
  uint32_t lengths[128] = {};

  // Storage for a text of `length` characters and its NUL, counted against the memory
  // budget (raises the out-of-memory HAllocException past it): a kept block of a freed text
  // of that length, or a new one. The caller fills it and a text adopts it.
  char* TakeStorage(size_t length);
  // Lets go of the characters of text `slot` (left on the shared empty string); a short
  // text's block is kept for the next text of its length. The slot itself is not returned.
  void FreeCharacters(int slot);

  void Reset();
  void Save(HByteBuffer& out) const;
  // Raises HException "データが途中で終わっています" for a damaged or truncated record.
  void Restore(HByteBuffer& in);
  // Exchanges the slots, their counts and their texts with `other`. The kept blocks and the
  // constant lengths stay with their pool: they belong to no text (a kept block is not
  // counted against the budget, so it may serve either pool's texts) and a restore keeps the
  // image whose constants were measured.
  void Swap(HTextPool& other) noexcept;
};

struct HArrayPool : HPoolCounts<256> {
  HArray arrays[256];

  void Reset();
  void Save(HByteBuffer& out) const;
  // Raises HException "データが途中で終わっています" for a damaged or truncated record;
  // `imageSize` bounds the String values the elements may hold.
  void Restore(HByteBuffer& in, uint32_t imageSize);
  // Exchanges the slots, their counts and their arrays (HArray::Swap) with `other`.
  void Swap(HArrayPool& other) noexcept;
};

// True when a value read from saved data is one the machine can hold: a known type, and for
// Text and Array a slot number inside its pool, for String an offset inside the image.
bool IsValidSavedValue(const HValue& v, uint32_t imageSize);
