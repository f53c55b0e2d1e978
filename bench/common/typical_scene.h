// The pictures and the scene the drawing benchmarks share: random opaque and premultiplied
// pictures, character-like sprites, and the typical frame of a visual novel (an opaque
// background, three 400 × 600 alpha characters, a translucent message window and a
// text-sized alpha surface) in prims 1–6 of group 0.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "gfx/scene.h"
#include "sprite_prim.h"

inline uint32_t Premultiplied(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return (b * a / 255) | (g * a / 255) << 8 | (r * a / 255) << 16 | a << 24;
}

inline void FillOpaque(HGraph& g, int w, int h, uint32_t seed) {
  g.CreateSurface(int16_t(w), int16_t(h), PixelFormat32bppRGB);
  g.hasAlpha = false;
  std::mt19937 rng(seed);
  for (int i = 0; i < w * h; ++i) g.pixels[i] = rng() | 0xFF000000u;
  g.Touch();
}

// A character-like picture: an opaque ellipse with a soft two-pixel rim, transparent around it.
inline void FillSprite(HGraph& g, int w, int h, uint32_t seed) {
  g.CreateSurface(int16_t(w), int16_t(h), PixelFormat32bppPARGB);
  std::mt19937 rng(seed);
  const double cx = w / 2.0, cy = h / 2.0, rx = w * 0.42, ry = h * 0.47;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / 2.0;
      const uint32_t a = edge >= 1 ? 255 : edge <= 0 ? 0 : uint32_t(edge * 255);
      const uint32_t r = rng();
      g.pixels[y * w + x] = Premultiplied(r & 0xFF, r >> 8 & 0xFF, r >> 16 & 0xFF, a);
    }
  g.Touch();
}

// Puts `prim` into place p of group 0, keeping the links the group gave it.
inline void AddToScene(HScene& scene, int p, const HPrim& prim) {
  scene.AddToGroup(0, p);
  HPrim q = prim;
  q.parent = scene.prims[p].parent, q.prev = scene.prims[p].prev, q.next = scene.prims[p].next;
  scene.prims[p] = q;
}

// The typical frame of width × height in graphs 0–4 and prims 1–6 of an initialised scene.
inline void BuildTypicalScene(HScene& scene, int width, int height) {
  FillOpaque(scene.graphs[0], width, height, 5);
  for (int i = 1; i <= 3; ++i) FillSprite(scene.graphs[i], 400, 600, 5 + i);
  // Text: mostly transparent, glyph-like opaque strokes with soft edges.
  HGraph& text = scene.graphs[4];
  text.CreateSurface(720, 130, PixelFormat32bppPARGB);
  for (int y = 0; y < 130; ++y)
    for (int x = 0; x < 720; ++x) {
      const bool row = (y % 32) < 24, stroke = ((x / 3 + y / 4) % 7) < 2;
      text.pixels[y * 720 + x] = row && stroke ? 0xFFFFFFFFu : (row && ((x / 3) % 7) == 2 ? 0x80808080u : 0);
    }
  text.Touch();
  AddToScene(scene, 1, Sprite(0, 0, 0));
  AddToScene(scene, 2, Sprite(1, -50, 0));
  AddToScene(scene, 3, Sprite(2, 200, 0));
  AddToScene(scene, 4, Sprite(3, 450, 0));
  scene.AddToGroup(0, 5);
  scene.SetKind(5, kPrimTile);
  HPrim& tile = scene.prims[5];
  tile.x = 20, tile.y = 430, tile.w = 760, tile.h = 150, tile.alpha = 255, tile.color = 3;
  scene.colors[3] = 0xA0102040u;
  AddToScene(scene, 6, Sprite(4, 40, 440));
}
