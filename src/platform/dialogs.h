// Dialogs: the modal boxes the engine core asks the player through, as calls that return
// what the player chose. Implemented by the Qt backend (real message boxes) and by the
// headless backend (one line on standard output per box, answers from --answer). The other
// modal dialogs (settings, characters, save/load) are added here by the subsystems that need
// them, as further calls of the same kind.
//
// Texts and captions are cp932 byte strings; the backend converts them at its boundary.
// While a box is open no tick runs (the call returns when the box is closed).
#pragma once

#include <cstdint>

enum class MessageBoxAnswer { Ok, Yes, No };

// ---- Settings and character dialogs (113, 114, 115, 117) ----
// The engine core holds each dialog's logic: every control's value, what the player's acts
// do, OK, Cancel and the defaults button. A backend only shows the controls, reports the acts
// and shows the values back after each act.
enum class DialogControlKind : uint8_t {
  None,         // no control of this dialog
  PushButton,   // act with 1: a click
  RadioButton,  // act with 1: a click; value 1 while selected
  Trackbar,     // act with a position in lo..hi
  ComboBox,     // act with an entry in 0..ListCount()-1
  Swatch,       // a colour shown by the dialog; the player does not act on it
  ValueText,    // a static showing a value (ValueText)
  Hidden,       // a trackbar that exists and keeps a value, but is not shown
};

struct DialogControl {
  DialogControlKind kind = DialogControlKind::None;
  int32_t lo = 0;
  int32_t hi = 0;
};

struct SettingsDialogLogic {
  virtual ~SettingsDialogLogic() = default;
  virtual int32_t DialogId() const = 0;
  // The dialog opens: the controls take their values from the engine's state.
  virtual void Open() = 0;
  virtual DialogControl Control(int32_t id) const = 0;
  // A trackbar's position, 1 for a selected radio button (else 0), a list's selection.
  virtual int32_t Value(int32_t id) const = 0;
  // The text of a value static (cp932, at most 7 bytes).
  virtual void ValueText(int32_t id, char (&out)[8]) const = 0;
  // The colour of a swatch, 0xRRGGBB.
  virtual uint32_t SwatchColor(int32_t id) const = 0;
  // The entries of the dialog's list (cp932), if it has one.
  virtual int32_t ListCount() const { return 0; }
  virtual const char* ListText(int32_t index) const { (void)index; return ""; }
  // The player moved a trackbar to `value`, clicked a button or radio button, or chose list
  // entry `value`. The caller keeps `value` inside Control(id)'s range.
  virtual void Act(int32_t id, int32_t value) = 0;
  // OK (result 1) and Cancel (result 0); the backend closes the dialog after either.
  virtual void Ok() = 0;
  virtual void Cancel() = 0;
};

// ---- The save/load dialog (111, with eight pages of dialog 118) ----
// The engine core holds the dialog's logic: the texts of every entry, which page and entry
// it opens on, when OK is enabled and what OK and Cancel do. A backend shows the eight tabs
// "PAGE1".."PAGE8" of 25 entries with three columns each and reports the player's acts.
struct SaveDialogLogic {
  static constexpr int kPages = 8;
  static constexpr int kEntries = 25;
  static constexpr int kColumns = 3;
  virtual ~SaveDialogLogic() = default;
  // The dialog opens: the caption and the entries' texts are read from here from now on.
  virtual void Open() = 0;
  virtual const char* Caption() const = 0;  // cp932
  virtual const char* EntryText(int page, int entry, int column) const = 0;  // cp932
  // The page shown at opening, and per page the entry selected at opening.
  virtual int CurrentPage() const = 0;
  virtual int Selection(int page) const = 0;
  // The player chose another tab.
  virtual void SelectPage(int page) = 0;
  // Whether OK is enabled while `entry` (-1: none) of the current page is selected.
  virtual bool OkEnabled(int entry) const = 0;
  // OK with `entry` (-1: none) of the current page selected; true when the dialog closes
  // (result 1), false when it stays open.
  virtual bool Ok(int entry) = 0;
  // Cancel, Escape or the close box; the dialog then closes with result 0.
  virtual void Cancel() = 0;
};

struct Dialogs {
  virtual ~Dialogs() = default;
  // An information box (OK); owned by the main window when `owned` and a window exists.
  virtual void ShowInformation(const char* text, const char* caption, bool owned = true) = 0;
  // A question with Yes and No; returns Yes or No.
  virtual MessageBoxAnswer AskQuestion(const char* text, const char* caption, bool owned = true) = 0;
  // An error box (OK), never owned by a window (it may be shown when none exists).
  virtual void ShowError(const char* text, const char* caption) = 0;

  // A settings or character dialog, modal over the main window and centred on it; returns 1
  // after OK, 0 after Cancel (the logic's Ok or Cancel has then run). A backend that shows
  // no dialogs cancels at once.
  virtual int RunSettingsDialog(SettingsDialogLogic& logic) {
    logic.Open();
    logic.Cancel();
    return 0;
  }

  // The save/load dialog, modal over the main window; returns when it has closed (through the
  // logic's Ok or Cancel). A backend without dialogs cancels it.
  virtual void RunSaveDialog(SaveDialogLogic& logic) { logic.Cancel(); }
};
