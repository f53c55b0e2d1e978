// Fuzz target: the sound section of a game save read and checked into a scratch record (the
// first phase of a restore, which touches no device); damaged data is refused with an
// exception, never read past.
#include <cstddef>
#include <cstdint>

#include "audio/sound_device.h"
#include "res/exception.h"
#include "res/heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  HByteBuffer in;
  if (size > 0) in.Write(data, static_cast<int32_t>(size));
  in.size = static_cast<int32_t>(size);  // the block ends where the data does
  in.position = 0;
  HSoundSaved saved;
  try {
    HSoundDevice::ReadSaved(in, saved);
  } catch (HException* e) {
    delete e;
  }
  return 0;
}
