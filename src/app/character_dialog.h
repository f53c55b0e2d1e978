// The character settings dialog's logic (117): a list of the registered characters, the
// chosen one's voice volume in steps of 5 and its text colour. Every edit lives in the
// table's scratch copy until OK; switching characters keeps the edits of each.
#pragma once

#include "app/character_table.h"
#include "app/config_dialogs.h"

class HCharacterDialog : public HSettingsDialog {
 public:
  explicit HCharacterDialog(HCharacterTable& table);
  int32_t DialogId() const override { return 117; }
  void Open() override;
  void Ok() override;
  void Cancel() override {}
  int32_t ListCount() const override { return table_.characterCount; }
  const char* ListText(int32_t index) const override;

 private:
  void OnAct(int32_t id) override;
  // The trackbars from a record, and back into the scratch record of `character`.
  void Load(const CharacterRecord& r);
  void Store(int32_t character);
  HCharacterTable& table_;
};
