// Presenting a frame through the Qt game window (offscreen platform) the way the renderer hands
// frames over (its exact changed rectangles): a frame changed all over, and one changed in a
// 180 × 180 rectangle, each handed to the window and painted, paired with memcpy of the
// frame's bytes (pair.h); the window's picture is checked to hold the frame. A changed frame
// must cost less than two copies of it (the window's copy and the paint into Qt's backing
// store are two); the display server's own copy is not part of this process's work.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "pair.h"
#include "platform/qt/qt_window.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr size_t kFrameBytes = size_t(kW) * kH * 4;

struct Screen {
  std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(kW) * kH), peer = frame;
  QtWindow window;
  Screen() {
    window.SetFrameRate(1000000);  // pacing out of the way: the work of presenting alone
    window.SetClientSize(kW, kH);
    window.Show();
    QApplication::processEvents();
    std::mt19937 rng(3);
    for (uint32_t& p : frame) p = rng() | 0xFF000000u;
    Present(nullptr, 0);
  }
  void Present(const int32_t (*rects)[4], int count) {
    window.PresentExactChanges(frame.data(), kW, kH, kW * 4, rects, count);
    window.ProcessEvents();  // the repaint
  }
};

Screen& S() {
  static Screen* s = new Screen;  // lives until the end, with the application
  return *s;
}

void Memcpy() { std::memcpy(S().peer.data(), S().frame.data(), kFrameBytes); }

// The window shows the frame, and the peer copied it.
bool Shown() {
  const QImage& picture = S().window.Picture();
  if (picture.width() != kW || picture.height() != kH) return false;
  for (int y = 0; y < kH; ++y)
    if (std::memcmp(picture.constScanLine(y), &S().frame[size_t(y) * kW], size_t(kW) * 4) != 0) return false;
  return S().peer == S().frame;
}

void BM_PresentWholeFrame(benchmark::State& state) {
  state.SetLabel("present a changed frame (peer: memcpy)");
  const int32_t all[1][4] = {{0, 0, kW, kH}};
  MeasurePair(state, [&] { S().Present(all, 1); }, Memcpy, 20, 2.0, Shown);
}
BENCHMARK(BM_PresentWholeFrame)->Iterations(1);

void BM_PresentRectangle(benchmark::State& state) {
  state.SetLabel("present a 180x180 change (peer: memcpy)");
  const int32_t part[1][4] = {{20, 20, 200, 200}};
  MeasurePair(state, [&] { S().Present(part, 1); }, Memcpy, 50, 0, Shown);
}
BENCHMARK(BM_PresentRectangle)->Iterations(1);

void BM_PresentUnchanged(benchmark::State& state) {
  state.SetLabel("present an unchanged frame (peer: memcpy)");
  MeasurePair(state, [&] { S().Present(nullptr, 0); }, Memcpy, 200, 0.05, Shown);
}
BENCHMARK(BM_PresentUnchanged)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  return 0;
}
