// The configuration system functions: the defaults the script declares at every start
// (ConfigDisplay, ConfigSound, ConfigEtc) and ConfigSet, which copies them into the
// configuration slots only on the very first run. The defaults are kept for the run and never
// saved, so the dialogs' defaults button gives back what this run's script declared.
#include "app/application.h"

namespace {

// Each argument becomes its default when it is an integer inside its range, else the default
// is 0.
void SetDefaults(HSystem& s, const HValue* args, int first, const int32_t* highs, int count) {
  for (int i = 0; i < count; ++i) s.configDefaults[first + i] = HSystem::IsIntIn(args[i], 0, highs[i]) ? args[i].i : 0;
}

}  // namespace

void HSystem::ConfigDisplay(HValue* args) {
  static constexpr int32_t kHighs[9] = {10, 10, 1, 3, 1, 255, 255, 255, 255};
  SetDefaults(*this, args, 0, kHighs, 9);
}

void HSystem::ConfigSound(HValue* args) {
  static constexpr int32_t kHighs[5] = {100, 100, 100, 100, 100};
  SetDefaults(*this, args, 9, kHighs, 5);
}

void HSystem::ConfigEtc(HValue* args) {
  static constexpr int32_t kHighs[3] = {1, 1, 1};
  SetDefaults(*this, args, 14, kHighs, 3);
}

void HSystem::ConfigSet(HValue*) {
  if (configurationSet) return;
  for (int k = 0; k < kConfigSlotCount; ++k) SetSystemVariable(k, configDefaults[k]);
  configurationSet = true;
  theApp->settingsHooks.RefreshVolumes();
}
