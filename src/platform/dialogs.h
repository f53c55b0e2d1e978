// Dialogs: the modal boxes the engine core asks the player through, as calls that return
// what the player chose. Implemented by the Qt backend (real message boxes) and by the
// headless backend (one line on standard output per box, answers from --answer). The other
// modal dialogs (settings, characters, save/load) are added here by the subsystems that need
// them, as further calls of the same kind.
//
// Texts and captions are cp932 byte strings; the backend converts them at its boundary.
// While a box is open no tick runs (the call returns when the box is closed).
#pragma once

enum class MessageBoxAnswer { Ok, Yes, No };

struct Dialogs {
  virtual ~Dialogs() = default;
  // An information box (OK); owned by the main window when `owned` and a window exists.
  virtual void ShowInformation(const char* text, const char* caption, bool owned = true) = 0;
  // A question with Yes and No; returns Yes or No.
  virtual MessageBoxAnswer AskQuestion(const char* text, const char* caption, bool owned = true) = 0;
  // An error box (OK), never owned by a window (it may be shown when none exists).
  virtual void ShowError(const char* text, const char* caption) = 0;
};
