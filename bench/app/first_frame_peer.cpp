// The first-frame benchmark's peer: what bringing up any Qt window with a menu bar and one
// 800 × 600 picture costs, the floor under the tpx program's first frame. It says "first frame
// painted" on standard error at its first paint, as tpx does at the debug level.
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class Picture : public QWidget {
 public:
  Picture() : image_(800, 600, QImage::Format_RGB32) {
    image_.fill(QColor(40, 60, 90));
    setFixedSize(800, 600);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawImage(0, 0, image_);
    if (!painted_) {
      painted_ = true;
      std::fputs("first frame painted\n", stderr);
      std::fflush(stderr);
    }
  }

 private:
  QImage image_;
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("first frame peer");
  window.menuBar()->addMenu("File")->addAction("Quit", &app, &QApplication::quit);
  window.setCentralWidget(new Picture);
  window.show();
  return app.exec();
}
