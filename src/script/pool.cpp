// The pools' slot bookkeeping, the sorted sparse array, and the pools' saved forms.
#include "script/pool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "res/exception.h"
#include "res/heap.h"
#include "res/memory.h"
#include "res/messages.h"

namespace {

// A saved array may have room beyond its entries (never more than this much: a larger
// figure is damage, and would make a load allocate without bound).
constexpr int32_t kMaxSpareCapacity = 1024;

[[noreturn]] void RaiseDamaged() { RaiseException("%s", kMsgDataTruncated); }

}  // namespace

// ---- storage ----

// Array and text storage is counted against the memory budget: past it, or when the
// allocator is exhausted, the game ends with the out-of-memory message.
HArrayEntry* AllocateArrayEntries(int32_t n) { return GrowArrayEntries(nullptr, 0, n); }

// An entry is a plain aggregate of bytes: the block realloc gives is its storage, the kept
// entries carried over as they are. The budget sees what a fresh block and a copy would make
// it see: the new block counted while the old one still is, then the old one given back; when
// the allocator fails, the old block and the budget stay as they were.
HArrayEntry* GrowArrayEntries(HArrayEntry* entries, int32_t from, int32_t to) {
  static_assert(std::is_trivially_copyable_v<HArrayEntry> && std::is_trivially_destructible_v<HArrayEntry>);
  const size_t bytes = sizeof(HArrayEntry) * static_cast<size_t>(to);
  ReserveMemory(bytes);
  void* block = std::realloc(entries, bytes);
  if (!block) {
    ReleaseMemory(bytes);
    RaiseOutOfMemory();
  }
  ReleaseMemory(sizeof(HArrayEntry) * static_cast<size_t>(from));
  return static_cast<HArrayEntry*>(block);
}

void FreeArrayEntries(HArrayEntry* entries, int32_t n) {
  if (!entries) return;
  ReleaseMemory(sizeof(HArrayEntry) * static_cast<size_t>(n));
  std::free(entries);
}

// The text adopts the storage (HString), which gives its length + 1 bytes back when freed:
// `bytes` is always the text's length + 1.
char* AllocateTextStorage(size_t bytes) {
  ReserveMemory(bytes);
  char* p = static_cast<char*>(std::malloc(bytes));
  if (!p) {
    ReleaseMemory(bytes);
    RaiseOutOfMemory();
  }
  return p;
}

// ---- kept text blocks ----

bool HTextBlocks::Keep(char* block, size_t length) {
  if (length > kMaxLength) return false;
  if (block_[next_]) std::free(block_[next_]);
  block_[next_] = block;
  length_[next_] = length;
  next_ = (next_ + 1) % kBlocks;
  return true;
}

void HTextBlocks::Clear() {
  for (char*& b : block_) {
    std::free(b);
    b = nullptr;
  }
}

int HTextBlocks::KeptCount() const {
  int n = 0;
  for (const char* b : block_) n += b != nullptr;
  return n;
}

char* HTextPool::TakeStorage(size_t length) {
  if (char* b = blocks.Take(length)) {
    if (!TryReserveMemory(length + 1)) {
      blocks.Keep(b, length);
      RaiseOutOfMemory();
    }
    return b;
  }
  return AllocateTextStorage(length + 1);
}

void HTextPool::FreeCharacters(int slot) {
  HString& s = texts[slot];
  if (s.IsSharedEmpty()) return;
  const size_t length = std::strlen(s.Text());
  // The block leaves the string without the string freeing it: a new string on the shared
  // empty string is made in its place (the old one's destructor would free the block), and
  // the bytes it counted are given back here, as its release would have.
  char* block = const_cast<char*>(s.Text());
  new (&s) HString();
  lengths[slot] = 0;
  ReleaseMemory(length + 1);
  if (!blocks.Keep(block, length)) std::free(block);
}

// ---- HArray ----

HArrayEntry* HArray::Bisect(int32_t key, int32_t* insertAt) {
  int32_t lo = 0, hi = count - 1;
  lastMid = 0;
  while (hi >= lo) {
    int32_t mid = lo + (hi - lo) / 2;
    lastMid = mid;
    int32_t k = data[mid].key;
    if (k == key) return &data[mid];
    if (k < key) lo = mid + 1;
    else hi = mid - 1;
  }
  // Every entry below lo has a smaller key, every one from lo on a larger one.
  if (insertAt) *insertAt = lo;
  return nullptr;
}

