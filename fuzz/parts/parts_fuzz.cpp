// Fuzz target: PARTS data as a parts object loads it (LoadPartsData), then tinted, and its
// frames selected and cross-faded into a target graph whose size and kind the reserved
// header bytes choose.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "gfx/graph.h"
#include "gfx/parts.h"
#include "res/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  static HGraph graphs[2];
  HParts parts;
  try {
    parts.LoadPartsData(data, int32_t(size), "fuzz/input");
  } catch (HException* e) {
    delete e;
    return 0;
  }
  // Bytes 22–31 of the header are reserved: never read by the loader.
  const uint8_t* r = data + 22;
  graphs[0].CreateSurface(int16_t(r[0] % 48), int16_t(r[1] % 48), PixelFormat32bppPARGB);
  graphs[0].hasAlpha = (r[2] & 1) != 0;
  parts.graph = int16_t(r[3] % 3 == 2 ? 300 : r[3] % 2);
  parts.current = int16_t(int8_t(r[4]));
  parts.TintParts(r[5] % 201, r[6] % 201, r[7] % 201);
  parts.SelectFrame(int8_t(r[8]) % 8, graphs);
  for (int k : {0, 1, 127, 254, 255, int(r[9])}) parts.BlendFrame(int8_t(r[8] ^ r[9]) % 8, k, graphs);
  return 0;
}
