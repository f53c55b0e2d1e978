// The settings dialogs' logic (113, 114, 115), the control table they share, and the menu
// commands that open them and the character dialog.
#include "app/config_dialogs.h"

#include <cstdio>

#include "app/application.h"
#include "app/character_dialog.h"

namespace {

// Control ids of the display, sound and other settings dialogs.
enum : int32_t {
  kMessageSpeed = 1022,     // 113: message speed; 114: voice volume; 117: volume
  kPageSpeed = 1025,
  kGothic = 1023,           // 113: font; 115: pointer movement
  kMincho = 1024,
  kEffectsOn = 1032,        // 113: screen effects; 115: message skip
  kEffectsOff = 1033,
  kEventsAll = 1034,
  kEventsAdult = 1040,
  kEventsOrdinary = 1041,
  kEventsNone = 1044,
  kRed = 1026,              // 113: window colour; 114: music volume
  kGreen = 1027,
  kBlue = 1028,
  kAlpha = 1029,
  kRedText = 1036,
  kGreenText = 1037,
  kBlueText = 1038,
  kAlphaText = 1039,
  kColourSwatch = 1042,
  kAlphaSwatch = 1043,
};

// Radio groups.
enum : int32_t { kGroupEffects = 1, kGroupEvents = 2, kGroupFont = 3, kGroupPointer = 4, kGroupSkip = 5 };

// The first configuration slot of each dialog's range.
constexpr int kSlotMessageSpeed = 0, kSlotPageSpeed = 1, kSlotEffects = 2, kSlotEvents = 3, kSlotFont = 4;
constexpr int kSlotRed = 5;     // 5-8: red, green, blue, opacity
constexpr int kSlotVoice = 9;   // 9-13: voice, music, effects, ambient, adult-scene effects
constexpr int kSlotPointer = 14, kSlotSkip = 15;

// The sound dialog's trackbars in slot order.
constexpr int32_t kVolumeBars[5] = {1022, 1026, 1027, 1028, 1029};

HValue SlotValue(int k) {
  const HSystem& s = theApp->system;
  if (!s.variables || k < 0 || k >= s.systemVariableCount) return HValue::False();
  return s.variables[s.gameVariableCount + k];
}

void SetSlotValue(int k, const HValue& v) {
  HSystem& s = theApp->system;
  if (!s.variables || k < 0 || k >= s.systemVariableCount) return;
  s.variables[s.gameVariableCount + k] = v;
}

int32_t Slot(int k) { return theApp->system.GetSystemVariable(k); }
void SetSlot(int k, int32_t v) { theApp->system.SetSystemVariable(k, v); }
int32_t Default(int k) { return theApp->system.configDefaults[k]; }
const HSettingsHooks& Hooks() { return theApp->settingsHooks; }

// The radio button of a slot's value, or 0 when no button stands for it.
int32_t EffectsButton(int32_t v) { return v == 1 ? kEffectsOn : v == 0 ? kEffectsOff : 0; }
int32_t EventsButton(int32_t v) {
  switch (v) {
    case 3: return kEventsAll;
    case 2: return kEventsAdult;
    case 1: return kEventsOrdinary;
    case 0: return kEventsNone;
    default: return 0;
  }
}
int32_t FontButton(int32_t v) { return v == 0 ? kGothic : v == 1 ? kMincho : 0; }

}  // namespace

void RenderNow() { theApp->system.RenderFrame(0); }

// ---- the control table ----

void HSettingsDialog::Add(int32_t id, DialogControlKind kind, int32_t lo, int32_t hi, int32_t group) {
  if (count_ >= kMaxControls) return;
  Entry& e = entries_[count_++];
  e.id = id;
  e.kind = kind;
  e.lo = lo;
  e.hi = hi;
  e.value = lo;
  e.group = group;
}

void HSettingsDialog::AddSwatch(int32_t id, int32_t red, int32_t green, int32_t blue) {
  Add(id, DialogControlKind::Swatch);
  Entry& e = entries_[count_ - 1];
  e.swatch[0] = red;
  e.swatch[1] = green;
  e.swatch[2] = blue;
}

