/*
 * Holds owned bytes and arrays of borrowed pointers. Resize is where a block's memory grows or
 * shrinks, and it keeps the budget count equal to size, so assignment and the destructor give back
 * exactly size bytes. The buffer's writes and reads move one shared position, and a write calls
 * Resize when it would pass the end. The pointer array searches by name, and InsertSorted uses the
 * position a failed search reports.
 */
#include <cstdlib>
#include <cstring>

#include "res/cp932.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/hstring.h"
#include "res/memory.h"
#include "res/messages.h"

HHeapBlock& HHeapBlock::operator=(HHeapBlock&& other) noexcept {
  if (this != &other) {
    // The count must be given back while size still describes the old memory.
    if (data) ReleaseMemory(size_t(size));
    std::free(data);
    data = other.data;
    size = other.size;
    other.data = nullptr;
    other.size = 0;
  }
  return *this;
}

HHeapBlock::~HHeapBlock() {
  if (data) ReleaseMemory(size_t(size));
  std::free(data);
}

void HHeapBlock::Resize(int32_t n) {
  const int32_t held = data ? size : 0;
  auto freeAll = [&] {
    if (data) ReleaseMemory(size_t(held));
    std::free(data);
    data = nullptr;
    size = 0;
  };
  if (n <= 0) {
    freeAll();
    // A negative size is a request no allocator can meet.
    if (n < 0) RaiseOutOfMemory();
    return;
  }
  // The growth is counted against the memory budget before it is asked for; past the
  // budget the block's contents are gone as after any failed allocation.
  if (n > held && !TryReserveMemory(size_t(n - held))) {
    freeAll();
    RaiseOutOfMemory();
  }
  void* p = std::realloc(data, size_t(n));
  if (!p) {
    // Only the growth is undone here, since freeAll gives back the held bytes.
    if (n > held) ReleaseMemory(size_t(n - held));
    freeAll();
    RaiseOutOfMemory();
  }
  // A shrink is given back only after realloc succeeds; otherwise freeAll would subtract the
  // difference twice.
  if (n < held) ReleaseMemory(size_t(held - n));
  data = static_cast<uint8_t*>(p);
  size = n;
}

void HHeapBlock::CopyFrom(const HHeapBlock& other) {
  if (&other == this) return;
  Resize(other.size);
  if (other.size) std::memcpy(data, other.data, size_t(other.size));
}

bool IsHzc1Block(const uint8_t* data, int32_t size) {
  return size >= kHzc1HeaderSize && std::memcmp(data, kHzc1Magic, 4) == 0;
}

// --- HByteBuffer -------------------------------------------------------------------------

void HByteBuffer::Write(const void* bytes, int32_t n) {
  if (n <= 0) return;
  if (int64_t(position) + n > size) {
    // Grow from the old size (not the position) to the next multiple of the step.
    int64_t wanted = int64_t(size) + n;
    // With size 65536, position 65530 and n 10, wanted is 65546 and rounds up to 131072.
    int64_t grown = (wanted + step - 1) / step * step;
    if (grown > INT32_MAX) RaiseOutOfMemory();
    Resize(int32_t(grown));
  }
  std::memcpy(data + position, bytes, size_t(n));
  position += n;
}

// The pointer aims into the block itself, so a later Resize can invalidate it.
const uint8_t* HByteBuffer::Take(int32_t n) {
  // Reads never leave the block: damaged saved data ends the game with a message instead of
  // reading whatever lies behind the buffer.
  if (n < 0 || position < 0 || n > size - position) RaiseException("%s", kMsgDataTruncated);
  const uint8_t* p = data + position;
  position += n;
  return p;
}

void HByteBuffer::Read(void* bytes, int32_t n) {
  // Take raises before anything is copied, so a refused read leaves both the destination and
  // position unchanged.
  const uint8_t* p = Take(n);
  if (n) std::memcpy(bytes, p, size_t(n));
}

void HByteBuffer::WriteString(const HString& s) { s.WriteString(*this); }
void HByteBuffer::ReadString(HString& s) { s.ReadString(*this); }

// --- HPointerArray -----------------------------------------------------------------------

HPointerArray::~HPointerArray() {
  if (capacity) std::free(items);
}

void HPointerArray::Reserve(int32_t n) {
  if (n <= capacity) return;
  void** slots = static_cast<void**>(std::malloc(sizeof(void*) * size_t(n)));
  if (!slots) RaiseOutOfMemory();
  if (count) std::memcpy(slots, items, sizeof(void*) * size_t(count));
  if (capacity) std::free(items);
  items = slots;
  capacity = n;
}

void HPointerArray::Push(void* p) {
  if (count == 0) {
    Reserve(step);
  } else if (count == capacity) {
    Reserve(capacity + step);
  }
  items[count++] = p;
}

void HPointerArray::InsertAt(int32_t i, void* p) {
  if (i >= count) {
    Push(p);
    return;
  }
  if (i < 0) i = 0;
  // Room comes first because the shift below writes one slot past the last item.
  if (count == capacity) Reserve(capacity + step);
  std::memmove(items + i + 1, items + i, sizeof(void*) * size_t(count - i));
  items[i] = p;
  ++count;
}

// Needs items already in CompareText order, which Push and InsertAt do not enforce.
void* HPointerArray::Find(const char* name, int32_t* insertPos) const {
  int32_t lo = 0, hi = count - 1;
  while (hi >= lo) {
    int32_t mid = lo + (hi - lo) / 2;
    int c = CompareText(static_cast<HNamedRecord*>(items[mid])->name, name);
    if (c == 0) return items[mid];
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  // Here lo is the first item greater than name: searching "c" in "b", "d" ends with lo 1.
  if (insertPos) *insertPos = lo;
  return nullptr;
}

void* HPointerArray::InsertSorted(void* p) {
  if (count == 0) {
    Push(p);
    return nullptr;
  }
  int32_t at = 0;
  if (void* existing = Find(static_cast<HNamedRecord*>(p)->name, &at)) return existing;
  InsertAt(at, p);
  return nullptr;
}
