// HSaveDialog: the save/load dialog's logic, and ShowLoadDialog / ShowSaveDialog.
#include "save/save_dialog.h"

#include <cstdio>

#include "app/application.h"
#include "platform/dialogs.h"
#include "platform/file.h"
#include "res/messages.h"
#include "save/save_messages.h"

namespace {

// The Part's file messages, shown in an error box; the game goes on.
void ShowFileError(HApplication& app, const char* format, const std::string& path) {
  char text[128];
  std::snprintf(text, sizeof text, format, path.c_str());
  if (app.dialogs) app.dialogs->ShowError(text, app.gameTitle.Text());
}

}  // namespace

void HSaveDialog::Open() {
  app_.saveSlots.ListSaveSlots();
  for (int n = 1; n <= kPages * kEntries; ++n) std::snprintf(unused_[n - 1], sizeof unused_[0], kUnusedSlotFormat, n);
}

const char* HSaveDialog::Caption() const {
  return app_.saveSlots.saveDialogMode == 1 ? kLoadCaptionText : kSaveCaptionText;
}

const char* HSaveDialog::EntryText(int page, int entry, int column) const {
  if (page < 0 || page >= kPages || entry < 0 || entry >= kEntries || column < 0 || column >= kColumns) return "";
  const int n = SlotOf(page, entry);
  if (app_.saveSlots.slotUsed[n]) return app_.saveSlots.slotTexts[n][column].Text();
  return column == 0 ? unused_[n - 1] : "";
}

int HSaveDialog::CurrentPage() const { return app_.saveSlots.currentSavePage; }

int HSaveDialog::Selection(int page) const {
  return page >= 0 && page < kPages ? app_.saveSlots.pageSelection[page] : 0;
}

void HSaveDialog::SelectPage(int page) {
  if (page >= 0 && page < kPages) app_.saveSlots.currentSavePage = page;
}

bool HSaveDialog::OkEnabled(int entry) const {
  if (app_.saveSlots.saveDialogMode != 1) return true;
  return entry >= 0 && entry < kEntries && app_.saveSlots.slotUsed[SlotOf(CurrentPage(), entry)];
}

bool HSaveDialog::Ok(int entry) {
  if (entry < 0 || entry >= kEntries) return false;
  const int n = SlotOf(CurrentPage(), entry);
  const bool done = app_.saveSlots.saveDialogMode == 1 ? LoadFrom(n) : SaveInto(n);
  if (!done) return false;
  app_.saveSlots.pageSelection[CurrentPage()] = entry;
  app_.saveSlots.saveDialogCancelled = false;
  return true;
}

void HSaveDialog::Cancel() { app_.saveSlots.saveDialogCancelled = true; }

// A used slot is replaced without asking, as the engine always did. A write that fails (a
// read-only folder, a full disk) leaves the old file as it was, says so and keeps the dialog
// open, so the game and the player's progress go on.
bool HSaveDialog::SaveInto(int slot) {
  HSaveSlots& slots = app_.saveSlots;
  const std::string path = slots.SlotPath(slot);
  const HByteBuffer& image = app_.system.saveBuffer;
  if (!slots.MakeFolder() || !HSaveSlots::WriteSaveFile(path, image.data, size_t(image.size))) {
    ShowFileError(app_, kMsgFileCreateFailed, path);
    return false;
  }
  app_.system.WriteSystemSave();
  return true;
}

// A file that cannot be read (removed since the dialog opened, unreadable) is reported and
// the dialog stays open.
bool HSaveDialog::LoadFrom(int slot) {
  if (!app_.saveSlots.slotUsed[slot]) return false;
  const std::string path = app_.saveSlots.SlotPath(slot);
  std::unique_ptr<FileReader> file = HHeapBlock::OpenForReading(path.c_str());
  const int64_t size = file ? file->Size() : -1;
  if (!file || size > INT32_MAX) {
    ShowFileError(app_, kMsgFileOpenFailed, path);
    return false;
  }
  HByteBuffer& buffer = app_.system.saveBuffer;
  buffer.Resize(int32_t(size));
  buffer.position = 0;
  if (size > 0 && file->Read(buffer.data, size) != size) {
    buffer.Resize(0);
    ShowFileError(app_, kMsgFileOpenFailed, path);
    return false;
  }
  return true;
}

namespace {

bool RunDialog(HApplication& app, int32_t mode) {
  app.saveSlots.saveDialogMode = mode;
  app.saveSlots.saveDialogCancelled = true;
  HSaveDialog logic(app);
  if (app.dialogs) app.dialogs->RunSaveDialog(logic);
  // The click that closed the dialog must not reach the game.
  app.input.ClearInput();
  return !app.saveSlots.saveDialogCancelled;
}

}  // namespace

bool ShowLoadDialog(HApplication& app) {
  if (!RunDialog(app, 1)) return false;
  app.system.loadRequest = 1;
  return true;
}

bool ShowSaveDialog(HApplication& app) { return RunDialog(app, 0); }