HArrayEntry* HArray::FindOrInsert(int32_t key) {
  if (count == 0) {
    lastMid = 0;  // the bisection of an empty array examines nothing
    return InsertAt(0, key);
  }
  // A key above all others (arrays filled in order): the bisection would walk up to the last
  // entry and stop there.
  if (data[count - 1].key < key) {
    lastMid = count - 1;
    return InsertAt(count, key);
  }
  if (HArrayEntry* e = FindInRun(key)) return e;
  int32_t position = 0;
  if (HArrayEntry* e = Bisect(key, &position)) return e;
  return InsertAt(position, key);
}

HArrayEntry* HArray::InsertAt(int32_t position, int32_t key) {
  Resize(count + 1);
  const int32_t moved = count - position;
  if (moved > 0) {
    std::memmove(static_cast<void*>(data + position + 1), data + position, sizeof(HArrayEntry) * static_cast<size_t>(moved));
    gArrayGrowthCounts.entriesMoved += moved;
  }
  data[position].value = HValue();
  data[position].key = key;
  ++count;
  return &data[position];
}

void HArray::Resize(int32_t n) {
  if (n == 0) {
    FreeArrayEntries(data, allocated);
    data = nullptr;
    capacity = count = allocated = 0;
  } else if (n > capacity) {
    if (n > allocated) {
      // Half as much again, and at least 8: a run of one-key growths reallocates O(log n)
      // times and copies every entry a bounded number of times.
      int64_t grown = static_cast<int64_t>(allocated) + allocated / 2;
      if (grown < 8) grown = 8;
      if (grown < n) grown = n;
      if (grown > INT32_MAX) grown = INT32_MAX;
      data = GrowArrayEntries(data, allocated, static_cast<int32_t>(grown));
      allocated = static_cast<int32_t>(grown);
      ++gArrayGrowthCounts.reallocations;
      gArrayGrowthCounts.entriesCopied += count;
    }
    capacity = n;
  }
}

HArrayEntry* HArray::Detach(int32_t* allocatedOut) {
  HArrayEntry* d = data;
  *allocatedOut = allocated;
  data = nullptr;
  capacity = count = allocated = 0;
  return d;
}

// Every field, so that whatever describes the storage travels with it. A field added to
// HArray changes its size and stops the build here until it is exchanged too.
void HArray::Swap(HArray& other) noexcept {
  static_assert(sizeof(HArray) == 5 * sizeof(int32_t) + sizeof(HArrayEntry*) + (sizeof(void*) == 8 ? 4 : 0),
                "HArray::Swap must exchange every field of HArray");
  std::swap(capacity, other.capacity);
  std::swap(count, other.count);
  std::swap(step, other.step);
  std::swap(lastMid, other.lastMid);
  std::swap(data, other.data);
  std::swap(allocated, other.allocated);
}

// ---- slot bookkeeping ----

template <int N>
void HPoolCounts<N>::ResetCounts() {
  inUse = 0;
  for (int i = 0; i < N; ++i) {
    freeList[i] = static_cast<int16_t>(i);
    refCount[i] = 0;
    live[i] = false;
  }
}

template <int N>
bool HPoolCounts<N>::RebuildLive() {
  if (inUse < 0 || inUse > N) return false;
  // Only entries inUse … N−1 name slots (the free ones): a freed slot is written over the
  // entry of the last one handed out, so after frees out of order the entries below inUse
  // repeat and miss slots, and mean nothing.
  for (int i = 0; i < N; ++i) live[i] = true;
  for (int i = inUse; i < N; ++i) {
    const int s = freeList[i];
    if (s < 0 || s >= N || !live[s]) return false;
    live[s] = false;
  }
  return true;
}

template struct HPoolCounts<128>;
template struct HPoolCounts<256>;

// ---- the pools ----

void HTextPool::Reset() {
  ResetCounts();
  for (HString& s : texts) s.Set(nullptr);
  for (uint32_t& n : lengths) n = 0;
  for (bool& t : translated) t = false;
  blocks.Clear();
  constantLengths.Clear();
}

void HArrayPool::Reset() {
  ResetCounts();
  for (HArray& a : arrays) {
    a.Resize(0);
    a.step = 16;
    a.lastMid = 0;
  }
}

// The counts (free list, reference counts, live flags) are plain data of the base.
template <int N>
static void SwapCounts(HPoolCounts<N>& a, HPoolCounts<N>& b) noexcept {
  std::swap(a, b);
}

