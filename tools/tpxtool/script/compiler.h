// Script language → image. The code generator walks the syntax tree of parser.h and emits a
// Program (program.h), which Encode lays out; the language is described for authors in
// docs/script-language.md.
#pragma once

#include <string>

#include "ast.h"
#include "parser.h"
#include "program.h"

namespace tpxscript {

// Throws ScriptError naming file:line:column at the first fault.
Program GenerateProgram(const Module& module);

// Source text (its includes read through `read`) → image bytes.
std::string CompileSource(const std::string& source, const std::string& fileName, const SourceReader& read);

}  // namespace tpxscript
