// HMainWindow: window state, menu commands, closing, activation, posted messages.
#include "app/window_shell.h"

#include "app/screenshot.h"

#include "app/application.h"
#include "app/config_dialogs.h"
#include "platform/dialogs.h"
#include "save/save_dialog.h"
#include "speech/speech_control.h"

namespace {

constexpr const char kConfirmExitText[] =
    "\x8FI\x97\xB9\x82\xB5\x82\xC4\x82\xE0\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H";  // 終了してもよろしいですか？

constexpr int kAutopilotSlot = 16;

}  // namespace

int32_t ConfigSlotInt(int k, int32_t fallback) {
  const HSystem& s = theApp->system;
  if (!s.variables || k < 0 || k >= s.systemVariableCount) return fallback;
  const HValue& v = s.variables[s.gameVariableCount + k];
  return v.Is(HValueType::Int) ? v.i : fallback;
}

Window& HMainWindow::Target() { return theApp->window ? *theApp->window : hidden; }

void HMainWindow::CreateMainWindow() {
  HApplication& app = *theApp;
  app.fullScreen = false;
  closed = false;
  Window* w = app.window;
  if (w) {
    w->SetEvents(this);
    w->SetClientSize(app.clientWidth, app.clientHeight);
    w->SetTitle(app.gameTitle.Text());
    w->SetFrameRate(app.options.maxFps);
  }
  fullScreenAvailable = w && w->FullScreenAvailable();
  menu.Attach(w);
  if (fullScreenAvailable) menu.EnableMenuCommand(kCmdFullScreen, true);
  // The labels are still empty here: the item shows no text until SysAtSkipName sets them.
  SetAutopilot(ConfigSlotInt(kAutopilotSlot, 0));
}

void HMainWindow::SetFullScreen(bool on) {
  HApplication& app = *theApp;
  if (on == app.fullScreen || closed) return;
  app.fullScreen = on;
  menu.SetMenuCommandState(kCmdWindowed, on ? 0 : kMenuChecked);
  menu.SetMenuCommandState(kCmdFullScreen, on ? kMenuChecked : 0);
  if (app.window) app.window->SetFullScreen(on);
}

bool HMainWindow::ConfirmExit() {
  HApplication& app = *theApp;
  const MessageBoxAnswer answer =
      app.dialogs ? app.dialogs->AskQuestion(kConfirmExitText, app.gameTitle.Text()) : MessageBoxAnswer::No;
  // The click that closed the box must not reach the game.
  app.input.ClearInput();
  if (answer != MessageBoxAnswer::Yes) return false;
  Post(Posted::CloseNow);
  return true;
}

void HMainWindow::CloseWindowNow() {
  if (closed) return;
  closed = true;
  theApp->quitLoop = true;  // the window's destruction ends the main loop
  if (theApp->window) theApp->window->Close();
}

void HMainWindow::SetAutopilot(int32_t state) {
  menu.SetMenuCommandText(kCmdAutopilot, state != 0 ? autopilotOnText.Text() : autopilotOffText.Text());
  theApp->system.SetSystemVariable(kAutopilotSlot, state != 0 ? 1 : 0);
  autopilot = state;
}

void HMainWindow::ToggleAutopilot() { SetAutopilot(autopilot != 0 ? 0 : 1); }

// The accelerator has no item: it works while full screen is available; the screenshot item is
// the window's own, outside the game's menu, and always works. A menu command works
// only while its item exists and is not grayed, by whatever road it comes (the menu, a
// replayed `command`, a posted message), as the menu never sends a grayed item.
bool HMainWindow::CommandEnabled(int32_t id) const {
  if (id == kCmdSwitchScreen) return fullScreenAvailable;
  if (id == kCmdScreenshot) return true;  // the window's own item, never grayed
  return menu.IsMenuCommandEnabled(id);
}

void HMainWindow::Command(int32_t id) {
  if (!CommandEnabled(id)) return;
  switch (id) {
    case kCmdSwitchScreen: SetFullScreen(!theApp->fullScreen); break;
    case kCmdExit: Post(Posted::Close); break;
    case kCmdFullScreen: SetFullScreen(true); break;
    case kCmdWindowed: SetFullScreen(false); break;
    case kCmdAutopilot: ToggleAutopilot(); break;
    case kCmdReturnToTitle:
    case kCmdLoad:
    case kCmdSave: SaveMenuCommand(*theApp, id); break;
    case kCmdDisplaySettings:
    case kCmdSoundSettings:
    case kCmdOtherSettings:
    case kCmdCharacterSettings: OpenSettingsDialog(id); break;
    case kCmdScreenshot: screenshotRequested = true; break;
    default: break;
  }
}

void HMainWindow::Post(Posted kind, int32_t id) {
  if (postedCount >= kPostedSize) return;
  posted[postedCount++] = Message{kind, id};
}

void HMainWindow::DispatchPosted() {
  // Handling a message may post another (item 40001 posts the close request); those are
  // handled in this same pass, as the message loop would before the next tick. The bound
  // keeps a message that keeps reposting itself from holding the loop.
  for (int handled = 0; postedCount > 0 && handled < 4 * kPostedSize; ++handled) {
    const Message m = posted[0];
    for (int i = 1; i < postedCount; ++i) posted[i - 1] = posted[i];
    --postedCount;
    if (closed) continue;  // the window is gone: what was posted to it is discarded
    switch (m.kind) {
      case Posted::Command: Command(m.id); break;
      case Posted::Close: OnCloseRequest(); break;
      case Posted::CloseNow: CloseWindowNow(); break;
    }
  }
}

void HMainWindow::OnKeyDown(uint32_t virtualKey, uint32_t keyData) {
  // Print is the engine's, never the game's (F1-F12 are game inputs).
  if (virtualKey == kVkSnapshot) {
    if ((keyData & (1u << 30)) == 0) screenshotRequested = true;  // not again while held
    return;
  }
  // The self-voicing key: no input code of the game, so the game sees nothing of it.
  if (virtualKey == kSpeechToggleKey && theApp->speech && !(keyData & kKeyRepeatBit) && !theApp->input.altHeld)
    theApp->speech->Toggle();
  theApp->input.KeyDown(virtualKey, keyData);
  theApp->movie.CheckMovieSkip(theApp->input.held);  // also for keys that have no input code
}

void HMainWindow::OnKeyUp(uint32_t virtualKey) { theApp->input.KeyUp(virtualKey); }

void HMainWindow::OnButton(int code, bool down, int x, int y) {
  const uint8_t c = static_cast<uint8_t>(code);
  if (down) {
    theApp->input.ButtonDown(c, x, y);
    theApp->movie.CheckMovieSkip(theApp->input.held);
  } else {
    theApp->input.ButtonUp(c, x, y);
  }
}

void HMainWindow::OnWheel(int delta) { theApp->input.AddWheel(delta); }

void HMainWindow::OnCloseRequest() {
  if (closed || !ConfirmExit()) return;
  theApp->startFullScreen = theApp->fullScreen;
  CloseWindowNow();
}

void HMainWindow::OnActivate(bool active) {
  HApplication& app = *theApp;
  if (!active && app.fullScreen) SetFullScreen(false);
  if (!app.moviePlaying) app.running = active;
  app.input.ClearInput();
}
