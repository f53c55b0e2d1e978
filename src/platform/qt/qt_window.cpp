// QtWindow: the game window, its menu bar and its input on Qt 6.
#include "qt_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/texts.h"
#include "qt_text.h"
#include "res/exception.h"
#include "res/memory.h"

namespace {

// The virtual keys of the original platform for the keys the input table uses, and for
// letters and digits (their virtual keys are their upper-case ASCII codes).
constexpr uint32_t kVkSnapshot = 0x2C, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11, kVkEscape = 0x1B,
                   kVkSpace = 0x20, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
                   kVkF1 = 0x70, kVkF10 = 0x79;

constexpr int kDefaultRefreshHz = 60;
constexpr int kFullScreenGraceMs = 200;

// Copies the rectangles (left, top, right, bottom exclusive) of the frame into the picture of
// the same size, each cut to the frame first.
void CopyRects(QImage& picture, const uint32_t* pixels, int stride, const int32_t (*rects)[4], int count) {
  const auto* source = reinterpret_cast<const uchar*>(pixels);
  for (int i = 0; i < count; ++i) {
    const int left = std::max(rects[i][0], 0), right = std::min(rects[i][2], picture.width());
    const int top = std::max(rects[i][1], 0), bottom = std::min(rects[i][3], picture.height());
    if (left >= right) continue;
    for (int y = top; y < bottom; ++y)
      std::memcpy(picture.scanLine(y) + size_t(left) * 4, source + size_t(y) * size_t(stride) + size_t(left) * 4,
                  size_t(right - left) * 4);
  }
}

}  // namespace

uint32_t VirtualKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Shift: return kVkShift;
    case Qt::Key_Control: return kVkControl;
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_Space: return kVkSpace;
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Print: return kVkSnapshot;
    default: break;
  }
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return kVkF1 + static_cast<uint32_t>(qtKey - Qt::Key_F1);
  if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) {
    return static_cast<uint32_t>(qtKey);  // Qt's codes for these are their ASCII upper case
  }
  return 0;
}

// ---- the game area ---------------------------------------------------------------------------

