// The script toolchain as a library: compiler (script language → image), assembler (assembly
// text → image) and disassembler (image → assembly text). tpxtool's `script` command and the
// tests use it through this header.
#pragma once

#include "assembler.h"
#include "compiler.h"
#include "disassembler.h"
#include "file_io.h"

namespace tpxscript {

// Compiles the file at path (includes read from disk). Throws ScriptError.
std::string CompileFile(const std::string& path);
// The same with the line table and the warnings.
CompiledScript CompileScriptFile(const std::string& path);

}  // namespace tpxscript
