// Presenting a frame through the Qt game window (offscreen platform) the way the renderer hands
// frames over (its exact changed rectangles): a frame changed all over, one changed in a
// 180 × 180 rectangle, and one unchanged, each handed to the window and painted. The peer
// (pair.h) is what any Qt program does to show a new frame: a plain widget's own picture takes
// the frame's changed part (memcpy) and the widget repaints that part. Both sides are told the
// same rectangle changed and copy and paint it; both pictures are checked to hold the frame. The window's copy and its paint into Qt's backing store are the
// same two steps, so it must cost about what the peer does; the display server's own copy is
// not part of this process's work.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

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

// The peer: a widget painting its own copy of the frame, the changed parts only.
class PeerView : public QWidget {
 public:
  PeerView() : picture_(kW, kH, QImage::Format_RGB32) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kW, kH);
  }
  const QImage& Picture() const { return picture_; }
  void Show(const std::vector<uint32_t>& frame, const int32_t (*rects)[4], int count) {
    for (int i = 0; i < count; ++i) {
      const int32_t* r = rects[i];
      for (int y = r[1]; y < r[3]; ++y)
        std::memcpy(picture_.scanLine(y) + size_t(r[0]) * 4, &frame[size_t(y) * kW + size_t(r[0])], size_t(r[2] - r[0]) * 4);
      update(QRect(r[0], r[1], r[2] - r[0], r[3] - r[1]));
    }
    QCoreApplication::processEvents();  // the repaint
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter painter(this);
    for (const QRect& r : e->region()) painter.drawImage(r.topLeft(), picture_, r);
  }

 private:
  QImage picture_;
};

struct Screen {
  std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(kW) * kH);
  QtWindow window;
  PeerView peer;
  Screen() {
    window.SetFrameRate(1000000);  // pacing out of the way: the work of presenting alone
    window.SetClientSize(kW, kH);
    window.Show();
    QApplication::processEvents();
    std::mt19937 rng(3);
    for (uint32_t& p : frame) p = rng() | 0xFF000000u;
    Present(nullptr, 0);
    peer.show();
    const int32_t all[1][4] = {{0, 0, kW, kH}};
    peer.Show(frame, all, 1);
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

bool Holds(const QImage& picture) {
  if (picture.width() != kW || picture.height() != kH) return false;
  for (int y = 0; y < kH; ++y)
    if (std::memcmp(picture.constScanLine(y), &S().frame[size_t(y) * kW], size_t(kW) * 4) != 0) return false;
  return true;
}

// The window shows the frame, and so does the peer.
bool Shown() { return Holds(S().window.Picture()) && Holds(S().peer.Picture()); }

void PresentPair(benchmark::State& state, const int32_t (&rect)[4], int reps, double goal) {
  const int32_t rects[1][4] = {{rect[0], rect[1], rect[2], rect[3]}};
  MeasurePair(state, [&] { S().Present(rects, 1); }, [&] { S().peer.Show(S().frame, rects, 1); }, reps, goal, Shown);
}

void BM_PresentWholeFrame(benchmark::State& state) {
  state.SetLabel("present a changed frame (peer: a Qt widget copying and painting it)");
  PresentPair(state, {0, 0, kW, kH}, 20, 1.2);
}
BENCHMARK(BM_PresentWholeFrame)->Iterations(1);

void BM_PresentRectangle(benchmark::State& state) {
  state.SetLabel("present a 180x180 change (peer: a Qt widget copying and painting it)");
  PresentPair(state, {20, 20, 200, 200}, 50, 1.2);
}
BENCHMARK(BM_PresentRectangle)->Iterations(1);

void BM_PresentUnchanged(benchmark::State& state) {
  state.SetLabel("present an unchanged frame (peer: memcpy of the frame)");
  std::vector<uint32_t> copy(S().frame.size());
  MeasurePair(state, [&] { S().Present(nullptr, 0); }, [&] { std::memcpy(copy.data(), S().frame.data(), kFrameBytes); },
              200, 0.05, Shown);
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
