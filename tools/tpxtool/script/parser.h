// Source text → syntax tree. `include "file.tps";` pulls another file (relative to the
// including one) into the same module, once.
#pragma once

#include <functional>
#include <string>

#include "ast.h"

namespace tpxscript {

// Reads a file named by path; throws ScriptError when it cannot.
using SourceReader = std::function<std::string(const std::string& path)>;

// Parses `source` (named `fileName`) and every file it includes. Throws ScriptError.
Module ParseModule(const std::string& source, const std::string& fileName, const SourceReader& read);

}  // namespace tpxscript
