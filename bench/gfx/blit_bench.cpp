// The pixel loops on 800 × 600 surfaces, each beside its peer measured in the same run:
// the opaque blit against memcpy, the alpha blit against pixman's OVER of the same images
// (pictures of varied alpha, and sprite-like pictures with large opaque and transparent
// areas), FillRect with alpha, a typical frame, and a rotated and scaled sprite.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "gfx/render.h"
#include "gfx/scene.h"
#include "sprite_prim.h"

namespace {

constexpr int kW = 800, kH = 600;

uint32_t Premultiplied(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return (b * a / 255) | (g * a / 255) << 8 | (r * a / 255) << 16 | a << 24;
}

void FillOpaque(HGraph& g, int w, int h, uint32_t seed) {
  g.CreateSurface(int16_t(w), int16_t(h), PixelFormat32bppRGB);
  g.hasAlpha = false;
  std::mt19937 rng(seed);
  for (int i = 0; i < w * h; ++i) g.pixels[i] = rng() | 0xFF000000u;
}

// Every pixel its own alpha: no run for any fast path to take.
void FillVaried(HGraph& g, int w, int h, uint32_t seed) {
  g.CreateSurface(int16_t(w), int16_t(h), PixelFormat32bppPARGB);
  std::mt19937 rng(seed);
  for (int i = 0; i < w * h; ++i) {
    const uint32_t r = rng();
    g.pixels[i] = Premultiplied(r & 0xFF, r >> 8 & 0xFF, r >> 16 & 0xFF, 1 + (r >> 24) % 254);
  }
}

// A character-like picture: an opaque ellipse with a soft two-pixel rim, transparent around it.
void FillSprite(HGraph& g, int w, int h, uint32_t seed) {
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
}

struct Surfaces {
  HGraph back, opaque, varied, sprite;
  Surfaces() {
    FillOpaque(back, kW, kH, 1);
    FillOpaque(opaque, kW, kH, 2);
    FillVaried(varied, kW, kH, 3);
    FillSprite(sprite, kW, kH, 4);
  }
};

Surfaces& S() {
  static Surfaces s;
  return s;
}

void SetBytes(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4); }

void BM_Memcpy(benchmark::State& state) {
  for (auto _ : state) {
    std::memcpy(S().back.pixels, S().opaque.pixels, size_t(kW) * kH * 4);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_Memcpy);

void BM_BlitOpaque(benchmark::State& state) {
  const HPrim p = Sprite(0, 0, 0);
  for (auto _ : state) {
    BlitGraph(S().back, 0, 0, p, S().opaque, HView{});
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_BlitOpaque);

void BlitAlpha(benchmark::State& state, HGraph& source, int alpha) {
  const HPrim p = Sprite(0, 0, 0, alpha);
  for (auto _ : state) {
    BlitGraph(S().back, 0, 0, p, source, HView{});
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void PixmanOver(benchmark::State& state, HGraph& source, int alpha) {
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, source.pixels, kW * 4);
  pixman_image_t* mask = nullptr;
  if (alpha != 255) {
    const pixman_color_t c{0, 0, 0, uint16_t(alpha * 0x101)};
    mask = pixman_image_create_solid_fill(&c);
  }
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, S().back.image, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(src);
  SetBytes(state);
}

void BM_BlitAlphaVaried(benchmark::State& state) { BlitAlpha(state, S().varied, 255); }
void BM_PixmanOverVaried(benchmark::State& state) { PixmanOver(state, S().varied, 255); }
void BM_BlitAlphaSprite(benchmark::State& state) { BlitAlpha(state, S().sprite, 255); }
void BM_PixmanOverSprite(benchmark::State& state) { PixmanOver(state, S().sprite, 255); }
void BM_BlitAlphaVariedConst(benchmark::State& state) { BlitAlpha(state, S().varied, 160); }
void BM_PixmanOverVariedConst(benchmark::State& state) { PixmanOver(state, S().varied, 160); }
BENCHMARK(BM_BlitAlphaVaried);
BENCHMARK(BM_PixmanOverVaried);
BENCHMARK(BM_BlitAlphaSprite);
BENCHMARK(BM_PixmanOverSprite);
BENCHMARK(BM_BlitAlphaVariedConst);
BENCHMARK(BM_PixmanOverVariedConst);

void BM_FillRectAlpha(benchmark::State& state) {
  HPrim r{};
  r.w = kW, r.h = kH, r.alpha = 160;
  for (auto _ : state) {
    FillRect(S().back, 0, 0, r, 0xC0203040u);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_FillRectAlpha);

void BM_PixmanFillAlpha(benchmark::State& state) {
  const pixman_color_t c{0x3030, 0x2020, 0x1818, 0x7878};
  pixman_image_t* solid = pixman_image_create_solid_fill(&c);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, S().back.image, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(solid);
  SetBytes(state);
}
BENCHMARK(BM_PixmanFillAlpha);

// A typical frame through the scene walk: an opaque background, three 400 × 600 alpha
// characters, an alpha message-window tile and a text-sized alpha surface.
void BM_TypicalFrame(benchmark::State& state) {
  auto scene = std::make_unique<HScene>();
  scene->InitScene(kW, kH);
  FillOpaque(scene->graphs[0], kW, kH, 5);
  for (int i = 1; i <= 3; ++i) FillSprite(scene->graphs[i], 400, 600, 5 + i);
  // Text: mostly transparent, glyph-like opaque strokes with soft edges.
  HGraph& text = scene->graphs[4];
  text.CreateSurface(720, 130, PixelFormat32bppPARGB);
  for (int y = 0; y < 130; ++y)
    for (int x = 0; x < 720; ++x) {
      const bool row = (y % 32) < 24, stroke = ((x / 3 + y / 4) % 7) < 2;
      text.pixels[y * 720 + x] = row && stroke ? 0xFFFFFFFFu : (row && ((x / 3) % 7) == 2 ? 0x80808080u : 0);
    }
  auto add = [&](int p, const HPrim& prim) {
    scene->AddToGroup(0, p);
    HPrim q = prim;
    q.parent = scene->prims[p].parent, q.prev = scene->prims[p].prev, q.next = scene->prims[p].next;
    scene->prims[p] = q;
  };
  add(1, Sprite(0, 0, 0));
  add(2, Sprite(1, -50, 0));
  add(3, Sprite(2, 200, 0));
  add(4, Sprite(3, 450, 0));
  scene->AddToGroup(0, 5);
  scene->SetKind(5, kPrimTile);
  HPrim& tile = scene->prims[5];
  tile.x = 20, tile.y = 430, tile.w = 760, tile.h = 150, tile.alpha = 255, tile.color = 3;
  scene->colors[3] = 0xA0102040u;
  add(6, Sprite(4, 40, 440));
  for (auto _ : state) {
    scene->DrawScene(S().back);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TypicalFrame)->Unit(benchmark::kMicrosecond);

// A 256 × 256 sprite turned by 30° and scaled to 150 %, through pixman.
void BM_RotatedScaledSprite(benchmark::State& state) {
  static HGraph sprite;
  FillSprite(sprite, 256, 256, 9);
  sprite.originX = sprite.originY = 128;
  HPrim p = Sprite(0, 272, 172);
  p.rotation = 300;
  p.scaleX = p.scaleY = 1500;
  HView view;
  view.clientWidth = kW, view.clientHeight = kH;
  for (auto _ : state) {
    DrawGraph(S().back, 0, 0, p, sprite, view);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RotatedScaledSprite)->Unit(benchmark::kMicrosecond);

}  // namespace
