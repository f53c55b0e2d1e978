// Tokens of the two toolchain languages: the script language (.tps, free-form, // and /* */
// comments) and the assembly text (.tas, one statement a line, ; comments, directives written
// .name). String literals are turned into the cp932 bytes they stand for while lexing, so a
// character cp932 cannot hold is reported at its own line and column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics.h"

namespace tpxscript {

enum class TokenKind { Ident, Int, Float, String, Punct, Newline, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;      // identifier, punctuation, or the literal's spelling
  int64_t intValue = 0;  // Int: 0 … 0xFFFFFFFF
  std::string bytes;     // String: the cp932 bytes, escapes applied, no terminator
  SourcePos pos;

  bool Is(TokenKind k, const char* t) const { return kind == k && text == t; }
  bool IsPunct(const char* t) const { return Is(TokenKind::Punct, t); }
  bool IsIdent(const char* t) const { return Is(TokenKind::Ident, t); }
};

enum class LexMode { Script, Assembly };

// Splits UTF-8 source text into tokens; throws ScriptError at the first bad character.
std::vector<Token> Lex(const std::string& source, const std::string& fileName, LexMode mode);

}  // namespace tpxscript
