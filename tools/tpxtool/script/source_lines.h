// Source lines for the tools: the line table the compiler writes beside an image (its format
// is the engine's, script/line_table.h), and reading it back beside an image for disasm,
// the string export and `tpxtool game check`.
#pragma once

#include <string>

#include "program.h"
#include "script/line_table.h"

namespace tpxscript {

// The line table of a compiled program: one row wherever the source place or the function
// changes. `image` is the program's encoded bytes (the table carries its length and hash).
HLineTable BuildLineTable(const Program& program, const std::string& image);

// The table at `path` when it exists and belongs to `image`; an empty table otherwise
// (a stale one is reported on standard error by `tool`, once, and not used).
HLineTable ReadLineTable(const std::string& path, const std::string& image, const char* tool);

// "FILE:LINE" of a place, or "".
std::string PlaceText(const HSourcePlace& place);

}  // namespace tpxscript
