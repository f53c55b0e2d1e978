// Compressed blocks: "hzc1", U, P (32-bit little-endian), P prefix bytes stored as they are,
// then a zlib stream of the remaining U bytes.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"

namespace {

uint32_t ReadLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void WriteLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

[[noreturn]] void UnpackFailed() { RaiseException("%s", kMsgUnpackFailed); }

// Deflate never expands more than 1032 to 1 (a 258-byte match in about two bits); a header
// claiming more than this from its stream is damaged, and is refused before its U bytes are
// allocated.
constexpr int64_t kMaxInflateRatio = 1032;

struct Inflater {
  z_stream z{};
  bool open = false;
  ~Inflater() {
    if (open) inflateEnd(&z);
  }
};

// Inflates exactly `outSize` bytes. A stream that reports an error, needs more input than
// there is, or would produce more than outSize bytes is refused; so is a stream that ends
// before outSize bytes (the block would otherwise hold bytes nobody wrote). Bytes after the
// end of the stream are ignored.
void Inflate(const uint8_t* in, int64_t inSize, uint8_t* out, int64_t outSize) {
  Inflater inflater;
  z_stream& z = inflater.z;
  uint8_t spare = 0;  // zlib wants a non-null output pointer even for no room
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = uInt(inSize);
  z.next_out = outSize ? out : &spare;
  z.avail_out = uInt(outSize);
  if (inflateInit(&z) != Z_OK) UnpackFailed();
  inflater.open = true;
  int r;
  do r = inflate(&z, Z_FINISH);
  while (r == Z_OK);
  if (r != Z_STREAM_END || int64_t(z.total_out) != outSize) UnpackFailed();
}

}  // namespace

void HHeapBlock::Unpack(HHeapBlock& source, int64_t limit) {
  if (&source == this) return;
  if (!IsHzc1Block(source.data, source.size)) {
    // Plain data: take the source's memory over, no copy.
    *this = std::move(source);
    return;
  }
  const int64_t unpacked = ReadLe32(source.data + 4);
  const int64_t prefix = ReadLe32(source.data + 8);
  const int64_t streamSize = int64_t(source.size) - kHzc1HeaderSize - prefix;
  if (streamSize < 0 || unpacked + prefix > std::min<int64_t>(limit, INT32_MAX) || unpacked > streamSize * kMaxInflateRatio)
    UnpackFailed();
  Resize(int32_t(unpacked + prefix));
  if (prefix) std::memcpy(data, source.data + kHzc1HeaderSize, size_t(prefix));
  Inflate(source.data + kHzc1HeaderSize + prefix, streamSize, data + prefix, unpacked);
}

namespace {

struct Deflater {
  z_stream z{};
  bool open = false;
  ~Deflater() {
    if (open) deflateEnd(&z);
  }
};

[[noreturn]] void PackFailed() { RaiseException("%s", kMsgPackFailed); }

constexpr int32_t kPackWindow = 65536;

}  // namespace

void HHeapBlock::PackTo(HHeapBlock& out, const void* prefix, int32_t prefixLength) const {
  if (prefixLength < 0 || (prefixLength && !prefix)) PackFailed();
  const int64_t headerSize = int64_t(kHzc1HeaderSize) + prefixLength;
  if (headerSize + kPackWindow > INT32_MAX) RaiseOutOfMemory();
  out.Resize(int32_t(headerSize + kPackWindow));
  std::memcpy(out.data, kHzc1Magic, 4);
  WriteLe32(out.data + 4, uint32_t(size));
  WriteLe32(out.data + 8, uint32_t(prefixLength));
  if (prefixLength) std::memcpy(out.data + kHzc1HeaderSize, prefix, size_t(prefixLength));

  Deflater deflater;
  z_stream& z = deflater.z;
  static const uint8_t kNoInput = 0;
  z.next_in = const_cast<Bytef*>(data ? data : &kNoInput);
  z.avail_in = uInt(size);
  if (deflateInit(&z, 9) != Z_OK) PackFailed();
  deflater.open = true;
  int64_t windowStart = headerSize;
  z.next_out = out.data + windowStart;
  z.avail_out = kPackWindow;
  for (;;) {
    int r = deflate(&z, Z_FINISH);
    if (r == Z_STREAM_END) break;
    if (r != Z_OK && r != Z_BUF_ERROR) PackFailed();
    if (z.avail_out == 0) {
      // The output window is full: grow the block by another window.
      windowStart = out.size;
      if (int64_t(out.size) + kPackWindow > INT32_MAX) RaiseOutOfMemory();
      out.Resize(out.size + kPackWindow);
      z.next_out = out.data + windowStart;
      z.avail_out = kPackWindow;
    } else if (r == Z_BUF_ERROR) {
      PackFailed();
    }
  }
  out.Resize(out.size - int32_t(z.avail_out));
}

void HHeapBlock::PackToFile(const char* path, const void* prefix, int32_t prefixLength) const {
  HHeapBlock out;  // freed on every way out, exceptions included
  PackTo(out, prefix, prefixLength);
  out.WriteFile(path);
}
