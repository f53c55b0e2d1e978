// Fuzz target: a game translation read as PO text and as an MO file, then each catalog it
// accepts matched against a small script image and encoded for the engine.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/string_overrides.h"
#include "text/extended_chars.h"
#include "translation/catalog.h"
#include "translation/translation.h"

namespace {

// Header offset 8; at 4: PushString 3 "ab", Return; then an empty header.
const uint8_t kImage[] = {0x08, 0, 0, 0, 14, 3, 'a', 'b', 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void Apply(const HCatalog& c) {
  HStringOverrides overrides;
  HExtendedCharacters& characters = ExtendedCharacters();
  ApplyCatalog(c, kImage, sizeof kImage, overrides, characters);
  // A replacement is NUL-terminated and every extended code maps back.
  if (const char* t = overrides.Find(6)) (void)std::string(t);
  for (const HCatalogEntry& e : c.entries)
    for (const std::string& s : e.strs) {
      std::string engine;
      (void)EncodeTranslation(s, characters, engine);
    }
  characters.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  HCatalog c;
  std::string error;
  if (ReadPoCatalog(bytes, c, error)) Apply(c);
  if (ReadMoCatalog(bytes, c, error)) Apply(c);
  return 0;
}
