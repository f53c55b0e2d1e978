// Handlers and hooks of subsystems that are not built yet. Each is registered under its
// name and argument count, so every script links, but it does nothing: the result stays
// False and no state changes. A subsystem that lands moves its family out of this file into
// its own folder (the definitions here must then go, or the link fails with a duplicate).
// The list is kept in src/script/README.md.
#include "script/system.h"

// ---- Tick and start-up hooks ----
// Save and load requests and the system save file (the save system).
void HSystem::HandleSaveRequest() { saveRequest = 0; }
void HSystem::HandleLoadRequest() { loadRequest = 0; }
void HSystem::ReadSystemSave() {}
void HSystem::WriteSystemSave() {}

// ---- Saving and loading (11): pending the save system (src/save) ----
void HSystem::LoadFile(HValue*) {}
void HSystem::LoadQuick(HValue*) {}
void HSystem::LoadTitle(HValue*) {}
void HSystem::QuickCopy(HValue*) {}
void HSystem::QuickState(HValue*) {}
void HSystem::SaveFile(HValue*) {}
void HSystem::SaveLoadMenu(HValue*) {}
void HSystem::SaveName(HValue*) {}
void HSystem::SaveQuick(HValue*) {}
void HSystem::SaveTitle(HValue*) {}
void HSystem::TitleMenu(HValue*) {}
