// HCharacterTable: the saved form of the character settings.
#include "app/character_table.h"

#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"

void HCharacterTable::Save(HByteBuffer& out) const {
  uint8_t bytes[kSavedSize];
  for (int i = 0; i < kCharacterCount; ++i) {
    const CharacterRecord& r = characterSettings[i];
    // Written field by field because the record in memory starts with volume, so a plain copy
    // would change the order. Character 3's volume lands in byte 15.
    bytes[4 * i + 0] = r.blue;
    bytes[4 * i + 1] = r.green;
    bytes[4 * i + 2] = r.red;
    bytes[4 * i + 3] = r.volume;
  }
  out.Write(bytes, kSavedSize);
}

void HCharacterTable::Restore(HByteBuffer& in) {
  const uint8_t* bytes = in.Take(kSavedSize);
  CharacterRecord read[kCharacterCount];
  for (int i = 0; i < kCharacterCount; ++i) {
    read[i].blue = bytes[4 * i + 0];
    read[i].green = bytes[4 * i + 1];
    read[i].red = bytes[4 * i + 2];
    read[i].volume = bytes[4 * i + 3];
    // Volumes are 0-100 wherever they come from; anything else was never written by us.
    if (read[i].volume > 100) RaiseException("%s", kMsgDataTruncated);
  }
  // Reached only once all 32 volumes have passed, so a bad last record leaves the first 31
  // settings untouched too.
  for (int i = 0; i < kCharacterCount; ++i) characterSettings[i] = read[i];
}

void HCharacterTable::ApplySettings(const HCharacterTable& restored) {
  // Unregistered characters are copied too: ChrAdd may register them later and keeps these values
  // when configurationSet is set.
  for (int i = 0; i < kCharacterCount; ++i) characterSettings[i] = restored.characterSettings[i];
}
