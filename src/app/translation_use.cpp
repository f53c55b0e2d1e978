// Wiring of the game translation: the choice from the options, one line on standard error.
#include <cstdio>

#include "app/application.h"
#include "text/extended_chars.h"
#include "translation/translation.h"

void HApplication::UseTranslation() {
  system.stringOverrides.Clear();
  ExtendedCharacters().Clear();
  const HTranslationChoice choice =
      ChooseTranslation(options.translation, options.lang, options.headless, options.gameDir);
  translationReason = choice.reason;
  translationFile.clear();
  if (choice.file.empty()) return;
  const std::string line = LoadTranslation(choice.file, system.image.Bytes(), system.image.size, system.stringOverrides,
                                           ExtendedCharacters());
  std::fprintf(stderr, "tpx: %s\n", line.c_str());
  if (!system.stringOverrides.Empty()) translationFile = choice.file;
  // Glyphs of the extended codes are new characters to the cache.
  glyphSurface.cache.Clear();
}
