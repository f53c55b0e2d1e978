// The save requests carried out at the start of a tick, the quick slots and the title
// snapshot, the eleven Save/Load system functions and the three menu commands of saving.
#include <cstdint>

#include "app/application.h"
#include "save/save_dialog.h"

namespace {

HValue& Result(HSystem& s) { return s.threads[s.currentThread].result; }

int32_t QuickSlotArgument(const HValue& v) { return HSystem::IsIntIn(v, 0, kQuickSlotCount - 1) ? v.i : 0; }

}  // namespace

void HSystem::HandleSaveRequest() {
  HApplication& app = *theApp;
  switch (saveRequest) {
    case 1:
      SerializeGame();
      ShowSaveDialog(app);
      break;
    case 2:
      SerializeGame();
      titleSnapshot.CopyFrom(saveBuffer);
      titleSnapshotValid = true;
      app.EnableMenuCommand(kCmdReturnToTitle, true);
      break;
    case 3:
      SerializeGame();
      quickSlots[quickSlotIndex].CopyFrom(saveBuffer);
      quickSlotValid[quickSlotIndex] = true;
      break;
    default: break;
  }
  saveRequest = 0;
}

// A slot emptied (QuickCopy) or a dialog cancelled after the request was filed restores
// nothing.
void HSystem::HandleLoadRequest() {
  HApplication& app = *theApp;
  switch (loadRequest) {
    case 1:
      if (!app.saveSlots.saveDialogCancelled) RestoreGame();
      break;
    case 2:
      if (titleSnapshotValid) {
        saveBuffer.CopyFrom(titleSnapshot);
        RestoreGame();
      }
      break;
    case 3:
      if (quickSlotValid[quickSlotIndex]) {
        saveBuffer.CopyFrom(quickSlots[quickSlotIndex]);
        RestoreGame();
      }
      break;
    default: break;
  }
  loadRequest = 0;
  // The pictures a restore reloads are read from pack archives, which marks the tick as one
  // not to measure; but the restore is not game time (the tick's step is 0 and its clock
  // starts after this), so the tick is measured as usual and the game goes on exactly as the
  // saved one would have.
  app.frameTimeValid = true;
}

// ---- the system functions ----

void HSystem::SaveFile(HValue*) { saveRequest = 1; }

void HSystem::SaveQuick(HValue* args) {
  quickSlotIndex = QuickSlotArgument(args[0]);
  saveRequest = 3;
}

void HSystem::SaveTitle(HValue*) { saveRequest = 2; }

void HSystem::SaveName(HValue* args) {
  if (const char* caption = AsString(args[0])) saveCaption.Set(caption);
  if (const char* comment = AsString(args[1])) saveComment.Set(comment);
}

// The functions that file a restore make the calling thread yield: nothing more of it runs
// in the state about to be replaced.
void HSystem::LoadFile(HValue*) {
  if (ShowLoadDialog(*theApp)) Current().yieldNow = true;
}

void HSystem::LoadQuick(HValue* args) {
  quickSlotIndex = QuickSlotArgument(args[0]);
  if (!quickSlotValid[quickSlotIndex]) return;
  loadRequest = 3;
  Current().yieldNow = true;
}

void HSystem::LoadTitle(HValue*) {
  if (!titleSnapshotValid) return;
  loadRequest = 2;
  Current().yieldNow = true;
}

void HSystem::QuickCopy(HValue* args) {
  if (!IsIntIn(args[1], 0, kQuickSlotCount - 1)) return;
  const int32_t to = args[1].i;
  if (args[0].IsFalse()) {
    quickSlotValid[to] = false;  // the slot's memory stays allocated
    return;
  }
  if (!IsIntIn(args[0], 0, kQuickSlotCount - 1) || args[0].i == to) return;
  const int32_t from = args[0].i;
  if (quickSlotValid[from]) quickSlots[to].CopyFrom(quickSlots[from]);
  quickSlotValid[to] = quickSlotValid[from];
}

void HSystem::QuickState(HValue* args) {
  if (IsIntIn(args[0], 0, kQuickSlotCount - 1))
    Result(*this) = quickSlotValid[args[0].i] ? HValue::True() : HValue::False();
}

void HSystem::SaveLoadMenu(HValue* args) {
  const bool enable = !args[0].IsFalse();
  theApp->EnableMenuCommand(kCmdLoad, enable);
  theApp->EnableMenuCommand(kCmdSave, enable);
}

void HSystem::TitleMenu(HValue* args) { theApp->EnableMenuCommand(kCmdReturnToTitle, !args[0].IsFalse()); }

// ---- the menu ----

// Items 40003, 40005 and 40006. A grayed item is never chosen from the menu; a command that
// reaches the window otherwise (a replayed one) is ignored the same way.
void SaveMenuCommand(HApplication& app, int32_t id) {
  if (!app.IsMenuCommandEnabled(id)) return;
  HSystem& s = app.system;
  switch (id) {
    case kCmdLoad: ShowLoadDialog(app); break;
    case kCmdSave: s.saveRequest = 1; break;
    case kCmdReturnToTitle:
      if (s.titleSnapshotValid) s.loadRequest = 2;
      break;
    default: break;
  }
}
