// Message catalogs as translators' tools write them: gettext PO text and compiled MO files,
// read into a list of entries with everything the game translation needs (context, original,
// plural original, translations, fuzzy flag, line). Strings come out in UTF-8 whatever the
// catalog's charset (UTF-8 or cp932/Shift_JIS; others are refused).
//
// As gettext does: obsolete entries (#~) are left out; a fuzzy entry is kept but flagged; a
// plural entry's msgstr[0] is the translation of its msgid (a string constant has no count);
// the header (msgid "" without context) gives the charset and is not an entry.
#pragma once

#include <string>
#include <vector>

struct HCatalogEntry {
  std::string context;
  bool hasContext = false;
  std::string id;
  std::string plural;             // msgid_plural, empty when none
  std::vector<std::string> strs;  // msgstr, or msgstr[0], msgstr[1], ...
  bool fuzzy = false;
  int line = 0;                   // of its msgctxt or msgid (PO); 0 in an MO file
};

struct HCatalog {
  std::vector<HCatalogEntry> entries;
};

// Reads a PO text; false with `error` = "line N: what is wrong" for a damaged one.
bool ReadPoCatalog(const std::string& text, HCatalog& out, std::string& error);
// Reads an MO file's bytes; false with `error` saying what is wrong.
bool ReadMoCatalog(const std::string& bytes, HCatalog& out, std::string& error);
