// Script language → image. The code generator walks the syntax tree of parser.h and emits a
// Program (program.h), which Encode lays out; the language is described for authors in
// docs/script-language.md.
#pragma once

#include <string>
#include <vector>

#include "ast.h"
#include "parser.h"
#include "program.h"
#include "script/line_table.h"

namespace tpxscript {

// Throws ScriptError naming file:line:column at the first fault.
Program GenerateProgram(const Module& module);
// The same, with the warnings ("file:line:col: warning: text", in source order).
Program GenerateProgram(const Module& module, std::vector<std::string>& warnings);

// Source text (its includes read through `read`) → image bytes.
std::string CompileSource(const std::string& source, const std::string& fileName, const SourceReader& read);

// A whole compilation: the image, its line table and the warnings ("file:line:col: warning:
// text", in source order). Errors are thrown as ScriptError.
struct CompiledScript {
  std::string image;
  HLineTable lines;
  std::vector<std::string> warnings;
};
CompiledScript CompileScript(const std::string& source, const std::string& fileName, const SourceReader& read);

}  // namespace tpxscript