QtGameArea::QtGameArea(QtWindow* owner) : QWidget(owner), owner_(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  // Composition of Japanese input never reaches the game.
  setAttribute(Qt::WA_InputMethodEnabled, false);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

QRect QtGameArea::PictureRect() const {
  const int cw = owner_->ClientWidth(), ch = owner_->ClientHeight();
  if (!owner_->IsFullScreen() || cw <= 0 || ch <= 0) return QRect(0, 0, cw * owner_->Scale(), ch * owner_->Scale());
  const double scale = std::min(double(width()) / cw, double(height()) / ch);
  const int w = int(std::lround(cw * scale)), h = int(std::lround(ch * scale));
  return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

QPoint QtGameArea::ToClient(QPointF p) const {
  const QRect r = PictureRect();
  if (r.width() <= 0 || r.height() <= 0) return QPoint(-1, -1);
  const double x = (p.x() - r.x()) * owner_->ClientWidth() / r.width();
  const double y = (p.y() - r.y()) * owner_->ClientHeight() / r.height();
  return QPoint(int(std::floor(x)), int(std::floor(y)));
}

// Said once, at the debug level, by whichever shows a picture first, the game area or a movie:
// how long a start takes to show the game is measured by it.
void NoteFirstFramePainted() {
  static bool painted = false;
  if (painted) return;
  painted = true;
  Log(LogLevel::Debug, "first frame painted");
}

void QtGameArea::paintEvent(QPaintEvent* e) {
  QPainter painter(this);
  const QRect r = PictureRect();
  const QImage& picture = owner_->Picture();
  if (owner_->IsFullScreen()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::black);  // the bars
  }
  if (picture.isNull()) {
    painter.fillRect(r, Qt::black);
    return;
  }
  NoteFirstFramePainted();
  if (r.size() == picture.size()) {
    // Unscaled: only the parts to repaint are copied.
    for (const QRect& part : e->region()) {
      const QRect dirty = part & r;
      if (!dirty.isEmpty()) painter.drawImage(dirty.topLeft(), picture, dirty.translated(-r.topLeft()));
    }
  } else {
    // Scaled: the painter is clipped to the parts to repaint.
    painter.drawImage(r, picture);
  }
}

void QtGameArea::UpdateRects(const int32_t (*rects)[4], int count) {
  const QRect r = PictureRect();
  const int cw = owner_->ClientWidth(), ch = owner_->ClientHeight();
  if (cw <= 0 || ch <= 0 || r.width() <= 0 || r.height() <= 0) return update();
  QRegion region;
  for (int i = 0; i < count; ++i) {
    const int32_t* c = rects[i];
    if (r.width() == cw && r.height() == ch) {
      region += QRect(r.x() + c[0], r.y() + c[1], c[2] - c[0], c[3] - c[1]);
      continue;
    }
    // Scaled: the rectangle's pixels, widened by the reach of the smoothing.
    const int left = r.x() + int(int64_t(c[0]) * r.width() / cw) - 2;
    const int top = r.y() + int(int64_t(c[1]) * r.height() / ch) - 2;
    const int right = r.x() + int((int64_t(c[2]) * r.width() + cw - 1) / cw) + 2;
    const int bottom = r.y() + int((int64_t(c[3]) * r.height() + ch - 1) / ch) + 2;
    region += QRect(left, top, right - left, bottom - top);
  }
  update(region);
}

bool QtGameArea::TrackedPointer(QPoint& global) const {
  if (pointerTracked_) global = pointerGlobal_;
  return pointerTracked_;
}

void QtGameArea::TrackPointer(bool inside, QPoint global) {
  pointerTracked_ = inside;
  pointerGlobal_ = global;
}

QPoint QtGameArea::FromScreen(QPoint global) {
  if (!placeKnown_) {
    place_ = mapToGlobal(QPoint(0, 0));
    placeKnown_ = true;
  }
  return global - place_;
}

void QtGameArea::moveEvent(QMoveEvent* e) {
  ForgetPlace();
  QWidget::moveEvent(e);
}

void QtGameArea::resizeEvent(QResizeEvent* e) {
  ForgetPlace();
  QWidget::resizeEvent(e);
}

void QtGameArea::enterEvent(QEnterEvent* e) { TrackPointer(true, e->globalPosition().toPoint()); }
void QtGameArea::leaveEvent(QEvent*) { TrackPointer(false, QPoint()); }

void QtGameArea::Button(QMouseEvent* e, bool down) {
  TrackPointer(true, e->globalPosition().toPoint());
  const int code = e->button() == Qt::LeftButton ? 4 : e->button() == Qt::RightButton ? 5 : 0;
  WindowEvents* events = owner_->Events();
  if (code == 0 || !events) return;
  const QPoint c = ToClient(e->position());
  events->OnButton(code, down, c.x(), c.y());
}

void QtGameArea::mousePressEvent(QMouseEvent* e) { Button(e, true); }
void QtGameArea::mouseReleaseEvent(QMouseEvent* e) { Button(e, false); }

void QtGameArea::mouseMoveEvent(QMouseEvent* e) {
  TrackPointer(true, e->globalPosition().toPoint());
  owner_->PlaceMenu(e->position().y() < 1);
}

void QtGameArea::wheelEvent(QWheelEvent* e) {
  if (WindowEvents* events = owner_->Events()) events->OnWheel(e->angleDelta().y());
}

// Keys pressed with Alt, and F10, are system keys that the game never sees.
static bool IsSystemKey(const QKeyEvent* e, uint32_t vk) {
  return (e->modifiers() & Qt::AltModifier) || vk == kVkF10;
}

void QtGameArea::keyPressEvent(QKeyEvent* e) {
  const uint32_t vk = VirtualKeyOf(e->key());
  WindowEvents* events = owner_->Events();
  if (vk == 0 || IsSystemKey(e, vk) || !events) return QWidget::keyPressEvent(e);
  const uint32_t count = uint32_t(std::clamp(e->count(), 1, 0xFFFF));
  events->OnKeyDown(vk, count | (e->isAutoRepeat() ? (1u << 30) : 0));
}

void QtGameArea::keyReleaseEvent(QKeyEvent* e) {
  const uint32_t vk = VirtualKeyOf(e->key());
  WindowEvents* events = owner_->Events();
  // An auto-repeat arrives as a release and a press; only the final release lets go.
  if (vk == 0 || e->isAutoRepeat() || IsSystemKey(e, vk) || !events) return QWidget::keyReleaseEvent(e);
  events->OnKeyUp(vk);
}

// ---- the window ------------------------------------------------------------------------------

QtWindow::QtWindow() {
  area_ = new QtGameArea(this);
  setCentralWidget(area_);
  SetClientSize(clientWidth_, clientHeight_);
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(key)), this);
    connect(shortcut, &QShortcut::activated, this, [this] {
      if (WindowEvents* events = Events()) events->OnCommand(1);
    });
  }
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (WindowEvents* events = Events()) events->OnActivate(s == Qt::ApplicationActive);
  });
}

