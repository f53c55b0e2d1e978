// HMainWindow: the core half of the main window — the menu model, the presentation state
// that the application does not keep itself (full-screen availability, the autopilot and its
// labels), the closing of the window, the menu commands, activation, and the small queue of
// messages that the engine posts to its own window (a command, a close request, the close
// without asking). It is the WindowEvents the platform window reports to, and the place the
// --input replay delivers its events through, so a replayed key and a real one take one road.
//
// Messages posted here are handled by the main loop between ticks (DispatchPosted), after the
// window's own pending events, exactly as posted window messages are.
#pragma once

#include <cstdint>

#include "app/menu.h"
#include "platform/window.h"
#include "res/hstring.h"

// The integer held by configuration slot k (system variable k), or `fallback` when the slot
// holds another type or the image has no such system variable.
int32_t ConfigSlotInt(int k, int32_t fallback);

// The window of a run that has none (headless): never seen, with the virtual pointer that
// --input moves.
struct HHiddenWindow : Window {
  void Present(const uint32_t*, int, int, int) override {}
};

struct HMainWindow : WindowEvents {
  enum class Posted : uint8_t { Command, Close, CloseNow };
  static constexpr int kPostedSize = 16;

  HMenu menu;
  bool fullScreenAvailable = false;
  int32_t autopilot = 0;
  HString autopilotOffText;
  HString autopilotOnText;
  // The window is gone (destroyed by CloseWindowNow): the main loop ends.
  bool closed = false;
  // A screenshot asked for (Print, or the File menu's item): written after the next tick has
  // rendered, so it is that tick's frame, as --shot writes it. The title shows the notice
  // until the clock passes screenshotNoticeUntil.
  bool screenshotRequested = false;
  bool screenshotNotice = false;
  uint32_t screenshotNoticeUntil = 0;
  HHiddenWindow hidden;

  struct Message {
    Posted kind = Posted::Command;
    int32_t id = 0;
  };
  Message posted[kPostedSize];
  int postedCount = 0;

  // The platform window, or the hidden one when the run has none: the pointer's owner.
  Window& Target();

  // Builds the window's state after the script image set the client size and the title:
  // the game area, the title, the menu bar, full-screen availability, the autopilot label.
  void CreateMainWindow();
  void SetFullScreen(bool on);
  // Asks "終了してもよろしいですか？"; clears the input; on yes posts the close without asking.
  bool ConfirmExit();
  // Hides and destroys the window; the main loop ends at its next pass (quitLoop).
  void CloseWindowNow();
  void SetAutopilot(int32_t state);
  void ToggleAutopilot();
  // Carries out a menu command or the accelerator, only while CommandEnabled(id).
  void Command(int32_t id);
  bool CommandEnabled(int32_t id) const;

  // Posting; a full queue drops the message (16 are never outstanding in practice).
  void Post(Posted kind, int32_t id = 0);
  // Handles the posted messages in order, including those posted while handling them.
  void DispatchPosted();

  // WindowEvents
  void OnKeyDown(uint32_t virtualKey, uint32_t keyData) override;
  void OnKeyUp(uint32_t virtualKey) override;
  void OnButton(int code, bool down, int x, int y) override;
  void OnWheel(int delta) override;
  void OnCommand(int32_t id) override { Command(id); }
  void OnCloseRequest() override;
  void OnMaximize() override { SetFullScreen(true); }
  void OnActivate(bool active) override;
};
