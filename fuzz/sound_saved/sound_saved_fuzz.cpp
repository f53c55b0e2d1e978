// Fuzz target: the sound section of a game save read and checked into a scratch record (the
// first phase of a restore, which touches no device); damaged data is refused with an
// exception, never read past.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio/sound_device.h"
#include "res/exception.h"
#include "res/heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The block is made exactly as long as the data (so a read past the data is a read past
  // the block), through Resize, which counts those bytes against the memory budget and gives
  // them back when the block goes.
  HByteBuffer in;
  in.Resize(static_cast<int32_t>(size));
  if (size > 0) std::memcpy(in.data, data, size);
  in.position = 0;
  HSoundSaved saved;
  try {
    HSoundDevice::ReadSaved(in, saved);
  } catch (HException* e) {
    delete e;
  }
  return 0;
}
