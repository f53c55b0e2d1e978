/*
 * Builds the text of script errors as "file:line:column: message", leaving out line and column
 * when the line is not positive, and the whole prefix when the position text is empty.
 */
#include "diagnostics.h"

namespace tpxscript {

std::string FormatPos(const SourcePos& pos) {
  if (pos.line <= 0) return pos.file;
  return pos.file + ":" + std::to_string(pos.line) + ":" + std::to_string(pos.column);
}

static std::string WithPos(const SourcePos& pos, const std::string& message) {
  std::string where = FormatPos(pos);
  return where.empty() ? message : where + ": " + message;
}

// The bare message is kept beside the joined text.
ScriptError::ScriptError(const SourcePos& pos, const std::string& message)
    : std::runtime_error(WithPos(pos, message)), pos_(pos), bare_(message) {}

ScriptError::ScriptError(const std::string& message)
    : std::runtime_error(message), bare_(message) {}

}  // namespace tpxscript
