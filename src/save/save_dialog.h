// HSaveDialog: the logic of the save/load dialog (111): its caption, the texts of the 200
// entries on eight pages, the page and entries it remembers, when OK is enabled, and what OK
// does — in save mode write the image built in saveBuffer to the slot's file (asking first
// when that would replace a save) and then the system save file; in load mode read the
// slot's file into saveBuffer. The platform's dialog shows it (Dialogs::RunSaveDialog).
#pragma once

#include <cstdint>

#include "platform/dialogs.h"

struct HApplication;

struct HSaveDialog : SaveDialogLogic {
  explicit HSaveDialog(HApplication& app) : app_(app) {}

  void Open() override;
  const char* Caption() const override;
  const char* EntryText(int page, int entry, int column) const override;
  int CurrentPage() const override;
  int Selection(int page) const override;
  void SelectPage(int page) override;
  bool OkEnabled(int entry) const override;
  bool Ok(int entry) override;
  void Cancel() override;

 private:
  int SlotOf(int page, int entry) const { return page * kEntries + entry + 1; }
  bool SaveInto(int slot);
  bool LoadFrom(int slot);

  HApplication& app_;
  char unused_[kPages * kEntries][24] = {};  // "%03d. [未使用]" for every slot
};

// Run the dialog in load mode (true: a file has been read into saveBuffer and loadRequest is
// 1) or in save mode (true: the image has been written to a slot).
bool ShowLoadDialog(HApplication& app);
bool ShowSaveDialog(HApplication& app);

// The menu commands 40003 (return to the title), 40005 (load) and 40006 (save).
void SaveMenuCommand(HApplication& app, int32_t id);
