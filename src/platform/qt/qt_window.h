// QtWindow: the game window on Qt 6. A QMainWindow titled with the game title, holding the
// menu bar built from the core's menu model and a game area of exactly the client size that
// paints the window's own copy of the last frame the engine handed over (never the back
// buffer itself, which the engine draws the next frame into). Full screen is
// showFullScreen() with the picture scaled to fit, its proportions kept, bars around it, the
// pointer mapped back to client pixels, and the menu bar sliding in while the pointer is on
// the top row. Keys, buttons, the wheel, menu commands, close requests and activation go to the
// core's WindowEvents.
#pragma once

#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window.h"

class QtWindow;

// The game area: paints the back buffer, takes the pointer and the keys.
// Logs "first frame painted" at the debug level the first time a picture is painted.
void NoteFirstFramePainted();

class QtGameArea : public QWidget {
  Q_OBJECT
 public:
  explicit QtGameArea(QtWindow* owner);
  // The rectangle the picture fills inside the area (all of it in a window; scaled with bars
  // in full screen).
  QRect PictureRect() const;
  // A point of the area in client pixels.
  QPoint ToClient(QPointF areaPoint) const;
  // Repaints the parts of the area that show the client rectangles (left, top, right,
  // bottom exclusive).
  void UpdateRects(const int32_t (*rects)[4], int count);
  // The pointer's place on the screen as the area's own events last gave it, while the
  // pointer is over the area (false otherwise: the system must be asked).
  bool TrackedPointer(QPoint& global) const;
  void TrackPointer(bool inside, QPoint global);
  // A point on the screen in the area's own coordinates, as mapFromGlobal gives it. The
  // area's place on the screen is kept between moves: mapping walks the widgets up to the
  // window each time, a good part of a still scene's tick when it is done every tick.
  QPoint FromScreen(QPoint global);
  // The window (or the area in it) moved or changed size.
  void ForgetPlace() { placeKnown_ = false; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  void Button(QMouseEvent* e, bool down);
  QtWindow* owner_;
  bool pointerTracked_ = false;
  QPoint pointerGlobal_;
  bool placeKnown_ = false;
  QPoint place_;  // the area's top left on the screen, while placeKnown_
};

class QtWindow : public QMainWindow, public Window {
  Q_OBJECT
 public:
  QtWindow();
  ~QtWindow() override;

  // Window
  void Present(const uint32_t* pixels, int width, int height, int stride) override;
  void PresentChanged(const uint32_t* pixels, int width, int height, int stride, const int32_t (*rects)[4],
                      int count) override;
  void PresentExactChanges(const uint32_t* pixels, int width, int height, int stride, const int32_t (*rects)[4],
                           int count) override;
  void SetEvents(WindowEvents* events) override { events_ = events; }
  void SetClientSize(int width, int height) override;
  void SetTitle(const char* text) override;
  void SetMenu(const MenuEntry* entries, int count) override;
  void SetMenuItemState(int32_t id, uint32_t state) override;
  void SetMenuItemText(int32_t id, const char* text) override;
  void OpenMenu() override;
  bool MenuKey(uint32_t virtualKey) override;
  bool FullScreenAvailable() const override;
  void SetFullScreen(bool on) override;
  bool IsFullScreen() const override { return fullScreen_; }
  void Show() override;
  void Close() override;
  void ProcessEvents() override;
  void WaitForEvents(int ms) override;
  void SetFrameRate(int fps) override { fps_ = fps; }
  void GetPointer(int& x, int& y) const override;
  void MovePointer(int x, int y) override;

  // Centres a dialog over the game area (every settings and save dialog does so on opening;
  // call it once the dialog is shown, when its frame is known).
  void CentreDialog(QWidget* dialog) const;

  QtGameArea* GameArea() const { return area_; }
  // The window's whole-number scale: 1-4, 0 for the largest that fits the screen's available
  // area, -1 for the default (that largest one on a high-DPI screen, else 1). The game area
  // is the client size times the scale; the game itself never sees another size.
  void SetScale(int scale);
  // The engine's "Save a Screenshot" item at the end of the first popup (a player's window
  // has it; a window built alone shows the game's menu only).
  void EnableScreenshotItem() { screenshotItem_ = true; }
  // The engine's checkable "Read Messages Aloud" item below it, once the engine has shown
  // its state (a run with self-voicing built in does before building the menu).
  void ShowSelfVoicing(bool on) override;
  int Scale() const { return scale_; }

  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  const QImage& Picture() const { return picture_; }
  WindowEvents* Events() const { return closed_ ? nullptr : events_; }
  QAction* ActionFor(int32_t id) const { return actions_.value(id); }
  bool IsClosed() const { return closed_; }
  // In full screen the menu bar shows only while the pointer is on the top row.
  void PlaceMenu(bool showMenu);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void ApplyItem(QAction* action, uint32_t state);
  void AddScreenshotItem(QMenu* first);
  void AddSelfVoicingItem(QMenu* first);
  bool screenshotItem_ = false;
  bool selfVoicingItem_ = false;
  bool selfVoicingOn_ = false;  // kept across menu rebuilds
  QAction* selfVoicingAction_ = nullptr;
  int ChooseScale() const;
  void WaitForFrame();
  int DisplayRate();
  // Copies the frame handed over into the window's own picture when it changed or the picture
  // is new; true when the picture is new (first frame, another size, another back buffer) and
  // must be repainted whole.
  bool TakeFrame(const uint32_t* pixels, int width, int height, int stride, bool changed);
  // The window's picture at that size (counted in the memory budget); true when made anew.
  bool MakePicture(int width, int height);
  void ReleasePicture();

  QtGameArea* area_ = nullptr;
  WindowEvents* events_ = nullptr;
  QMap<int32_t, QAction*> actions_;
  QImage picture_;             // the last frame handed over, the window's own copy
  size_t pictureBytes_ = 0;    // counted in the memory budget for it
  const uint32_t* source_ = nullptr;  // the back buffer it was copied from
  QRect savedGeometry_;  // the window's place before full screen, restored after it
  int clientWidth_ = 640;
  int clientHeight_ = 480;
  int scaleOption_ = 1;
  int scale_ = 1;
  bool fullScreen_ = false;
  bool closed_ = false;
  int fps_ = 0;
  int displayHz_ = 0;  // the display's rate as last asked (0: ask)
  int framesSinceAsked_ = 0;
  std::chrono::steady_clock::time_point nextFrame_{};
};

// The virtual key of a Qt key, 0 for keys the engine's key table has no use for.
uint32_t VirtualKeyOf(int qtKey);
