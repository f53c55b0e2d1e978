// Fuzz target: visual data as a graph loads it (LoadVisualData), then the loaded picture
// drawn into a small target by both drawing paths, with the first bytes choosing the draw.
#include <cstddef>
#include <cstdint>

#include "gfx/graph.h"
#include "gfx/render.h"
#include "gfx/scene.h"
#include "res/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  static HGraph target;
  if (!target.allocated) target.CreateSurface(23, 17, PixelFormat32bppRGB);
  HGraph g;
  try {
    g.LoadVisualData(data, int32_t(size), "fuzz/input");
  } catch (HException* e) {
    delete e;
    return 0;
  }
  // Draw parameters from the reserved header bytes (never read by the loader).
  HPrim p{};
  p.kind = kPrimSprite;
  p.visible = 1;
  p.x = int8_t(data[22]);
  p.y = int8_t(data[23]);
  p.alpha = data[24];
  p.drawFlags = data[25] & 7;
  p.u = int8_t(data[26]);
  p.v = int8_t(data[27]);
  p.w = int8_t(data[28]);
  p.h = int8_t(data[29]);
  p.rotation = int16_t((data[30] % 8) * 450);
  p.scaleX = p.scaleY = int16_t(100 + (data[31] % 20) * 100);
  p.z = int16_t(100 + data[31] * 10);
  p.pivotX = int8_t(data[26] ^ data[28]);
  HView view;
  view.clientWidth = 23;
  view.clientHeight = 17;
  SetClip(target, int8_t(data[4]) / 8, int8_t(data[5]) / 8, 30, 30);
  DrawGraph(target, 0, 0, p, g, view);
  BlitGraph(target, 0, 0, p, g, view);
  return 0;
}
