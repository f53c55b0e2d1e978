// HCharacterTable: the speaking characters the script registers (up to 32), each with a name,
// a sample voice, default and current voice volume and text colour, and the character the
// settings dialog shows first. Held by HApplication. The engine applies none of it by itself:
// the script asks with ChrGetVol and ChrGetRGB.
#pragma once

#include <cstdint>

#include "res/hstring.h"

struct HByteBuffer;

// In memory: volume 0-100, red, green, blue.
struct CharacterRecord {
  uint8_t volume = 0;
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};
static_assert(sizeof(CharacterRecord) == 4);

struct HCharacterTable {
  static constexpr int kCharacterCount = 32;
  static constexpr int kSavedSize = 4 * kCharacterCount;

  int32_t characterCount = 0;
  HString characterNames[kCharacterCount];
  HString characterSamples[kCharacterCount];
  CharacterRecord characterDefaults[kCharacterCount];
  CharacterRecord characterSettings[kCharacterCount];
  int32_t selectedCharacter = 0;
  // The character dialog's edits until OK.
  CharacterRecord scratch[kCharacterCount];

  // Saved form (the system save): the 32 settings records, character 0 first, each written
  // as blue, green, red, volume.
  void Save(HByteBuffer& out) const;
  // Reads the 32 records into characterSettings of this object, which may be a scratch
  // table: everything is read and checked first (a record with a volume above 100 is
  // refused with "データが途中で終わっています", as is a short buffer); nothing changes on a
  // refusal.
  void Restore(HByteBuffer& in);
  // Takes the settings a scratch table restored; names, samples and defaults stay.
  void ApplySettings(const HCharacterTable& restored);
};
