// The seven parts system functions (members of HSystem). A parts number that is not an Int
// 0–15 makes the call do nothing.
#include "app/application.h"
#include "gfx/parts.h"
#include "script/system.h"

namespace {

bool PartsNumber(const HValue& v) { return HSystem::IsIntIn(v, 0, kPartsCount - 1); }

}  // namespace

void HSystem::PartsLoad(HValue* args) {
  if (!PartsNumber(args[0])) return;
  HParts& p = parts[args[0].i];
  if (args[1].type == HValueType::False) p.LoadParts(theApp->packs, nullptr);
  else if (const char* name = AsString(args[1])) p.LoadParts(theApp->packs, name);
  partsMotions.Stop(args[0].i);
}

void HSystem::PartsAssign(HValue* args) {
  if (!PartsNumber(args[0])) return;
  if (IsIntIn(args[1], 0, 255)) parts[args[0].i].graph = int16_t(args[1].i);
  partsMotions.Stop(args[0].i);
}

void HSystem::PartsSelect(HValue* args) {
  if (!PartsNumber(args[0])) return;
  if (IsIntIn(args[1], 0, 255)) parts[args[0].i].SelectFrame(args[1].i, scene.graphs);
  partsMotions.Stop(args[0].i);
}

void HSystem::PartsRGB(HValue* args) {
  if (!PartsNumber(args[0])) return;
  int k[3];
  for (int i = 0; i < 3; ++i) k[i] = IsIntIn(args[1 + i], 0, 200) ? args[1 + i].i : 100;
  parts[args[0].i].TintParts(k[0], k[1], k[2]);
}

void HSystem::PartsMotion(HValue* args) {
  if (!PartsNumber(args[0]) || !IsIntIn(args[1], 0, 255) || !IsIntIn(args[2], 1, 30000)) return;
  partsMotions.StartPartsMotion(args[0].i, args[1].i, args[2].i);
}

// Parts 0 is accepted here as by every other parts function: a motion started on object 0
// can be stopped and tested like any other.
void HSystem::PartsMotionStop(HValue* args) {
  if (PartsNumber(args[0])) partsMotions.Stop(args[0].i);
}

void HSystem::PartsMotionTest(HValue* args) {
  if (PartsNumber(args[0])) Current().result = partsMotions.IsRunning(args[0].i) ? HValue::True() : HValue::False();
}