QtWindow::~QtWindow() { ReleasePicture(); }

void QtWindow::SetScale(int scale) {
  scaleOption_ = scale;
  SetClientSize(clientWidth_, clientHeight_);
}

// The largest whole scale whose window (with its frame and menu bar) fits the screen's
// available area; a screen too small for even the game's own size still gets 1.
int QtWindow::ChooseScale() const {
  if (scaleOption_ >= 1) return scaleOption_;
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s || clientWidth_ <= 0 || clientHeight_ <= 0) return 1;
  // High-DPI: the desktop scales its own windows, or the screen is dense enough that the
  // game's own size would look small (about 144 dots per inch and more).
  constexpr double kHighDpi = 144.0;
  if (scaleOption_ < 0 && s->devicePixelRatio() <= 1.0 && s->physicalDotsPerInch() < kHighDpi) return 1;
  const QRect available = s->availableGeometry();
  const int frameWidth = std::max(0, frameGeometry().width() - geometry().width());
  const int frameHeight = std::max(0, frameGeometry().height() - geometry().height());
  const int menuHeight = menuBar() ? menuBar()->sizeHint().height() : 0;
  int n = 4;
  while (n > 1 && (clientWidth_ * n + frameWidth > available.width() ||
                   clientHeight_ * n + frameHeight + menuHeight > available.height()))
    --n;
  return n;
}

void QtWindow::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (fullScreen_) return;
  scale_ = ChooseScale();
  area_->setFixedSize(width * scale_, height * scale_);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
}

void QtWindow::SetTitle(const char* text) { setWindowTitle(FromCp932(text)); }

void QtWindow::ApplyItem(QAction* action, uint32_t state) {
  const bool checked = (state & kMenuChecked) != 0;
  action->setCheckable(checked);  // an unchecked item shows no indicator at all
  action->setChecked(checked);
  action->setEnabled((state & kMenuGrayed) == 0);
}

void QtWindow::SetMenu(const MenuEntry* entries, int count) {
  QMenuBar* bar = menuBar();
  bar->clear();
  actions_.clear();
  std::vector<QMenu*> menus(size_t(std::max(count, 0)), nullptr);
  for (int i = 0; i < count; ++i) {
    const MenuEntry& e = entries[i];
    QMenu* parent = (e.parent >= 0 && e.parent < i) ? menus[size_t(e.parent)] : nullptr;
    if (e.parent >= 0 && !parent) continue;  // a broken description: skip what has no home
    const QString text = FromCp932(TrCp932(e.text).c_str());
    switch (e.kind) {
      case MenuEntry::Popup:
        menus[size_t(i)] = parent ? parent->addMenu(text) : bar->addMenu(text);
        break;
      case MenuEntry::Separator:
        if (parent) parent->addSeparator();
        break;
      case MenuEntry::Item: {
        QAction* action = parent ? parent->addAction(text) : bar->addAction(text);
        const int32_t id = e.id;
        action->setData(id);
        action->setProperty("menuState", e.state);
        ApplyItem(action, e.state);
        connect(action, &QAction::triggered, this, [this, action, id] {
          // Qt flips a checkable item by itself; the model's state is the one to show.
          ApplyItem(action, action->property("menuState").toUInt());
          if (WindowEvents* events = Events()) events->OnCommand(id);
        });
        actions_.insert(id, action);
        break;
      }
    }
  }
  AddScreenshotItem(menus.empty() ? nullptr : menus[0]);
  AddSelfVoicingItem(menus.empty() ? nullptr : menus[0]);
  if (!fullScreen_) adjustSize();  // the bar's height joins the window's
}

