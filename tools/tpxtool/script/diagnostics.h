// Source positions and the one error type of the script toolchain. Every error a user can cause
// (a bad source, a bad assembly text, a malformed image) is a ScriptError whose text starts with
// "file:line:column: " when it has a place in a text file.
#pragma once

#include <stdexcept>
#include <string>

namespace tpxscript {

struct SourcePos {
  std::string file;
  int line = 0;    // 1-based; 0 = no place in a text
  int column = 0;  // 1-based, counted in characters (UTF-8 code points)
};

class ScriptError : public std::runtime_error {
 public:
  ScriptError(const SourcePos& pos, const std::string& message);
  explicit ScriptError(const std::string& message);
  const SourcePos& pos() const { return pos_; }
  const std::string& bare() const { return bare_; }  // the message without its position

 private:
  SourcePos pos_;
  std::string bare_;
};

std::string FormatPos(const SourcePos& pos);

}  // namespace tpxscript
