// One frame of the tick on an 800 × 600 back buffer, each paired with memcpy of the frame's
// bytes in the same run (pair.h): the typical scene (an opaque background, three 400 × 600
// alpha characters, a translucent message window, a text-sized alpha surface, a turned
// 128 × 128 picture) drawn whole; the same scene with only the turned picture turning (what
// the demo does every frame), drawn in part; and the scene unchanged, not drawn at all. The
// partial and skipped frames are checked against the frame drawn whole.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gfx/render.h"
#include "gfx/scene.h"
#include "pair.h"
#include "sprite_prim.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr size_t kFrameBytes = size_t(kW) * kH * 4;

uint32_t Premultiplied(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  return (b * a / 255) | (g * a / 255) << 8 | (r * a / 255) << 16 | a << 24;
}

void FillOpaque(HGraph& g, int w, int h, uint32_t seed) {
  g.CreateSurface(int16_t(w), int16_t(h), PixelFormat32bppRGB);
  g.hasAlpha = false;
  std::mt19937 rng(seed);
  for (int i = 0; i < w * h; ++i) g.pixels[i] = rng() | 0xFF000000u;
  g.Touch();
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
  g.Touch();
}

struct Stage {
  std::unique_ptr<HScene> scene = std::make_unique<HScene>();
  HGraph back, copy, peer;
  Stage() {
    scene->InitScene(kW, kH);
    back.CreateSurface(kW, kH, PixelFormat32bppRGB);
    copy.CreateSurface(kW, kH, PixelFormat32bppRGB);
    FillOpaque(peer, kW, kH, 99);
    FillOpaque(scene->graphs[0], kW, kH, 5);
    for (int i = 1; i <= 3; ++i) FillSprite(scene->graphs[i], 400, 600, 5 + i);
    HGraph& text = scene->graphs[4];
    text.CreateSurface(720, 130, PixelFormat32bppPARGB);
    for (int y = 0; y < 130; ++y)
      for (int x = 0; x < 720; ++x) {
        const bool row = (y % 32) < 24, stroke = ((x / 3 + y / 4) % 7) < 2;
        text.pixels[y * 720 + x] = row && stroke ? 0xFFFFFFFFu : (row && ((x / 3) % 7) == 2 ? 0x80808080u : 0);
      }
    FillSprite(scene->graphs[5], 128, 128, 11);
    scene->graphs[5].originX = scene->graphs[5].originY = 64;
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
    HPrim star = Sprite(5, 46, 46);
    star.rotation = 300;
    add(7, star);
  }
  void Turn() { scene->prims[7].rotation = int16_t((scene->prims[7].rotation + 7) % 3600); }
  // The frame as the tick draws it (nothing laid over it).
  void Frame() {
    scene->DrawFrame(back);
    scene->FinishFrame(back);
  }
  // The same picture drawn whole into a copy of the frame before.
  bool SameAsWhole(const std::vector<uint32_t>& before) {
    std::memcpy(copy.pixels, before.data(), kFrameBytes);
    const bool valid = scene->frame.valid;
    scene->DrawScene(copy);
    scene->frame.valid = valid;
    return std::memcmp(copy.pixels, back.pixels, kFrameBytes) == 0;
  }
};

void Memcpy(Stage& s) { std::memcpy(s.peer.pixels, s.back.pixels, kFrameBytes); }

void BM_FrameWhole(benchmark::State& state) {
  state.SetLabel("frame drawn whole (peer: memcpy of its bytes)");
  Stage s;
  auto ours = [&] {
    s.scene->frame.valid = false;
    s.Frame();
  };
  MeasurePair(state, ours, [&] { Memcpy(s); }, 20, 0, [&] { return s.scene->frame.wholeFrames > 0; });
}
BENCHMARK(BM_FrameWhole)->Iterations(1);

void BM_FrameTurning(benchmark::State& state) {
  state.SetLabel("frame, one turning picture (peer: memcpy)");
  Stage s;
  s.Frame();
  auto ours = [&] {
    s.Turn();
    s.Frame();
  };
  MeasurePair(state, ours, [&] { Memcpy(s); }, 50, 0, [&] {
    const std::vector<uint32_t> before(s.back.pixels, s.back.pixels + kW * kH);
    s.Turn();
    s.Frame();
    return s.scene->frame.partialFrames > 0 && s.SameAsWhole(before);
  });
}
BENCHMARK(BM_FrameTurning)->Iterations(1);

void BM_FrameUnchanged(benchmark::State& state) {
  state.SetLabel("frame, nothing changed (peer: memcpy)");
  Stage s;
  s.Frame();
  s.Frame();
  MeasurePair(state, [&] { s.Frame(); }, [&] { Memcpy(s); }, 200, 0.05, [&] {
    const std::vector<uint32_t> before(s.back.pixels, s.back.pixels + kW * kH);
    const int64_t skipped = s.scene->frame.skippedFrames;
    s.Frame();
    return s.scene->frame.skippedFrames == skipped + 1 && s.SameAsWhole(before);
  });
}
BENCHMARK(BM_FrameUnchanged)->Iterations(1);

}  // namespace