// The engine's own item at the end of the first popup (the game's File menu); Print is its key.
void QtWindow::AddScreenshotItem(QMenu* first) {
  if (!first || !screenshotItem_) return;
  first->addSeparator();
  QAction* action = first->addAction(QString::fromStdString(Tr("desktop", "Save a Screenshot\tPrint")));
  action->setObjectName("screenshot");
  connect(action, &QAction::triggered, this, [this] {
    if (WindowEvents* events = Events()) events->OnCommand(kWindowCmdScreenshot);
  });
}

// Self-voicing's item: Qt flips the check by itself on a click, but the check shows what the
// engine reports (ShowSelfVoicing), so a toggle that fails leaves it unchecked.
void QtWindow::AddSelfVoicingItem(QMenu* first) {
  selfVoicingAction_ = nullptr;
  if (!first || !selfVoicingItem_) return;
  if (!screenshotItem_) first->addSeparator();
  QAction* action = first->addAction(QString::fromStdString(Tr("desktop", "Read Messages Aloud\tV")));
  action->setObjectName("self-voicing");
  action->setCheckable(true);
  action->setChecked(selfVoicingOn_);
  connect(action, &QAction::triggered, this, [this, action] {
    action->setChecked(selfVoicingOn_);
    if (WindowEvents* events = Events()) events->OnCommand(kWindowCmdSelfVoicing);
  });
  selfVoicingAction_ = action;
}

void QtWindow::ShowSelfVoicing(bool on) {
  selfVoicingItem_ = true;
  selfVoicingOn_ = on;
  if (selfVoicingAction_) selfVoicingAction_->setChecked(on);
}

void QtWindow::SetMenuItemState(int32_t id, uint32_t state) {
  if (QAction* action = actions_.value(id)) {
    action->setProperty("menuState", state);
    ApplyItem(action, state);
  }
}

void QtWindow::SetMenuItemText(int32_t id, const char* text) {
  if (QAction* action = actions_.value(id)) action->setText(FromCp932(TrCp932(text).c_str()));
}

void QtWindow::OpenMenu() {
  QMenuBar* bar = menuBar();
  if (closed_ || !bar || bar->actions().isEmpty()) return;
  if (fullScreen_) bar->show();
  bar->setActiveAction(bar->actions().first());
}

bool QtWindow::MenuKey(uint32_t virtualKey) {
  QWidget* popup = QApplication::activePopupWidget();
  if (!popup) return false;
  int key = 0;
  switch (virtualKey) {
    case kVkUp: key = Qt::Key_Up; break;
    case kVkDown: key = Qt::Key_Down; break;
    case kVkLeft: key = Qt::Key_Left; break;
    case kVkRight: key = Qt::Key_Right; break;
    case kVkReturn: key = Qt::Key_Return; break;
    case kVkEscape: key = Qt::Key_Escape; break;
    default: return false;
  }
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(popup, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(popup, &release);
  return true;
}

bool QtWindow::FullScreenAvailable() const {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s && s->size().width() >= clientWidth_ && s->size().height() >= clientHeight_;
}

void QtWindow::SetFullScreen(bool on) {
  if (on == fullScreen_ || closed_) return;
  fullScreen_ = on;
  if (on) {
    savedGeometry_ = geometry();
    // The fixed-size constraint pinned the window's own minimum and maximum: free both.
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(area_)}) {
      w->setMinimumSize(0, 0);
      w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    menuBar()->hide();
    showFullScreen();
    // Without a window manager nobody acts on the full-screen request: when the window still
    // does not cover its screen a moment later, cover it here.
    QTimer::singleShot(kFullScreenGraceMs, this, [this] {
      const QScreen* s = screen();
      if (fullScreen_ && !closed_ && s && geometry() != s->geometry()) setGeometry(s->geometry());
    });
  } else {
    menuBar()->show();
    showNormal();
    SetClientSize(clientWidth_, clientHeight_);
    if (savedGeometry_.isValid()) move(savedGeometry_.topLeft());
  }
  area_->update();
}

