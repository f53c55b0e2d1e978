// Heap blocks, byte buffers and pointer arrays: the containers every subsystem keeps its
// file contents, pixels and saved data in.
//
// HHeapBlock: owned bytes with their size; also the file layer (whole files and ranges read
//   into a block, a block written to a file atomically) and the compressed-block reader and
//   writer (hzc1 blocks, inflated and deflated with zlib).
// HByteBuffer: a block with a write/read cursor, growing in steps of 65536 bytes; saved data
//   is a sequence of little-endian scalars and strings without padding or tags.
// HPointerArray: a growable array of pointers to records it does not own, optionally kept
//   sorted by the name each record begins with.
//
// Paths use "/" separators. A path inside the game folder (see platform/file.h) is cp932 and
// is resolved case-insensitively and confined to that folder; other paths are used as given.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

class HString;
struct FileReader;

struct HHeapBlock {
  uint8_t* data = nullptr;  // null when the block is empty; owned
  int32_t size = 0;         // byte count (the capacity, for a buffer being written)

  HHeapBlock() = default;
  HHeapBlock(const HHeapBlock&) = delete;
  HHeapBlock& operator=(const HHeapBlock&) = delete;
  HHeapBlock(HHeapBlock&& other) noexcept : data(other.data), size(other.size) {
    other.data = nullptr;
    other.size = 0;
  }
  HHeapBlock& operator=(HHeapBlock&& other) noexcept;
  ~HHeapBlock();

  // n > 0: exactly n bytes, old contents kept up to the smaller size, new bytes not cleared.
  // n = 0: memory freed. Raises HAllocException "システムメモリが不足しています" on failure
  // (the old contents are then gone) and for n < 0.
  void Resize(int32_t n);
  void CopyFrom(const HHeapBlock& other);

  // Whole file / range of a file into this block. Raises HFileException
  // "'%s'のオープンに失敗しました" when the file cannot be opened.
  void ReadFile(const char* path);
  // size 0 reads from `offset` to the end of the file (the whole file for offset 0).
  void ReadFileRange(const char* path, int32_t offset, int32_t size);
  // Replaces the file atomically (temporary file in the same folder, then rename); raises
  // HFileException "'%s'の作成に失敗しました" when that fails.
  void WriteFile(const char* path) const;
  static bool FileExists(const char* path);
  // The file opened for reading, or null; the caller reads and closes it.
  static std::unique_ptr<FileReader> OpenForReading(const char* path);

  // Make this block the unpacked form of `source`: an hzc1 block is inflated into this block
  // (the source keeps its bytes); anything else is taken over without a copy (the source is
  // left empty). A damaged hzc1 block raises HException "データ展開中にエラーが発生しました".
  // `limit` is the most bytes the caller can use (prefix and inflated bytes): a block whose
  // header gives more is refused the same way before a byte is allocated or inflated.
  void Unpack(HHeapBlock& source, int64_t limit = INT32_MAX);
  void ReadPacked(const char* path);
  void ReadPackedRange(const char* path, int32_t offset, int32_t size);
  // Write this block's bytes to `path` as one hzc1 block (level 9) whose first
  // `prefixLength` bytes are `prefix`, stored uncompressed. Raises HException
  // "データ圧縮中にエラーが発生しました" if the compressor fails.
  void PackToFile(const char* path, const void* prefix, int32_t prefixLength) const;
  // The same hzc1 block, made in `out` instead of a file (`out` must be another block).
  void PackTo(HHeapBlock& out, const void* prefix, int32_t prefixLength) const;
};

// The layout of a compressed block's header.
inline constexpr uint8_t kHzc1Magic[4] = {'h', 'z', 'c', '1'};
inline constexpr int32_t kHzc1HeaderSize = 12;
// True if the bytes form an hzc1 block (at least a header, starting with the magic).
bool IsHzc1Block(const uint8_t* data, int32_t size);

struct HByteBuffer : HHeapBlock {
  int32_t position = 0;  // bytes written so far / the read cursor
  int32_t step = 65536;  // growth step

  // Append n bytes at `position`, growing the block to the smallest multiple of `step` that
  // is at least size + n.
  void Write(const void* bytes, int32_t n);
  // Copy n bytes from `position` and advance. A read that would pass the end of the block
  // raises HException "データが途中で終わっています" and reads nothing.
  void Read(void* bytes, int32_t n);
  // Pointer to the next n readable bytes (checked as Read), and advance past them.
  const uint8_t* Take(int32_t n);

  // Scalars in their native little-endian width: WriteValue<int32_t>(x), ReadValue<int16_t>().
  template <class T>
  void WriteValue(T value) {
    static_assert(std::is_arithmetic_v<T>);
    Write(&value, sizeof value);
  }
  template <class T>
  T ReadValue() {
    static_assert(std::is_arithmetic_v<T>);
    T value;
    Read(&value, sizeof value);
    return value;
  }

  void WriteString(const HString& s);
  void ReadString(HString& s);
};

// Records kept in an HPointerArray's sorted operations begin with this.
struct HNamedRecord {
  const char* name;
};

struct HPointerArray {
  int32_t capacity = 0;
  int32_t count = 0;
  void** items = nullptr;
  int32_t step = 32;

  HPointerArray() = default;
  HPointerArray(const HPointerArray&) = delete;
  HPointerArray& operator=(const HPointerArray&) = delete;
  ~HPointerArray();

  void Reserve(int32_t n);
  void Push(void* p);
  // 0 <= i <= count.
  void InsertAt(int32_t i, void* p);
  // Binary search by the record's leading name (byte-wise, case-sensitive). `insertPos`
  // receives where the name would be inserted when nothing is found.
  void* Find(const char* name, int32_t* insertPos = nullptr) const;
  // Insert in name order; a record of that name already there is returned and p is not
  // inserted; null when p was inserted.
  void* InsertSorted(void* p);

  template <class T>
  T* At(int32_t i) const { return static_cast<T*>(items[i]); }
};
