// The pixel loops on 800 × 600 surfaces, each paired with its peer in the same run (see
// pair.h): the opaque blit against memcpy, the alpha blit against pixman's OVER of the same
// images (pictures of varied alpha, sprite-like pictures with large opaque and transparent
// areas, and a constant alpha), FillRect with alpha against pixman's fill, a typical frame
// against memcpy of the same bytes, and a rotated and scaled sprite against pixman doing
// the same transform alone. Where both sides compute the same pixels, the results are
// compared: exactly for the opaque blit, within three steps of rounding for the blends.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "gfx/render.h"
#include "pair.h"
#include "gfx/scene.h"
#include "sprite_prim.h"
#include "typical_scene.h"

namespace {

constexpr int kW = 800, kH = 600;

// Every pixel its own alpha: no run for any fast path to take.
void FillVaried(HGraph& g, int w, int h, uint32_t seed) {
  g.CreateSurface(int16_t(w), int16_t(h), PixelFormat32bppPARGB);
  std::mt19937 rng(seed);
  for (int i = 0; i < w * h; ++i) {
    const uint32_t r = rng();
    g.pixels[i] = Premultiplied(r & 0xFF, r >> 8 & 0xFF, r >> 16 & 0xFF, 1 + (r >> 24) % 254);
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

constexpr size_t kFrameBytes = size_t(kW) * kH * 4;

// The pixels of `g` (800 × 600).
std::vector<uint32_t> Pixels(const HGraph& g) { return std::vector<uint32_t>(g.pixels, g.pixels + kW * kH); }

// True when every channel of a and b is within `tolerance`.
bool Close(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) return false;
    }
  return true;
}

// One draw of each side from the same starting back buffer, compared.
bool SameOnce(const std::function<void()>& ours, const std::function<void()>& peer, int tolerance) {
  FillOpaque(S().back, kW, kH, 1);
  ours();
  const std::vector<uint32_t> a = Pixels(S().back);
  FillOpaque(S().back, kW, kH, 1);
  peer();
  return Close(a, Pixels(S().back), tolerance);
}

void Memcpy() { std::memcpy(S().back.pixels, S().opaque.pixels, kFrameBytes); }

pixman_image_t* PixmanOf(HGraph& g) { return pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, g.pixels, kW * 4); }

void BM_BlitOpaque(benchmark::State& state) {
  state.SetLabel("opaque blit 800x600 (peer: memcpy)");
  const HPrim p = Sprite(0, 0, 0);
  auto ours = [&] { BlitGraph(S().back, 0, 0, p, S().opaque, HView{}); };
  MeasurePair(state, ours, Memcpy, 50, 1.2, [&] { return SameOnce(ours, Memcpy, 0); });
}
BENCHMARK(BM_BlitOpaque)->Iterations(1);

void BlitAlpha(benchmark::State& state, HGraph& source, int alpha) {
  const HPrim p = Sprite(0, 0, 0, alpha);
  pixman_image_t* src = PixmanOf(source);
  pixman_image_t* mask = nullptr;
  if (alpha != 255) {
    const pixman_color_t c{0, 0, 0, uint16_t(alpha * 0x101)};
    mask = pixman_image_create_solid_fill(&c);
  }
  auto ours = [&] { BlitGraph(S().back, 0, 0, p, source, HView{}); };
  auto peer = [&] { pixman_image_composite32(PIXMAN_OP_OVER, src, mask, S().back.image, 0, 0, 0, 0, 0, 0, kW, kH); };
  MeasurePair(state, ours, peer, 20, 1.0, [&] { return SameOnce(ours, peer, 3); });
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(src);
}

void BM_BlitAlphaVaried(benchmark::State& state) {
  state.SetLabel("alpha blit, varied alpha (peer: pixman OVER)");
  BlitAlpha(state, S().varied, 255);
}
void BM_BlitAlphaSprite(benchmark::State& state) {
  state.SetLabel("alpha blit, sprite (peer: pixman OVER)");
  BlitAlpha(state, S().sprite, 255);
}
void BM_BlitAlphaVariedConst(benchmark::State& state) {
  state.SetLabel("alpha blit x const alpha (peer: pixman)");
  BlitAlpha(state, S().varied, 160);
}
BENCHMARK(BM_BlitAlphaVaried)->Iterations(1);
BENCHMARK(BM_BlitAlphaSprite)->Iterations(1);
BENCHMARK(BM_BlitAlphaVariedConst)->Iterations(1);

void BM_FillRectAlpha(benchmark::State& state) {
  state.SetLabel("FillRect alpha 800x600 (peer: pixman fill)");
  HPrim r{};
  r.w = kW, r.h = kH, r.alpha = 160;
  const pixman_color_t c{0x3030, 0x2020, 0x1818, 0x7878};
  pixman_image_t* solid = pixman_image_create_solid_fill(&c);
  auto ours = [&] { FillRect(S().back, 0, 0, r, 0xC0203040u); };
  auto peer = [&] { pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, S().back.image, 0, 0, 0, 0, 0, 0, kW, kH); };
  MeasurePair(state, ours, peer, 20, 1.0);
  pixman_image_unref(solid);
}
BENCHMARK(BM_FillRectAlpha)->Iterations(1);

