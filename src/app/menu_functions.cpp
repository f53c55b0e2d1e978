// The window and menu system functions of HSystem: the exit question and the autopilot item.
#include "app/application.h"

void HSystem::ExitDialog(HValue*) {
  // On yes the thread's turn ends; the window closes when the posted close is handled
  // after this tick.
  if (theApp->mainWindow.ConfirmExit()) threads[currentThread].yieldNow = true;
}

// 0 or 1 first sets the opposite state, so the toggle that the posted command makes after
// this tick leaves the autopilot off for 0 and on for 1; anything else just toggles it.
void HSystem::MenuMessSkip(HValue* args) {
  HMainWindow& w = theApp->mainWindow;
  if (IsIntIn(args[0], 0, 1)) w.autopilot = args[0].i == 0 ? 1 : 0;
  w.Post(HMainWindow::Posted::Command, kCmdAutopilot);
}

void HSystem::SysAtSkipName(HValue* args) {
  HMainWindow& w = theApp->mainWindow;
  if (const char* off = AsString(args[0])) w.autopilotOffText.Set(off);
  if (const char* on = AsString(args[1])) w.autopilotOnText.Set(on);
  w.SetAutopilot(ConfigSlotInt(16, 0));
}
