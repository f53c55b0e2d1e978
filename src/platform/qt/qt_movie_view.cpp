// QtMovieView: a child of the game area that paints the movie's pictures.
#include "qt_movie_view.h"

#include <QEvent>
#include <QMetaObject>
#include <QPainter>

#include <cstring>

#include "qt_window.h"

QtMovieView::QtMovieView(QtGameArea* area) : QWidget(area), area_(area) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  // Qt does not resize a child along with its parent, so the area's events are watched to keep the
  // view covering it; see eventFilter.
  area->installEventFilter(this);
  setGeometry(area->rect());
  hide();
}

void QtMovieView::SetVisible(bool on) {
  if (on) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      frame_ = QImage();  // black until the first picture
    }
    setGeometry(area_->rect());
    raise();
    show();
  } else {
    hide();
  }
}

void QtMovieView::ShowFrame(const uint32_t* pixels, int width, int height) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (frame_.width() != width || frame_.height() != height) frame_ = QImage(width, height, QImage::Format_RGB32);
    // Copied row by row because the source rows are packed, while scanLine gives the start of each
    // QImage row. At 640 wide, row 2 begins 1280 pixels into the source and 2560 bytes are copied.
    for (int y = 0; y < height; ++y) std::memcpy(frame_.scanLine(y), pixels + size_t(y) * width, size_t(width) * 4);
  }
  // Painted on the engine's thread, at its next pass over the window's events.
  QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

QImage QtMovieView::LastFrame() {
  std::lock_guard<std::mutex> lock(mutex_);
  return frame_.copy();
}

void QtMovieView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // With WA_OpaquePaintEvent Qt clears nothing beforehand, so the whole view is filled here, bars
  // included.
  painter.fillRect(rect(), Qt::black);
  const QRect r = area_->PictureRect();
  std::lock_guard<std::mutex> lock(mutex_);
  if (frame_.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform, r.size() != frame_.size());
  painter.drawImage(r, frame_);
  if (painted_++ == 0) NoteFirstFramePainted();
}

bool QtMovieView::eventFilter(QObject* watched, QEvent* event) {
  // The filter only observes: the event still goes on to the game area.
  if (watched == area_ && event->type() == QEvent::Resize) setGeometry(area_->rect());
  return QWidget::eventFilter(watched, event);
}
