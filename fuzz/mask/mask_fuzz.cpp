// Fuzz target: MASK data as a mask dissolve loads it (LoadMaskData) into a work graph whose
// size the two reserved header bytes choose, then both dissolve edges run over it at a
// threshold taken from the data.
#include <cstddef>
#include <cstdint>

#include "gfx/graph.h"
#include "gfx/mix_rows.h"
#include "gfx/transition.h"
#include "res/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  const int w = size > 5 ? data[4] % 40 + 1 : 4, h = size > 5 ? data[5] % 40 + 1 : 3;
  HGraph work, back;
  work.CreateSurface(int16_t(w), int16_t(h), PixelFormat32bppRGB);
  back.CreateSurface(int16_t(w), int16_t(h), PixelFormat32bppRGB);
  try {
    LoadMaskData(data, int32_t(size), "fuzz/input", work);
  } catch (HException* e) {
    delete e;
    return 0;
  }
  const int t = size > 22 ? data[22] : 0;
  HardDissolveRow(back.pixels, work.pixels, w * h, t);
  SoftDissolveRow(back.pixels, work.pixels, w * h, t * 2);
  CaptureScreen(back, work);
  return 0;
}
