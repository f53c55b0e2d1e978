// Assembly text (.tas) → Program. One statement a line: a label ("name:"), an instruction
// (mnemonic and operands, commas optional) or a directive (.title, .screen, .reserved,
// .gamevars, .sysvars, .entry, .import, .export, .byte, .trailing). The format is described for
// authors in docs/assembly.md.
#pragma once

#include <string>

#include "program.h"

namespace tpxscript {

// Throws ScriptError naming file:line:column at the first fault.
Program ParseAssembly(const std::string& text, const std::string& fileName);

inline std::string Assemble(const std::string& text, const std::string& fileName) {
  Program p = ParseAssembly(text, fileName);
  return Encode(p);
}

}  // namespace tpxscript
