// QtMovieView: the movie's picture, a child view laid over the game area. It covers the
// area's picture rectangle (scaled with bars in full screen, like the game's own picture),
// takes neither the pointer nor the keyboard, so presses over the movie reach the game area
// and thus the input state, and shows the last picture the player handed over.
#pragma once

#include <QImage>
#include <QWidget>

#include <mutex>

#include "platform/movie_player.h"

class QtGameArea;

class QtMovieView : public QWidget, public MovieFrameSink {
  Q_OBJECT
 public:
  explicit QtMovieView(QtGameArea* area);

  // MovieFrameSink
  void SetVisible(bool on) override;
  void ShowFrame(const uint32_t* pixels, int width, int height) override;

  // Pictures painted since the view was made (tests).
  int PaintedFrames() const { return painted_; }
  // A copy of the picture shown last (tests, screenshots).
  QImage LastFrame();

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QtGameArea* area_;
  std::mutex mutex_;  // frame_: written by the player's thread, painted on the engine's
  QImage frame_;
  int painted_ = 0;
};
