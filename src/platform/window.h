// Window: what the engine core asks of the game window, and WindowEvents: what the window
// reports back to the core. Implemented by the Qt backend (src/platform/qt); the headless
// backend (src/platform/headless) keeps the defaults below, which model a window that is never
// seen: menu calls do nothing and the pointer is a virtual one that only MovePointer moves.
//
// All texts are cp932 byte strings (menu texts keep their "&" mnemonics); the backend converts
// them at its boundary. Coordinates are client pixels of the game area.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

// The commands the window adds to the game's menu bar itself, at the end of the first popup,
// reported through WindowEvents::OnCommand like the menu's own: "Save a Screenshot" and the
// checkable "Read Messages Aloud" (self-voicing, checked while it is on).
constexpr int32_t kWindowCmdScreenshot = 40100;
constexpr int32_t kWindowCmdSelfVoicing = 40101;

// Menu item state bits, the values the menu resource uses (MFS_GRAYED, MFS_CHECKED).
constexpr uint32_t kMenuGrayed = 0x3;
constexpr uint32_t kMenuChecked = 0x8;

// One entry of the menu bar description handed to Window::SetMenu, in display order: an entry
// belongs to the popup entry at index `parent`, or to the bar itself when `parent` is -1.
struct MenuEntry {
  enum Kind : uint8_t { Popup, Item, Separator };
  Kind kind = Item;
  int16_t parent = -1;
  int32_t id = 0;          // command id of an Item; 0 for popups and separators
  uint32_t state = 0;      // kMenuGrayed and kMenuChecked bits
  const char* text = "";   // cp932, with "&" mnemonics
};

// Callbacks from the window into the core. Every call arrives on the engine's thread, from
// inside Window::ProcessEvents (or a modal loop), never during a tick.
struct WindowEvents {
  virtual ~WindowEvents() = default;
  // A key went down. keyData: low 16 bits the repeat count, bit 30 set for an auto-repeat.
  virtual void OnKeyDown(uint32_t virtualKey, uint32_t keyData) = 0;
  virtual void OnKeyUp(uint32_t virtualKey) = 0;
  // code 4 left button, 5 right button; x, y in client pixels.
  virtual void OnButton(int code, bool down, int x, int y) = 0;
  virtual void OnWheel(int delta) = 0;           // 120 per notch
  virtual void OnCommand(int32_t id) = 0;        // menu item or accelerator (Alt+Enter is 1)
  virtual void OnCloseRequest() = 0;             // close box, Alt+F4: asks the player
  virtual void OnMaximize() = 0;                 // the maximize box: full screen
  virtual void OnActivate(bool active) = 0;      // the application gained or lost activation
};

struct Window {
  virtual ~Window() = default;
  // Shows the back buffer: width × height pixels of 32-bit B,G,R,X, `stride` bytes a row.
  // The memory stays the engine's; the window may keep pointing at it until the next call.
  virtual void Present(const uint32_t* pixels, int width, int height, int stride) = 0;
  // The same, told which parts changed since the last call: `count` disjoint rectangles
  // (left, top, right, bottom exclusive, in client pixels); none when the frame is the same.
  // It paces like Present. The default presents the whole frame.
  virtual void PresentChanged(const uint32_t* pixels, int width, int height, int stride, const int32_t (*rects)[4],
                              int count) {
    (void)rects, (void)count;
    Present(pixels, width, height, stride);
  }
  // The same, from a caller that vouches that the rectangles are exactly where the frame
  // differs from the last one handed over (the renderer, which tracks every write into the
  // back buffer): a window that keeps its own copy of the frame may then copy only those
  // parts instead of the whole frame. The default is PresentChanged.
  virtual void PresentExactChanges(const uint32_t* pixels, int width, int height, int stride,
                                   const int32_t (*rects)[4], int count) {
    PresentChanged(pixels, width, height, stride, rects, count);
  }

  virtual void SetEvents(WindowEvents* events) { (void)events; }
  // Fixes the game area at the client size; the player cannot resize it.
  virtual void SetClientSize(int width, int height) { (void)width, (void)height; }
  virtual void SetTitle(const char* text) { (void)text; }
  // Builds the whole menu bar from `count` entries (at creation and when an item is inserted).
  virtual void SetMenu(const MenuEntry* entries, int count) { (void)entries, (void)count; }
  virtual void SetMenuItemState(int32_t id, uint32_t state) { (void)id, (void)state; }
  virtual void SetMenuItemText(int32_t id, const char* text) { (void)id, (void)text; }
  // The window's own "Read Messages Aloud" item: it is there from the next SetMenu on, once
  // this is first called (a run with self-voicing built in), checked while `on`.
  virtual void ShowSelfVoicing(bool on) { (void)on; }
  // Opens the menu bar's first menu for the keys to walk (a gamepad's Start button).
  virtual void OpenMenu() {}
  // While a menu is open: the key (an arrow, Enter or Escape) walks it, and true is returned;
  // otherwise false and the key is the game's.
  virtual bool MenuKey(uint32_t virtualKey) { (void)virtualKey; return false; }

  // Full screen without a display-mode change: available when the screen holds the client size.
  virtual bool FullScreenAvailable() const { return false; }
  virtual void SetFullScreen(bool on) { (void)on; }
  virtual bool IsFullScreen() const { return false; }

  virtual void Show() {}
  // Hides and destroys the window; it reports nothing afterwards.
  virtual void Close() {}
  // Handles every pending platform event (its callbacks run now); returns at once.
  virtual void ProcessEvents() {}
  // Sleeps until a platform event arrives or `ms` milliseconds have passed, whichever comes
  // first, and handles what arrived. A window that is never seen has no events: it sleeps.
  virtual void WaitForEvents(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  // Present waits for the next frame of the display (or of `fps` when it is above 0);
  // a window that is never seen does not wait.
  virtual void SetFrameRate(int fps) { (void)fps; }

  // The pointer in client pixels, outside 0 … size − 1 when it is off the game area.
  virtual void GetPointer(int& x, int& y) const { x = pointerX; y = pointerY; }
  virtual void MovePointer(int x, int y) { pointerX = x, pointerY = y; }

 protected:
  // The virtual pointer of a window that is never seen: off the game area until moved.
  int pointerX = -1;
  int pointerY = -1;
};
