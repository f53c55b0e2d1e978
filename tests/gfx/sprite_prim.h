// The sprite record the graphics tests and benchmarks draw: one prim as PrimSetSprt leaves
// it. Kept apart from the other test builders so the benchmarks can share it.
#pragma once

#include <cstdint>

#include "gfx/scene.h"

inline HPrim Sprite(int graph, int x, int y, int alpha = 255) {
  HPrim p{};
  p.kind = kPrimSprite;
  p.visible = 1;
  p.parent = p.link = p.prev = p.next = -1;
  p.graph = int16_t(graph);
  p.x = int16_t(x);
  p.y = int16_t(y);
  p.z = 1000;
  p.scaleX = p.scaleY = 1000;
  p.alpha = uint8_t(alpha);
  return p;
}
