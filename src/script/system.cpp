// HSystem's start-up and tear-down.
#include <cstring>

#include "script/line_table.h"
#include "script/system.h"

HSystem::~HSystem() {
  ClearExportLabels();
  delete[] variables;
}

void HSystem::Init() {
  ResetMachine();
  LoadScriptImage();
  FinishInit();
}

void HSystem::InitWithImage(const uint8_t* bytes, uint32_t size) {
  ResetMachine();
  ClearScriptLineTable();  // no file beside these bytes
  image.Assign(bytes, size);
  LinkScriptImage();
  FinishInit();
}

// Steps before the image: requests and flags cleared, pools reset, functions registered,
// the read-text bitmap cleared.
void HSystem::ResetMachine() {
  motionSkipOnce = false;
  saveRequest = 0;
  loadRequest = 0;
  for (bool& v : quickSlotValid) v = false;
  titleSnapshotValid = false;
  configurationSet = false;
  quitRequested = false;
  texts.Reset();
  arrays.Reset();
  std::memset(flags, 0, sizeof flags);
  RegisterSystemFunctions();
  std::memset(readText, 0, sizeof readText);
  for (HTimer& timer : timers) timer = HTimer();
}

// Steps after the image: the scene, the threads (thread 0 at the entry point), the system
// save file, the transition layers. The interpreter's tables are static.
void HSystem::FinishInit() {
  InitScene();
  for (HThread& t : threads) InitThread(t);
  currentThread = 0;
  StartThread(threads[0], entryPoint);
  ReadSystemSave();
  InitLayers();
}
