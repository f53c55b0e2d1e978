/*
 * Compiles a script from disk, handing the same whole-file reader on so its includes can be read.
 */
#include "tpx_toolchain.h"

namespace tpxscript {

std::string CompileFile(const std::string& path) {
  return CompileSource(ReadWholeFile(path), path, ReadWholeFile);
}

CompiledScript CompileScriptFile(const std::string& path) {
  return CompileScript(ReadWholeFile(path), path, ReadWholeFile);
}

}  // namespace tpxscript
