// HCharacterDialog: the character settings dialog's logic.
#include "app/character_dialog.h"

#include "app/application.h"

namespace {

enum : int32_t {
  kVolume = 1022,
  kRed = 1026,
  kGreen = 1027,
  kBlue = 1028,
  kRedText = 1036,
  kGreenText = 1037,
  kBlueText = 1038,
  kSwatch = 1042,
  kList = 1044,
  kSample = 1045,
};

// Trackbar positions 0 to 20 times this step cover volumes 0 to 100.
constexpr int32_t kVolumeStep = 5;

}  // namespace

HCharacterDialog::HCharacterDialog(HCharacterTable& table) : table_(table) {
  using K = DialogControlKind;
  Add(kIdOk, K::PushButton);
  Add(kIdCancel, K::PushButton);
  Add(kIdDefaults, K::PushButton);
  Add(kList, K::ComboBox);
  Add(kVolume, K::Trackbar, 0, 20);
  Add(kSample, K::PushButton);
  AddSwatch(kSwatch, kRed, kGreen, kBlue);
  Add(kRed, K::Trackbar, 0, 255);
  Add(kGreen, K::Trackbar, 0, 255);
  Add(kBlue, K::Trackbar, 0, 255);
  // The last argument names the trackbar whose position the text follows: Value() on a ValueText
  // entry reads that control instead.
  Add(kRedText, K::ValueText, 0, 0, kRed);
  Add(kGreenText, K::ValueText, 0, 0, kGreen);
  Add(kBlueText, K::ValueText, 0, 0, kBlue);
}

const char* HCharacterDialog::ListText(int32_t index) const {
  if (index < 0 || index >= table_.characterCount) return "";
  return table_.characterNames[index].Text();
}

// The division drops the remainder: a volume of 73 shows as position 14, and the next Store writes
// 70 even if nobody moved the trackbar.
void HCharacterDialog::Load(const CharacterRecord& r) {
  SetPosition(kVolume, r.volume / kVolumeStep);
  SetPosition(kRed, r.red);
  SetPosition(kGreen, r.green);
  SetPosition(kBlue, r.blue);
}

void HCharacterDialog::Store(int32_t character) {
  if (character < 0 || character >= HCharacterTable::kCharacterCount) return;
  CharacterRecord& r = table_.scratch[character];
  r.volume = static_cast<uint8_t>(Value(kVolume) * kVolumeStep);
  r.red = static_cast<uint8_t>(Value(kRed));
  r.green = static_cast<uint8_t>(Value(kGreen));
  r.blue = static_cast<uint8_t>(Value(kBlue));
}

void HCharacterDialog::Open() {
  // All 32 records are copied, registered or not, because Ok() copies all 32 back.
  for (int i = 0; i < HCharacterTable::kCharacterCount; ++i) table_.scratch[i] = table_.characterSettings[i];
  // A selection left outside the registered characters (none can be, but the field is plain
  // data) falls back to the first.
  if (table_.selectedCharacter < 0 || table_.selectedCharacter >= table_.characterCount) table_.selectedCharacter = 0;
  // Set directly because SetPosition would clamp to the entry's own limits, while the list's upper
  // bound comes from ListCount().
  Find(kList)->value = table_.selectedCharacter;
  Load(table_.scratch[table_.selectedCharacter]);
}

void HCharacterDialog::OnAct(int32_t id) {
  switch (id) {
    case kList: {
      // The list already shows the new choice; the trackbars still show the old one.
      Store(table_.selectedCharacter);
      // Act() has already refused a value outside the list, so it is a valid index here. The
      // choice goes straight into the table, so it outlasts Cancel.
      table_.selectedCharacter = Value(kList);
      Load(table_.scratch[table_.selectedCharacter]);
      break;
    }
    // Only the trackbars move; the scratch record follows at the next Store.
    case kIdDefaults: Load(table_.characterDefaults[table_.selectedCharacter]); break;
    case kSample:
      // The volume comes from the trackbar, so an edit not yet stored is heard: position 14 plays
      // at 70.
      theApp->settingsHooks.PlaySample(table_.characterSamples[table_.selectedCharacter].Text(),
                                       Value(kVolume) * kVolumeStep);
      break;
    default: break;  // a trackbar: its position is stored with a switch or OK
  }
}

void HCharacterDialog::Ok() {
  // The shown character's edits are still only in the trackbars; without this they would be lost.
  Store(table_.selectedCharacter);
  for (int i = 0; i < HCharacterTable::kCharacterCount; ++i) table_.characterSettings[i] = table_.scratch[i];
}
