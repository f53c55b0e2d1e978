// Whole-file reading and all-or-nothing writing for the script commands: an output file is
// written to a temporary name beside it and renamed over the target only when complete, so a
// failed run never leaves a broken image behind.
#pragma once

#include <string>

namespace tpxscript {

// Throws ScriptError "cannot read 'path': reason".
std::string ReadWholeFile(const std::string& path);
// Throws ScriptError "cannot write 'path': reason"; the target is untouched on failure.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace tpxscript
