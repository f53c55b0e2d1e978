// The line table of a script image: which source file, line, column and script function each
// stretch of code came from. `tpxtool script compile` writes it beside the image
// (NAME.bch.lines); the image itself stays byte for byte what it is without one. The engine
// reads it when it is there, so fatal errors, Debmess and the debug trace of yields can name
// the source position ("at FILE:LINE in FUNCTION"); the disassembler, the string export and
// `tpxtool game check` read it too.
//
// The file is UTF-8 text, one record a line:
//   tpx-lines 1
//   image SIZE HASH          the image's length and FNV-1a 32-bit hash (hex): a table made for
//                            another build of the image is not used
//   file N PATH              source file N (from 0)
//   function N NAME          script function N (from 0)
//   OFFSET FILE LINE COLUMN FUNCTION    from this code offset on (ascending), the source place
// A malformed or foreign table is refused as a whole (Parse returns false with the reason).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HLineRow {
  uint32_t offset = 0;
  uint32_t file = 0;
  int32_t line = 0;
  int32_t column = 0;
  uint32_t function = 0;
};

struct HSourcePlace {
  const std::string* file = nullptr;  // nullptr: no place known
  int32_t line = 0;
  int32_t column = 0;
  const std::string* function = nullptr;
};

struct HLineTable {
  uint32_t imageSize = 0;
  uint32_t imageHash = 0;
  std::vector<std::string> files;
  std::vector<std::string> functions;
  std::vector<HLineRow> rows;

  static uint32_t Hash(const uint8_t* bytes, size_t size);

  // Reads `text`; false (with `why`) when it is malformed or made for another image.
  bool Parse(const std::string& text, const uint8_t* image, size_t imageSize, std::string& why);
  std::string Format() const;

  // The place of the code at `offset` (the last row at or before it).
  HSourcePlace At(uint32_t offset) const;
  bool Empty() const { return rows.empty(); }
};

// "at FILE:LINE in FUNCTION" for a code offset, or "" when nothing is known.
std::string DescribeSourcePlace(const HLineTable& table, uint32_t offset);

// The engine's table: loaded once beside the image at start-up (LoadScriptLineTable), read by
// the fatal-error, Debmess and yield-trace paths.
const HLineTable& ScriptLineTable();
// Reads PATH when it exists; a table that does not fit the image is ignored with a warning.
void LoadScriptLineTable(const std::string& path, const uint8_t* image, size_t imageSize);
void ClearScriptLineTable();
// The place of the running system call, or else of the TextPrint whose text is being drawn;
// "" when none is known (or there is no line table).
std::string CurrentScriptPlace();