HSettingsDialog::Entry* HSettingsDialog::Find(int32_t id) {
  for (int i = 0; i < count_; ++i) {
    if (entries_[i].id == id) return &entries_[i];
  }
  return nullptr;
}

const HSettingsDialog::Entry* HSettingsDialog::Find(int32_t id) const {
  return const_cast<HSettingsDialog*>(this)->Find(id);
}

DialogControl HSettingsDialog::Control(int32_t id) const {
  const Entry* e = Find(id);
  if (!e) return DialogControl{};
  DialogControl c;
  c.kind = e->kind;
  c.lo = e->lo;
  c.hi = e->hi;
  if (e->kind == DialogControlKind::ComboBox) c.hi = ListCount() - 1;
  return c;
}

int32_t HSettingsDialog::Value(int32_t id) const {
  const Entry* e = Find(id);
  if (!e) return 0;
  if (e->kind == DialogControlKind::ValueText) return Value(e->group);
  return e->value;
}

void HSettingsDialog::ValueText(int32_t id, char (&out)[8]) const {
  std::snprintf(out, sizeof out, "%03d", static_cast<int>(Value(id)));
}

uint32_t HSettingsDialog::SwatchColor(int32_t id) const {
  const Entry* e = Find(id);
  if (!e || e->kind != DialogControlKind::Swatch) return 0;
  const uint32_t r = static_cast<uint32_t>(Value(e->swatch[0])) & 0xFF;
  const uint32_t g = static_cast<uint32_t>(Value(e->swatch[1])) & 0xFF;
  const uint32_t b = static_cast<uint32_t>(Value(e->swatch[2])) & 0xFF;
  return r << 16 | g << 8 | b;
}

void HSettingsDialog::SetPosition(int32_t id, int32_t position) {
  Entry* e = Find(id);
  if (!e) return;
  e->value = position < e->lo ? e->lo : position > e->hi ? e->hi : position;
}

void HSettingsDialog::SelectRadio(int32_t group, int32_t id) {
  for (int i = 0; i < count_; ++i) {
    Entry& e = entries_[i];
    if (e.kind == DialogControlKind::RadioButton && e.group == group) e.value = e.id == id ? 1 : 0;
  }
}

void HSettingsDialog::Act(int32_t id, int32_t value) {
  Entry* e = Find(id);
  if (!e) return;
  switch (e->kind) {
    case DialogControlKind::Trackbar:
    case DialogControlKind::Hidden: SetPosition(id, value); break;
    case DialogControlKind::RadioButton: SelectRadio(e->group, id); break;
    case DialogControlKind::ComboBox:
      if (value < 0 || value >= ListCount()) return;
      e->value = value;
      break;
    case DialogControlKind::PushButton: break;
    default: return;  // swatches and statics take no acts
  }
  OnAct(id);
}

// ---- display settings (113) ----

HDisplaySettingsDialog::HDisplaySettingsDialog() {
  using K = DialogControlKind;
  Add(kIdOk, K::PushButton);
  Add(kIdCancel, K::PushButton);
  Add(kIdDefaults, K::PushButton);
  Add(kMessageSpeed, K::Trackbar, 0, 10);
  Add(kPageSpeed, K::Trackbar, 0, 10);
  Add(kEffectsOn, K::RadioButton, 0, 1, kGroupEffects);
  Add(kEffectsOff, K::RadioButton, 0, 1, kGroupEffects);
  Add(kEventsAll, K::RadioButton, 0, 1, kGroupEvents);
  Add(kEventsAdult, K::RadioButton, 0, 1, kGroupEvents);
  Add(kEventsOrdinary, K::RadioButton, 0, 1, kGroupEvents);
  Add(kEventsNone, K::RadioButton, 0, 1, kGroupEvents);
  Add(kGothic, K::RadioButton, 0, 1, kGroupFont);
  Add(kMincho, K::RadioButton, 0, 1, kGroupFont);
  AddSwatch(kColourSwatch, kRed, kGreen, kBlue);
  AddSwatch(kAlphaSwatch, kAlpha, kAlpha, kAlpha);
  const int32_t bars[4] = {kRed, kGreen, kBlue, kAlpha};
  const int32_t texts[4] = {kRedText, kGreenText, kBlueText, kAlphaText};
  for (int i = 0; i < 4; ++i) Add(bars[i], K::Trackbar, 0, 255);
  for (int i = 0; i < 4; ++i) Add(texts[i], K::ValueText, 0, 0, bars[i]);
}

