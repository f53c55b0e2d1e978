// The idle figures' peer (scripts/idle_cpu.sh): what a plain Qt window costs doing the visual
// work of the demo's idle scene, the floor under the tpx program's own figure. A window with a
// menu bar shows an 800 × 600 picture in which a 128 × 128 star turns 0.75 degree a frame (the
// demo's 45 degrees a second) at 60 frames a second: each frame the background under the
// star's square is restored, the star drawn turned and filtered by Qt's painter, and the
// square repainted; the loop sleeps to the next frame and takes Qt's events, as tpx's does.
//   idle_peer              the whole of it
//   idle_peer --no-drawing the repaint of the square alone, every frame (nothing drawn)
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

class Picture : public QWidget {
 public:
  explicit Picture(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(800, 600);
  }
  QImage frame;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter painter(this);
    for (const QRect& r : e->region()) painter.drawImage(r.topLeft(), frame, r);
  }
};

QImage Background() {
  QImage image(800, 600, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) row[x] = qRgb(x / 4, y / 3, (x + y) / 6);
  }
  return image;
}

QImage Star() {
  QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 220, 80));
  QPolygonF points;
  for (int k = 0; k < 10; ++k) {
    const double a = k * M_PI / 5, r = k % 2 ? 25 : 62;
    points << QPointF(64 + r * std::sin(a), 64 - r * std::cos(a));
  }
  p.drawPolygon(points);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  const bool drawing = !(argc > 1 && std::strcmp(argv[1], "--no-drawing") == 0);
  QApplication app(argc, argv);
  QMainWindow window;
  window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"), &window, &QWidget::close);
  auto* picture = new Picture(&window);
  window.setCentralWidget(picture);
  const QImage background = Background();
  const QImage star = Star();
  picture->frame = background;
  window.show();
  double angle = 0;
  QRect last;
  auto next = std::chrono::steady_clock::now();
  while (window.isVisible()) {
    QCoreApplication::processEvents();
    angle += 0.75;
    QTransform turn;
    turn.translate(46 + 64, 46 + 64);
    turn.rotate(angle);
    turn.translate(-64, -64);
    const QRect now = turn.mapRect(QRectF(0, 0, 128, 128)).toAlignedRect();
    const QRect dirty = now | last;
    if (drawing) {
      QPainter p(&picture->frame);
      p.drawImage(dirty.topLeft(), background, dirty);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.setTransform(turn);
      p.drawImage(0, 0, star);
    }
    picture->update(dirty);
    last = now;
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  return 0;
}
