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
#include "typical_scene.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr size_t kFrameBytes = size_t(kW) * kH * 4;

struct Stage {
  std::unique_ptr<HScene> scene = std::make_unique<HScene>();
  HGraph back, copy, peer;
  Stage() {
    scene->InitScene(kW, kH);
    back.CreateSurface(kW, kH, PixelFormat32bppRGB);
    copy.CreateSurface(kW, kH, PixelFormat32bppRGB);
    FillOpaque(peer, kW, kH, 99);
    BuildTypicalScene(*scene, kW, kH);
    FillSprite(scene->graphs[5], 128, 128, 11);
    scene->graphs[5].originX = scene->graphs[5].originY = 64;
    HPrim star = Sprite(5, 46, 46);
    star.rotation = 300;
    AddToScene(*scene, 7, star);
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
