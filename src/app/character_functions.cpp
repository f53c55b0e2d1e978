// The character system functions: ChrAdd registers a speaking character, ChrGetRGB copies its
// text colour into the colour table, ChrGetVol gives its voice volume.
#include "app/application.h"

namespace {

HValue& Result(HSystem& s) { return s.threads[s.currentThread].result; }

}  // namespace

// Every argument is checked before anything changes; a bad one, or a full table, registers
// nothing.
void HSystem::ChrAdd(HValue* args) {
  HCharacterTable& t = theApp->characters;
  const char* name = AsString(args[0]);
  const char* sample = AsString(args[3]);
  if (t.characterCount >= HCharacterTable::kCharacterCount || !name || !sample) return;
  if (!IsIntIn(args[1], 0, HScene::kColorCount - 1) || !IsIntIn(args[2], 0, 100)) return;
  const int i = t.characterCount;
  const uint32_t c = scene.colors[args[1].i];  // its opacity is not taken
  t.characterNames[i].Set(name);
  t.characterSamples[i].Set(sample);
  CharacterRecord& d = t.characterDefaults[i];
  d.volume = static_cast<uint8_t>(args[2].i);
  d.red = static_cast<uint8_t>(c >> 16);
  d.green = static_cast<uint8_t>(c >> 8);
  d.blue = static_cast<uint8_t>(c);
  // On later runs the settings the system save brought back stay.
  if (!configurationSet) t.characterSettings[i] = d;
  if (i == 0) theApp->AddCharacterMenuItem();
  t.characterCount = i + 1;
}

void HSystem::ChrGetRGB(HValue* args) {
  const HCharacterTable& t = theApp->characters;
  if (!IsIntIn(args[0], 0, t.characterCount - 1) || !IsIntIn(args[1], 0, HScene::kColorCount - 1)) return;
  const CharacterRecord& r = t.characterSettings[args[0].i];
  scene.colors[args[1].i] = 0xFF000000u | uint32_t(r.red) << 16 | uint32_t(r.green) << 8 | r.blue;
  Result(*this) = HValue::True();
}

// Not compared with the count of registered characters: an unregistered one gives what is
// stored for it.
void HSystem::ChrGetVol(HValue* args) {
  if (!IsIntIn(args[0], 0, HCharacterTable::kCharacterCount - 1)) return;
  Result(*this) = HValue::Int(theApp->characters.characterSettings[args[0].i].volume);
}