void HTextPool::Swap(HTextPool& other) noexcept {
  SwapCounts<128>(*this, other);
  for (int i = 0; i < kSlots; ++i) std::swap(texts[i], other.texts[i]);
  for (int i = 0; i < kSlots; ++i) std::swap(lengths[i], other.lengths[i]);
}

void HArrayPool::Swap(HArrayPool& other) noexcept {
  SwapCounts<256>(*this, other);
  for (int i = 0; i < kSlots; ++i) arrays[i].Swap(other.arrays[i]);
}

template <int N>
static void SaveLists(const HPoolCounts<N>& p, HByteBuffer& out) {
  out.Write(p.freeList, sizeof p.freeList);
  out.Write(p.refCount, sizeof p.refCount);
}

template <int N>
static void RestoreLists(HPoolCounts<N>& p, HByteBuffer& in) {
  in.Read(p.freeList, sizeof p.freeList);
  in.Read(p.refCount, sizeof p.refCount);
  if (!p.RebuildLive()) RaiseDamaged();
}

void HTextPool::Save(HByteBuffer& out) const {
  out.WriteValue<int32_t>(inUse);
  for (const HString& s : texts) out.WriteString(s);
  SaveLists(*this, out);
}

// A record refused half-way leaves the pool reset, never with a free list that could hand
// out a slot outside the pool.
void HTextPool::Restore(HByteBuffer& in) {
  try {
    inUse = in.ReadValue<int32_t>();
    for (int i = 0; i < kSlots; ++i) {
      in.ReadString(texts[i]);
      lengths[i] = static_cast<uint32_t>(std::strlen(texts[i].Text()));
    }
    RestoreLists(*this, in);
    for (bool& t : translated) t = true;
  } catch (HException*) {
    Reset();
    throw;
  }
}

void HArrayPool::Save(HByteBuffer& out) const {
  out.WriteValue<int32_t>(inUse);
  for (const HArray& a : arrays) {
    out.WriteValue<int32_t>(a.capacity);
    out.WriteValue<int32_t>(a.count);
    out.WriteValue<int32_t>(a.step);
    out.WriteValue<int32_t>(a.lastMid);
    for (int32_t i = 0; i < a.count; ++i) {
      uint8_t bytes[8];
      a.data[i].value.ToBytes(bytes);
      out.Write(bytes, 8);
      out.WriteValue<int32_t>(a.data[i].key);
    }
  }
  SaveLists(*this, out);
}

static void RestoreArray(HArray& a, HByteBuffer& in, uint32_t imageSize) {
  int32_t capacity = in.ReadValue<int32_t>();
  int32_t count = in.ReadValue<int32_t>();
  int32_t step = in.ReadValue<int32_t>();
  int32_t lastMid = in.ReadValue<int32_t>();
  int32_t remaining = in.size - in.position;
  if (count < 0 || capacity < count || capacity - count > kMaxSpareCapacity || count > remaining / 12)
    RaiseDamaged();
  a.Resize(0);
  if (capacity > 0) a.Resize(capacity);
  for (int32_t i = 0; i < count; ++i) {
    HArrayEntry& e = a.data[i];
    e.value = HValue::FromBytes(in.Take(8));
    e.key = in.ReadValue<int32_t>();
    // The array is searched by bisection: its keys must be strictly ascending.
    if (!IsValidSavedValue(e.value, imageSize) || (i > 0 && e.key <= a.data[i - 1].key)) {
      a.count = i;
      RaiseDamaged();
    }
    a.count = i + 1;
  }
  a.count = count;
  a.step = step;
  a.lastMid = lastMid;
}

void HArrayPool::Restore(HByteBuffer& in, uint32_t imageSize) {
  try {
    inUse = in.ReadValue<int32_t>();
    for (HArray& a : arrays) RestoreArray(a, in, imageSize);
    RestoreLists(*this, in);
  } catch (HException*) {
    Reset();
    throw;
  }
}

bool IsValidSavedValue(const HValue& v, uint32_t imageSize) {
  switch (v.type) {
    case HValueType::False:
    case HValueType::True:
    case HValueType::Int:
    case HValueType::Float: return true;
    case HValueType::String: return v.u < imageSize;
    case HValueType::Text: return v.u < 128;
    case HValueType::Array: return v.u < 256;
  }
  return false;
}
