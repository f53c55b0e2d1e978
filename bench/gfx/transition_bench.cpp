// The per-frame pixel work of the screen transitions and the parts cross-fade on 800 × 600
// surfaces, each paired with memcpy of the same 1.92 MB in the same run (see pair.h: the same
// clock, interleaved repetitions, the ratio's median and spread): the hard and the soft mask
// dissolve (the soft one in the middle of its band, where every pixel blends) and a parts
// cross-fade of a full-screen region; each at every vector width (1 scalar, 4 SSE2, 8 AVX2).
// The goal, within 2× of memcpy, is set on the width the processor gets at run time; the
// other widths are for information.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "gfx/blend.h"
#include "gfx/mix_rows.h"
#include "gfx/parts.h"
#include "gfx/transition.h"
#include "pair.h"

namespace {

constexpr int kW = 800, kH = 600;

void Fill(HGraph& g, uint32_t seed, HPixelFormat format) {
  g.CreateSurface(kW, kH, format);
  std::mt19937 rng(seed);
  for (int i = 0; i < kW * kH; ++i) g.pixels[i] = rng();
}

struct Surfaces {
  HGraph back, work, source, target;
  HParts parts;
  Surfaces() {
    Fill(back, 1, PixelFormat32bppRGB);
    Fill(work, 2, PixelFormat32bppRGB);
    Fill(source, 3, PixelFormat32bppRGB);
    target.CreateSurface(kW, kH, PixelFormat32bppPARGB);
    // Two full-screen frames, written into the target at (0, 0).
    std::vector<uint8_t> data(kVisualHeaderSize + size_t(kW) * kH * 4 * 2);
    HVisualHeader h;
    h.kind = kVisualParts;
    h.width = kW;
    h.height = kH;
    h.frames = 2;
    h.Write(data.data());
    std::mt19937 rng(4);
    for (size_t i = kVisualHeaderSize; i < data.size(); ++i) data[i] = uint8_t(rng());
    parts.LoadPartsData(data.data(), int32_t(data.size()), "bench/parts");
  }
};

Surfaces& S() {
  static auto* s = new Surfaces;
  return *s;
}

void Memcpy() {
  std::memcpy(S().back.pixels, S().source.pixels, size_t(kW) * kH * 4);
  benchmark::ClobberMemory();
}

// The goal applies to the width chosen at run time; a forced narrower width is information.
double GoalFor(int width, int chosen) { return width == chosen ? 2.0 : 0.0; }

// The work with the vector width it runs at, for the table.
void Label(benchmark::State& state, const char* work) {
  const int width = int(state.range(0));
  state.SetLabel(std::string(work) + (width == 8 ? ", AVX2" : width == 4 ? ", SSE2" : ", scalar") + " (peer: memcpy)");
}

void Dissolve(benchmark::State& state, int kind) {
  const int chosen = BlendVectorWidth();
  SetBlendVectorWidth(int(state.range(0)));
  HTransitions t;
  t.InitLayers(kW, kH);
  const uint32_t colors[256] = {};
  const auto ours = [&] {
    t.dissolveState = kind;
    t.dissolveDuration = 1000;
    t.dissolveElapsed = 500;
    t.DissolveStep(0, S().back, S().work, colors);
    benchmark::ClobberMemory();
  };
  MeasurePair(state, ours, Memcpy, 20, GoalFor(int(state.range(0)), chosen));
  SetBlendVectorWidth(chosen);
}

void BM_HardDissolve(benchmark::State& state) {
  Label(state, "hard mask dissolve 800x600");
  Dissolve(state, HTransitions::MaskHard);
}
void BM_SoftDissolve(benchmark::State& state) {
  Label(state, "soft mask dissolve 800x600, all in band");
  Dissolve(state, HTransitions::MaskSoft);
}
BENCHMARK(BM_HardDissolve)->Arg(1)->Arg(4)->Arg(8)->Iterations(1);
BENCHMARK(BM_SoftDissolve)->Arg(1)->Arg(4)->Arg(8)->Iterations(1);

void BM_PartsBlend(benchmark::State& state) {
  Label(state, "parts cross-fade 800x600");
  const int chosen = BlendVectorWidth();
  SetBlendVectorWidth(int(state.range(0)));
  HParts& p = S().parts;
  p.current = 0;
  const auto ours = [&] {
    p.BlendFrame(1, 127, &S().target);
    benchmark::ClobberMemory();
  };
  MeasurePair(state, ours, Memcpy, 20, GoalFor(int(state.range(0)), chosen));
  SetBlendVectorWidth(chosen);
}
BENCHMARK(BM_PartsBlend)->Arg(1)->Arg(4)->Arg(8)->Iterations(1);

}  // namespace

namespace {
// The cross-fade loop alone on rows that stay in the first-level cache: its arithmetic cost,
// paired with the same loop at the scalar width on the same rows (the same pixels out).
void BM_MixRowCached(benchmark::State& state) {
  const int chosen = BlendVectorWidth(), width = int(state.range(0));
  static uint32_t f[2048], c[2048], out[2048], scalar[2048];
  for (int i = 0; i < 2048; ++i) f[i] = uint32_t(i * 2654435761u), c[i] = uint32_t(i * 40503u);
  auto run = [&](int w, uint32_t* to) {
    SetBlendVectorWidth(w);
    MixRow(to, f, c, 2048, 127);
    benchmark::ClobberMemory();
  };
  MeasurePair(state, [&] { run(width, out); }, [&] { run(1, scalar); }, 2000, 0,
              [&] { return std::memcmp(out, scalar, sizeof out) == 0; });
  SetBlendVectorWidth(chosen);
  state.SetLabel(std::string("cross-fade row, 2048 px cached, ") + (width == 8 ? "AVX2" : "SSE2") + " (peer: the scalar loop)");
}
BENCHMARK(BM_MixRowCached)->Arg(4)->Arg(8)->Iterations(1);

// The soft dissolve loop alone on cached rows, every pixel in the band, paired the same way.
void BM_SoftRowCached(benchmark::State& state) {
  const int chosen = BlendVectorWidth(), width = int(state.range(0));
  static uint32_t work[2048], back[2048], scalarBack[2048];
  for (int i = 0; i < 2048; ++i) work[i] = uint32_t(i * 2654435761u);
  auto run = [&](int w, uint32_t* to) {
    SetBlendVectorWidth(w);
    for (int i = 0; i < 2048; ++i) to[i] = uint32_t(i * 40503u);
    SoftDissolveRow(to, work, 2048, 256);
    benchmark::ClobberMemory();
  };
  MeasurePair(state, [&] { run(width, back); }, [&] { run(1, scalarBack); }, 2000, 0,
              [&] { return std::memcmp(back, scalarBack, sizeof back) == 0; });
  SetBlendVectorWidth(chosen);
  state.SetLabel(std::string("soft dissolve row, 2048 px cached, ") + (width == 8 ? "AVX2" : "SSE2") + " (peer: the scalar loop)");
}
BENCHMARK(BM_SoftRowCached)->Arg(4)->Arg(8)->Iterations(1);
}  // namespace