void HDisplaySettingsDialog::SelectFromSlots(int32_t effects, int32_t events, int32_t font) {
  SelectRadio(kGroupEffects, EffectsButton(effects));
  SelectRadio(kGroupEvents, EventsButton(events));
  SelectRadio(kGroupFont, FontButton(font));
}

// Slow is on the left: the speed trackbars show 10 − the slot.
void HDisplaySettingsDialog::Open() {
  for (int k = 0; k < 9; ++k) remembered_[k] = SlotValue(k);
  SetPosition(kMessageSpeed, 10 - Slot(kSlotMessageSpeed));
  SetPosition(kPageSpeed, 10 - Slot(kSlotPageSpeed));
  SelectFromSlots(Slot(kSlotEffects), Slot(kSlotEvents), Slot(kSlotFont));
  const int32_t bars[4] = {kRed, kGreen, kBlue, kAlpha};
  for (int i = 0; i < 4; ++i) SetPosition(bars[i], Slot(kSlotRed + i));
}

void HDisplaySettingsDialog::OnAct(int32_t id) {
  switch (id) {
    case kRed:
    case kGreen:
    case kBlue:
    case kAlpha:
      // The message window behind the dialog takes the colour at once.
      SetSlot(kSlotRed + (id - kRed), Value(id));
      RenderNow();
      break;
    case kGothic:
    case kMincho:
      SetSlot(kSlotFont, Selected(kGothic) ? 0 : 1);
      Hooks().ApplyFonts();
      RenderNow();
      break;
    case kIdDefaults: {
      // Slots 0-3 change only with OK; the font and the colour are previewed.
      SetPosition(kMessageSpeed, 10 - Default(kSlotMessageSpeed));
      SetPosition(kPageSpeed, 10 - Default(kSlotPageSpeed));
      SelectFromSlots(Default(kSlotEffects), Default(kSlotEvents), Default(kSlotFont));
      SetSlot(kSlotFont, Default(kSlotFont));
      Hooks().ApplyFonts();
      const int32_t bars[4] = {kRed, kGreen, kBlue, kAlpha};
      for (int i = 0; i < 4; ++i) {
        SetPosition(bars[i], Default(kSlotRed + i));
        SetSlot(kSlotRed + i, Default(kSlotRed + i));
      }
      RenderNow();
      break;
    }
    default: break;
  }
}

void HDisplaySettingsDialog::Ok() {
  SetSlot(kSlotMessageSpeed, 10 - Value(kMessageSpeed));
  SetSlot(kSlotPageSpeed, 10 - Value(kPageSpeed));
  SetSlot(kSlotFont, Selected(kGothic) ? 0 : 1);
  SetSlot(kSlotEffects, Selected(kEffectsOff) ? 0 : 1);
  SetSlot(kSlotEvents, Selected(kEventsNone) ? 0 : Selected(kEventsOrdinary) ? 1 : Selected(kEventsAdult) ? 2 : 3);
}

void HDisplaySettingsDialog::Cancel() {
  for (int k = 0; k < 9; ++k) SetSlotValue(k, remembered_[k]);
  Hooks().ApplyFonts();
}

// ---- sound settings (114) ----

HSoundSettingsDialog::HSoundSettingsDialog() {
  using K = DialogControlKind;
  Add(kIdOk, K::PushButton);
  Add(kIdCancel, K::PushButton);
  Add(kIdDefaults, K::PushButton);
  for (int i = 0; i < 4; ++i) Add(kVolumeBars[i], K::Trackbar, 0, 10);
  // The adult-scene volume: initialised, moved by the defaults and stored like the others,
  // but the dialog never shows it.
  Add(kVolumeBars[4], K::Hidden, 0, 10);
}

