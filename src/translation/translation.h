// A game translation at run time: a gettext catalog (PO or MO) whose entries are the script
// image's string constants, each keyed by its offset (msgctxt "0x%08X", as `tpxtool script
// strings export` writes it) and checked against its original text (msgid). The translation
// meets the engine through two tables only: HStringOverrides (src/script: the text a
// constant reads as) and HExtendedCharacters (src/text: the codes of characters cp932
// lacks). Nothing else of the engine knows about translations.
//
// Which file: `--translation FILE` (a .po or .mo), `--translation none` (no translation), or
// else GAME_DIR/translations/LANG.po (then .mo), LANG from `--lang`, else from the locale
// (LC_ALL, LC_MESSAGES, LANG: "de_DE.UTF-8" tries de_DE, then de); headless runs without
// `--lang` take "ja".
//
// Entries that are applied: translated (non-empty msgstr, not fuzzy) and matching. Fuzzy or
// empty ones keep the original; an entry whose offset holds no string constant or whose
// msgid differs from it (a catalog made for another version of the script) is skipped. One
// line on standard error gives the counts; a damaged catalog is refused with its line and
// the game runs untranslated.
#pragma once

#include <cstdint>
#include <string>

#include "translation/catalog.h"

struct HExtendedCharacters;
struct HStringOverrides;

struct HTranslationChoice {
  std::string file;    // empty: no translation
  std::string reason;  // how it was chosen, for --help and the library
};

// The file the options and the environment pick for a game folder (it exists when named).
HTranslationChoice ChooseTranslation(const std::string& translationOption, const std::string& langOption,
                                     bool headless, const std::string& gameDir);

struct HTranslationCounts {
  int applied = 0;
  int kept = 0;        // fuzzy or empty: the original stays
  int mismatched = 0;  // no such string constant, or another original text
  int unheld = 0;      // more characters outside cp932 than the engine can carry
};

// Matches a catalog against the image and fills the two tables (cleared first).
HTranslationCounts ApplyCatalog(const HCatalog& catalog, const uint8_t* image, uint32_t imageSize,
                                HStringOverrides& overrides, HExtendedCharacters& characters);

// Reads `file` (PO, or MO by its magic number) and applies it. Returns the line for standard
// error: the counts, or why the file was refused (the tables then stay empty).
std::string LoadTranslation(const std::string& file, const uint8_t* image, uint32_t imageSize,
                            HStringOverrides& overrides, HExtendedCharacters& characters);

// The engine text (cp932 with extended codes, line breaks as "~") of a UTF-8 translation;
// false when it holds a NUL or a character neither cp932 nor `characters` has.
bool EncodeTranslation(const std::string& utf8, const HExtendedCharacters& characters, std::string& out);