void QtWindow::PlaceMenu(bool showMenu) {
  if (fullScreen_ && menuBar()->isVisible() != showMenu) menuBar()->setVisible(showMenu);
}

void QtWindow::Show() {
  if (closed_) return;
  if (!fullScreen_) adjustSize();
  show();
  raise();
  activateWindow();
  area_->setFocus();
}

void QtWindow::Close() {
  if (closed_) return;
  closed_ = true;
  // A box or dialog still open over the window goes with it, as owned windows do; the call
  // that opened it returns as if it had been cancelled.
  for (QDialog* d : findChildren<QDialog*>()) {
    if (d->isVisible()) d->reject();
  }
  hide();
  close();
}

void QtWindow::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Qt's own wait for its sources (the display connection, timers, posted events): the thread
// sleeps in the kernel until one of them has something. The timer bounds the wait.
void QtWindow::WaitForEvents(int ms) {
  QTimer bound;
  bound.setSingleShot(true);
  bound.start(std::max(ms, 0));
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The window paints only its own copy of the last frame it was handed, never the engine's
// back buffer: the engine draws the next frame into that memory while this one may still be
// on the screen, and a paint (with the threads Qt's raster engine hands large fills to) that
// read it then would show, or race with, a frame half drawn. The copy is counted in the
// memory budget like the back buffer it mirrors.
void QtWindow::ReleasePicture() {
  picture_ = QImage();
  if (pictureBytes_) ReleaseMemory(pictureBytes_);
  pictureBytes_ = 0;
}

bool QtWindow::MakePicture(int width, int height) {
  if (picture_.width() == width && picture_.height() == height && !picture_.isNull()) return false;
  ReleasePicture();
  if (width <= 0 || height <= 0) return true;
  const size_t bytes = size_t(width) * size_t(height) * 4;
  ReserveMemory(bytes);
  picture_ = QImage(width, height, QImage::Format_RGB32);
  if (picture_.isNull()) {
    ReleaseMemory(bytes);
    RaiseOutOfMemory();
  }
  pictureBytes_ = bytes;
  return true;
}

// The whole frame is copied whenever anything changed, unless the caller vouches for its
// rectangles (PresentExactChanges): the copy then never depends on the changed rectangles of
// a caller that may not know them all being complete.
bool QtWindow::TakeFrame(const uint32_t* pixels, int width, int height, int stride, bool changed) {
  const bool fresh = MakePicture(width, height) || pixels != source_;
  source_ = pixels;
  if (picture_.isNull() || !pixels || !(fresh || changed)) return fresh;
  const auto* source = reinterpret_cast<const uchar*>(pixels);
  for (int y = 0; y < height; ++y)
    std::memcpy(picture_.scanLine(y), source + size_t(y) * size_t(stride), size_t(width) * 4);
  return fresh;
}

void QtWindow::Present(const uint32_t* pixels, int width, int height, int stride) {
  TakeFrame(pixels, width, height, stride, true);
  if (!closed_) area_->update();
  WaitForFrame();
}

// Only the changed parts are repainted and sent to the display; a frame that is the
// same as the last one is not presented at all. The wait for the display's next frame is the
// same either way, so the game's timing does not depend on what changed.
void QtWindow::PresentChanged(const uint32_t* pixels, int width, int height, int stride, const int32_t (*rects)[4],
                              int count) {
  const bool fresh = TakeFrame(pixels, width, height, stride, count > 0);
  if (!closed_) {
    if (fresh) area_->update();
    else if (count > 0) area_->UpdateRects(rects, count);
  }
  WaitForFrame();
}

// The renderer's rectangles are exactly where the frame changed, so only they are copied; a
// new picture (first frame, another size, another back buffer) is still taken whole. At 60
// frames a second the whole-frame copy was the largest cost of a scene where little moves.
void QtWindow::PresentExactChanges(const uint32_t* pixels, int width, int height, int stride,
                                   const int32_t (*rects)[4], int count) {
  const bool fresh = TakeFrame(pixels, width, height, stride, false);
  if (!fresh && !picture_.isNull() && pixels && rects) CopyRects(picture_, pixels, stride, rects, count);
  if (!closed_) {
    if (fresh) area_->update();
    else if (count > 0) area_->UpdateRects(rects, count);
  }
  WaitForFrame();
}

// The display's refresh rate, asked again after the window moved (it may be on another
// screen now) and every couple of seconds (a screen's mode can change), not every frame.
int QtWindow::DisplayRate() {
  constexpr int kFramesBetweenAsking = 120;
  if (displayHz_ > 0 && ++framesSinceAsked_ < kFramesBetweenAsking) return displayHz_;
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  displayHz_ = s && s->refreshRate() >= 1 ? int(std::lround(s->refreshRate())) : kDefaultRefreshHz;
  framesSinceAsked_ = 0;
  return displayHz_;
}

// Frame pacing: one frame per period of the display's refresh rate (or of the rate set by
// --max-fps). The wait happens inside the measured tick, so the game's time stays real time;
// a tick that ran late starts the count anew instead of hurrying to catch up.
void QtWindow::WaitForFrame() {
  const int hz = fps_ > 0 ? fps_ : DisplayRate();
  const auto period = std::chrono::microseconds(1000000 / std::max(hz, 1));
  auto now = std::chrono::steady_clock::now();
  if (nextFrame_ > now) {
    std::this_thread::sleep_until(nextFrame_);
    now = nextFrame_;
  }
  nextFrame_ = now + period;
}

// While the pointer is over the game area its place comes from the area's own events (every
// move is reported there); asking the display every tick would cost a round trip to it each
// frame. Off the area, the display is asked.
void QtWindow::GetPointer(int& x, int& y) const {
  QPoint global, local;
  // A position left over from a drag that ended off the area is not trusted either.
  const bool tracked = area_->TrackedPointer(global);
  if (tracked) local = area_->FromScreen(global);
  if (!tracked || !area_->rect().contains(local)) local = area_->FromScreen(QCursor::pos(area_->screen()));
  const QPoint c = area_->ToClient(local);
  x = c.x();
  y = c.y();
}

void QtWindow::MovePointer(int x, int y) {
  const QRect r = area_->PictureRect();
  if (clientWidth_ <= 0 || clientHeight_ <= 0) return;
  // The centre of the client pixel, so reading the pointer back gives the same pixel.
  const QPoint inArea(r.x() + int(std::floor((x + 0.5) * r.width() / clientWidth_)),
                      r.y() + int(std::floor((y + 0.5) * r.height() / clientHeight_)));
  const QPoint global = area_->mapToGlobal(inArea);
  QCursor::setPos(area_->screen(), global);
  area_->TrackPointer(area_->rect().contains(inArea), global);
}

void QtWindow::CentreDialog(QWidget* dialog) const {
  if (!dialog) return;
  const QPoint topLeft = area_->mapToGlobal(QPoint(0, 0));
  const QRect frame = dialog->frameGeometry();
  const QRect picture = area_->PictureRect();
  dialog->move(topLeft.x() + picture.x() + (picture.width() - frame.width()) / 2,
               topLeft.y() + picture.y() + (picture.height() - frame.height()) / 2);
}

void QtWindow::closeEvent(QCloseEvent* e) {
  if (closed_) return e->accept();
  e->ignore();
  if (WindowEvents* events = Events()) events->OnCloseRequest();
}

// A move or a new size changes where the game area lies on the screen, and a move may bring
// the window onto a screen of another rate.
void QtWindow::moveEvent(QMoveEvent* e) {
  if (area_) area_->ForgetPlace();
  displayHz_ = 0;
  QMainWindow::moveEvent(e);
}

void QtWindow::resizeEvent(QResizeEvent* e) {
  if (area_) area_->ForgetPlace();
  QMainWindow::resizeEvent(e);
}

// The maximize box is the player's full-screen switch; the window itself never maximises.
void QtWindow::changeEvent(QEvent* e) {
  if (area_) area_->ForgetPlace();
  displayHz_ = 0;
  QMainWindow::changeEvent(e);
  if (e->type() != QEvent::WindowStateChange || fullScreen_ || closed_) return;
  if (windowState() & Qt::WindowMaximized) {
    setWindowState(windowState() & ~Qt::WindowMaximized);
    if (WindowEvents* events = Events()) events->OnMaximize();
  }
}