// A volume shows as a tenth; it is stored back only when a trackbar moves, so a volume that
// is no multiple of 10 survives a visit that touches nothing.
void HSoundSettingsDialog::Open() {
  for (int i = 0; i < 5; ++i) {
    remembered_[i] = SlotValue(kSlotVoice + i);
    SetPosition(kVolumeBars[i], Slot(kSlotVoice + i) / 10);
  }
}

void HSoundSettingsDialog::OnAct(int32_t id) {
  if (id == kIdDefaults) {
    for (int i = 0; i < 5; ++i) {
      SetSlot(kSlotVoice + i, Default(kSlotVoice + i));
      SetPosition(kVolumeBars[i], Default(kSlotVoice + i) / 10);
    }
    Hooks().RefreshVolumes();
    return;
  }
  const DialogControlKind kind = Control(id).kind;
  if (kind != DialogControlKind::Trackbar && kind != DialogControlKind::Hidden) return;
  // Any trackbar that moves stores all five, so the volume is heard while dragging.
  for (int i = 0; i < 5; ++i) SetSlot(kSlotVoice + i, Value(kVolumeBars[i]) * 10);
  Hooks().RefreshVolumes();
}

void HSoundSettingsDialog::Cancel() {
  for (int i = 0; i < 5; ++i) SetSlotValue(kSlotVoice + i, remembered_[i]);
  Hooks().RefreshVolumes();
}

// ---- other settings (115) ----

HOtherSettingsDialog::HOtherSettingsDialog() {
  using K = DialogControlKind;
  Add(kIdOk, K::PushButton);
  Add(kIdCancel, K::PushButton);
  Add(kIdDefaults, K::PushButton);
  Add(kGothic, K::RadioButton, 0, 1, kGroupPointer);    // 手動で移動
  Add(kMincho, K::RadioButton, 0, 1, kGroupPointer);    // 自動的に移動
  Add(kEffectsOn, K::RadioButton, 0, 1, kGroupSkip);    // 既読のみとばす
  Add(kEffectsOff, K::RadioButton, 0, 1, kGroupSkip);   // 全てとばす
}

void HOtherSettingsDialog::Open() {
  SelectRadio(kGroupPointer, Slot(kSlotPointer) == 0 ? kGothic : kMincho);
  SelectRadio(kGroupSkip, Slot(kSlotSkip) == 0 ? kEffectsOn : kEffectsOff);
}

void HOtherSettingsDialog::OnAct(int32_t id) {
  if (id != kIdDefaults) return;
  SelectRadio(kGroupPointer, Default(kSlotPointer) == 0 ? kGothic : kMincho);
  SelectRadio(kGroupSkip, Default(kSlotSkip) == 0 ? kEffectsOn : kEffectsOff);
}

void HOtherSettingsDialog::Ok() {
  SetSlot(kSlotPointer, Selected(kGothic) ? 0 : 1);
  SetSlot(kSlotSkip, Selected(kEffectsOn) ? 0 : 1);
}

// ---- the menu commands ----

namespace {

int RunModal(SettingsDialogLogic& logic) {
  HApplication& app = *theApp;
  const int result = app.dialogs ? app.dialogs->RunSettingsDialog(logic) : 0;
  app.input.ClearInput();
  return result;
}

}  // namespace

void OpenSettingsDialog(int32_t command) {
  switch (command) {
    case kCmdDisplaySettings: {
      HDisplaySettingsDialog d;
      RunModal(d);
      break;
    }
    case kCmdSoundSettings: {
      HSoundSettingsDialog d;
      RunModal(d);
      break;
    }
    case kCmdOtherSettings: {
      HOtherSettingsDialog d;
      RunModal(d);
      break;
    }
    case kCmdCharacterSettings: {
      // The item exists only after the first registration; a replayed command may still
      // arrive before it.
      if (theApp->characters.characterCount == 0) break;
      HCharacterDialog d(theApp->characters);
      RunModal(d);
      break;
    }
    default: break;
  }
}