// A typical frame through the scene walk (an opaque background, three 400 × 600 alpha
// characters, an alpha message-window tile and a text-sized alpha surface), against memcpy
// of the frame's bytes: how many plain copies of the frame it costs.
void BM_TypicalFrame(benchmark::State& state) {
  state.SetLabel("typical frame (peer: memcpy of its bytes)");
  auto scene = std::make_unique<HScene>();
  scene->InitScene(kW, kH);
  BuildTypicalScene(*scene, kW, kH);
  MeasurePair(state, [&] { scene->DrawScene(S().back); }, Memcpy, 20, 0);
}
BENCHMARK(BM_TypicalFrame)->Iterations(1);

// A 256 × 256 sprite turned by 30° and scaled to 150 %: the engine's draw against pixman
// compositing the same transform over the same pixels: the turned square's bounding box in
// bands of 16 rows, each band only over the columns the square (and the filter's reach)
// touches, as the engine's plan takes them. Both sides' pixels are compared.
void BM_RotatedScaledSprite(benchmark::State& state) {
  state.SetLabel("rotated+scaled sprite (peer: pixman over the same bands and columns)");
  static HGraph sprite;
  FillSprite(sprite, 256, 256, 9);
  sprite.originX = sprite.originY = 128;
  HPrim p = Sprite(0, 272, 172);
  p.rotation = 300;
  p.scaleX = p.scaleY = 1500;
  HView view;
  view.clientWidth = kW, view.clientHeight = kH;
  // Target → source: about the pivot in the target and (128, 128) in the sprite, turned back
  // by 30° and scaled by 1 / 1.5.
  const double angle = 30.0 * 3.14159265358979323846 / 180.0, k = 1.0 / 1.5;
  const double cs = std::cos(angle), sn = std::sin(angle);
  const double px = 272 + 128, py = 172 + 128;  // the pivot: the prim's place plus the sprite's origin
  const double ia = cs * k, ib = sn * k, ic = -sn * k, id = cs * k;
  const double tx = 128 - (ia * px + ib * py), ty = 128 - (ic * px + id * py);
  auto fixed = [](double v) { return pixman_fixed_t(std::lround(v * 65536.0)); };
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = fixed(ia), t.matrix[0][1] = fixed(ib), t.matrix[0][2] = fixed(tx);
  t.matrix[1][0] = fixed(ic), t.matrix[1][1] = fixed(id), t.matrix[1][2] = fixed(ty);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, sprite.pixels, 256 * 4);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
  // The square's corners on the target (source → target: turned by 30°, scaled by 1.5), its
  // bounding box with a pixel's margin, and the filter's reach beyond its edges.
  double corner[4][2];
  const double sx[4] = {0, 256, 256, 0}, sy[4] = {0, 0, 256, 256};
  for (int i = 0; i < 4; ++i) {
    corner[i][0] = px + 1.5 * (cs * (sx[i] - 128) - sn * (sy[i] - 128));
    corner[i][1] = py + 1.5 * (sn * (sx[i] - 128) + cs * (sy[i] - 128));
  }
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  for (const auto& c : corner) {
    minX = std::fmin(minX, c[0]), maxX = std::fmax(maxX, c[0]);
    minY = std::fmin(minY, c[1]), maxY = std::fmax(maxY, c[1]);
  }
  const int x0 = std::max(0, int(std::floor(minX)) - 1), y0 = std::max(0, int(std::floor(minY)) - 1);
  const int x1 = std::min(kW, int(std::ceil(maxX)) + 1), y1 = std::min(kH, int(std::ceil(maxY)) + 1);
  const double reach = 0.5 * 1.5 * (std::fabs(cs) + std::fabs(sn)) + 1.0;
  struct Band {
    int left, top, right, bottom;
  };
  std::vector<Band> bands;
  for (int top = y0; top < y1; top += 16) {
    const int bottom = std::min(y1, top + 16);
    const double b0 = top - reach, b1 = bottom + reach;
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < 4; ++i) {
      const double* a = corner[i];
      const double* b = corner[(i + 1) % 4];
      if (a[1] >= b0 && a[1] <= b1) lo = std::fmin(lo, a[0]), hi = std::fmax(hi, a[0]);
      for (double y : {b0, b1}) {
        if ((a[1] - y) * (b[1] - y) < 0) {
          const double x = a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]);
          lo = std::fmin(lo, x), hi = std::fmax(hi, x);
        }
      }
    }
    if (lo > hi) continue;
    const int left = std::max(x0, int(std::floor(lo - reach))), right = std::min(x1, int(std::ceil(hi + reach)));
    if (right > left) bands.push_back({left, top, right, bottom});
  }
  auto ours = [&] { DrawGraph(S().back, 0, 0, p, sprite, view); };
  auto peer = [&] {
    for (const Band& b : bands)
      pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, S().back.image, b.left, b.top, 0, 0, b.left, b.top,
                               b.right - b.left, b.bottom - b.top);
  };
  MeasurePair(state, ours, peer, 50, 1.1, [&] { return SameOnce(ours, peer, 0); });
  pixman_image_unref(src);
}
BENCHMARK(BM_RotatedScaledSprite)->Iterations(1);

}  // namespace
