// Fuzz target: Unpack of an arbitrary block. Half of the inputs are taken as the block itself
// (plain data or any hzc1 header); the other half are compressed first into a valid block
// whose header fields and length are then damaged by the input's first bytes, so that real
// zlib streams meet wrong sizes, prefixes and cuts.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "res/exception.h"
#include "res/heap.h"

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::vector<uint8_t> DamagedValidBlock(const uint8_t* data, size_t size) {
  // data: mode, U delta (int8), P (uint8), cut (uint8), a flipped byte position and value, payload
  const int8_t delta = int8_t(data[1]);
  const uint8_t prefix = data[2], cut = data[3];
  const uint16_t flipAt = uint16_t(data[4] | data[5] << 8);
  const uint8_t flip = data[6];
  const uint8_t* payload = data + 7;
  const size_t payloadSize = size - 7;
  uLongf streamSize = compressBound(uLong(payloadSize));
  std::vector<uint8_t> block(12 + prefix + streamSize);
  compress2(block.data() + 12 + prefix, &streamSize, payload, uLong(payloadSize), 9);
  block.resize(12 + prefix + streamSize);
  std::memcpy(block.data(), "hzc1", 4);
  uint32_t unpacked = uint32_t(int64_t(payloadSize) + delta);
  uint32_t fields[2] = {unpacked, prefix};
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) block[size_t(4 + 4 * i + k)] = uint8_t(fields[i] >> (8 * k));
  if (flipAt < block.size()) block[flipAt] ^= flip;
  if (cut < block.size()) block.resize(block.size() - cut);
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes;
  if (size >= 7 && (data[0] & 1)) bytes = DamagedValidBlock(data, size);
  else bytes.assign(data, data + size);
  HHeapBlock source, unpacked;
  source.Resize(int32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(source.data, bytes.data(), bytes.size());
  try {
    unpacked.Unpack(source);
    // Whatever was accepted is fully readable and has the size its header promised.
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < unpacked.size; ++i) sum = uint8_t(sum + unpacked.data[i]);
    if (bytes.size() >= 12 && !std::memcmp(bytes.data(), "hzc1", 4) &&
        uint64_t(unpacked.size) != uint64_t(Le32(bytes.data() + 4)) + Le32(bytes.data() + 8))
      __builtin_trap();
  } catch (HException* e) {
    delete e;
  }
  return 0;
}
