// Image → assembly program → text. Decoding keeps every byte: code that does not decode
// becomes data items, odd header and name fields are kept exactly, so Encode(Decode(image))
// gives back the image byte for byte for any image whose header and tables lie inside it.
#pragma once

#include <string>

#include "program.h"
#include "script/line_table.h"

namespace tpxscript {

// Throws ScriptError (naming `fileName`) when the header or its tables do not fit the bytes.
Program DecodeImage(const std::string& image, const std::string& fileName);

// The assembly text of a program (what `tpxtool script disasm` prints).
std::string PrintProgram(const Program& program);
// The same with the source lines of a line table as comments between the instructions.
std::string PrintProgram(const Program& program, const HLineTable* lines);

inline std::string Disassemble(const std::string& image, const std::string& fileName) {
  return PrintProgram(DecodeImage(image, fileName));
}

}  // namespace tpxscript
