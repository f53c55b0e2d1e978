// QtPlatform: owns the QApplication and the backend objects, in construction order.
#include "qt_platform.h"

#include <QApplication>
#include <QCoreApplication>

#include "qt_dialogs.h"
#include "qt_movie_view.h"
#include "qt_single_instance.h"
#include "qt_window.h"

namespace {

class QtPlatformImpl : public QtPlatform {
 public:
  QtPlatformImpl(int& argc, char** argv) : app_(argc, argv) {
    window_ = std::make_unique<QtWindow>();
    movieView_ = new QtMovieView(window_->GameArea());  // owned by the game area
    dialogs_.SetOwner(window_.get());
  }
  ~QtPlatformImpl() override {
    dialogs_.SetOwner(nullptr);
    movieView_ = nullptr;
    window_.reset();
  }

  Window* GetWindow() override { return window_.get(); }
  Dialogs* GetDialogs() override { return &dialogs_; }
  SingleInstance* GetSingleInstance() override { return &instance_; }
  MovieFrameSink* GetMovieSink() override { return movieView_; }

 private:
  QApplication app_;
  std::unique_ptr<QtWindow> window_;
  QtDialogs dialogs_;
  QtSingleInstance instance_;
  QtMovieView* movieView_ = nullptr;
};

}  // namespace

std::unique_ptr<QtPlatform> QtPlatform::Create(int& argc, char** argv) {
  return std::make_unique<QtPlatformImpl>(argc, argv);
}

bool QtPlatform::SendKill(const char* name) {
  if (QCoreApplication::instance()) return QtSingleInstance().SendKill(name);
  static int argc = 1;
  static char program[] = "tpx";
  static char* argv[] = {program, nullptr};
  QCoreApplication app(argc, argv);
  return QtSingleInstance().SendKill(name);
}
