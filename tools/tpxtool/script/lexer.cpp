/*
 * Turns UTF-8 source into a token list in one forward pass; the mode decides how line ends,
 * comments, leading dots and two-character operators are treated. Run skips blanks and comments,
 * notes the position, then lets the first character choose the scanner that fills in the token.
 * The scanners share one read index and one line-and-column position, which Advance moves
 * together. The first error throws, so a caller gets a complete list or none.
 */
#include "lexer.h"

#include <cctype>
#include <cstring>

#include "cp932.h"

namespace tpxscript {

namespace {

class Lexer {
 public:
  Lexer(const std::string& src, const std::string& file, LexMode mode)
      : src_(src), mode_(mode) {
    pos_.file = file;
    pos_.line = 1;
    pos_.column = 1;
  }

  std::vector<Token> Run() {
    std::vector<Token> out;
    for (;;) {
      SkipSpaceAndComments();
      Token t;
      t.pos = pos_;
      // The End token is added even for empty input, so the list is never empty and a parser can
      // stop on it without a bounds check.
      if (i_ >= src_.size()) {
        t.kind = TokenKind::End;
        out.push_back(t);
        return out;
      }
      char c = src_[i_];
      if (c == '\n') {
        Advance();
        if (mode_ == LexMode::Assembly) {
          t.kind = TokenKind::Newline;
          out.push_back(t);
        }
        continue;
      }
      // In Assembly a dot followed by a letter or underscore starts a name and stays in its text.
      // A value such as .5 still goes to the number scanner, because 5 cannot start a name.
      if (IsIdentStart(c) || (mode_ == LexMode::Assembly && c == '.' && i_ + 1 < src_.size() &&
                              IsIdentStart(src_[i_ + 1]))) {
        LexIdent(t);
      } else if (IsDigit(c) || (c == '.' && i_ + 1 < src_.size() && IsDigit(src_[i_ + 1]))) {
        LexNumber(t);
      } else if (c == '"') {
        LexString(t);
      } else {
        LexPunct(t);
      }
      out.push_back(t);
    }
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }
  static bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }

  [[noreturn]] void Fail(const SourcePos& at, const std::string& msg) { throw ScriptError(at, msg); }

  // Moves past one character (a whole UTF-8 sequence), keeping line and column.
  void Advance() {
    unsigned char b = src_[i_];
    if (b == '\n') {
      ++pos_.line;
      pos_.column = 1;
      ++i_;
      return;
    }
    i_ += Utf8SequenceLength(b);
    if (i_ > src_.size()) i_ = src_.size();
    ++pos_.column;
  }

  // Stops in front of a line end, also after a line comment, because Run has to see it to emit
  // Assembly's Newline token. Block comments swallow the line ends inside them.
  void SkipSpaceAndComments() {
    while (i_ < src_.size()) {
      char c = src_[i_];
      if (c == ' ' || c == '\t' || c == '\r') {
        Advance();
      } else if (mode_ == LexMode::Assembly && c == ';') {
        while (i_ < src_.size() && src_[i_] != '\n') Advance();
      } else if (mode_ == LexMode::Script && c == '/' && Peek(1) == '/') {
        while (i_ < src_.size() && src_[i_] != '\n') Advance();
      } else if (mode_ == LexMode::Script && c == '/' && Peek(1) == '*') {
        // Kept because an unterminated comment is reported where it opens. Both opening characters
        // are passed before the search starts, so the opening star cannot also serve as the
        // closing one.
        SourcePos start = pos_;
        Advance();
        Advance();
        while (i_ < src_.size() && !(src_[i_] == '*' && Peek(1) == '/')) Advance();
        if (i_ >= src_.size()) Fail(start, "unterminated comment");
        Advance();
        Advance();
      } else {
        return;
      }
    }
  }

  char Peek(size_t k) const { return i_ + k < src_.size() ? src_[i_ + k] : '\0'; }

  void LexIdent(Token& t) {
    size_t start = i_;
    Advance();
    while (i_ < src_.size() && IsIdentChar(src_[i_])) Advance();
    t.kind = TokenKind::Ident;
    t.text = src_.substr(start, i_ - start);
  }

  void LexNumber(Token& t) {
    size_t start = i_;
    bool isFloat = false;
    if (src_[i_] == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
      Advance();
      Advance();
      while (i_ < src_.size() && std::isxdigit(static_cast<unsigned char>(src_[i_]))) Advance();
    } else {
      while (i_ < src_.size() && IsDigit(src_[i_])) Advance();
      // A dot joins the number when a digit follows, as in 1.5, or when no letter or underscore
      // follows, as in "1.;". In 1.x the number ends at 1 and the dot is left for the next token.
      if (i_ < src_.size() && src_[i_] == '.' && IsDigit(Peek(1))) {
        isFloat = true;
        Advance();
        while (i_ < src_.size() && IsDigit(src_[i_])) Advance();
      } else if (i_ < src_.size() && src_[i_] == '.' && start != i_ && !IsIdentStart(Peek(1))) {
        isFloat = true;  // "1." is a float
        Advance();
      }
      // An e is an exponent when a digit follows, directly or after a sign. The two Advance calls
      // pass the e and the sign or first digit, so 1e-5 is taken whole, while 1e fails below as a
      // glued letter.
      if (i_ < src_.size() && (src_[i_] == 'e' || src_[i_] == 'E') &&
          (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
        isFloat = true;
        Advance();
        Advance();
        while (i_ < src_.size() && IsDigit(src_[i_])) Advance();
      }
    }
    t.text = src_.substr(start, i_ - start);
    if (i_ < src_.size() && IsIdentChar(src_[i_])) {
      // "800x600" lexes as 800 and the identifier x600; anything else glued to a number is bad.
      if (!(src_[i_] == 'x' && !isFloat)) Fail(t.pos, "bad number '" + t.text + src_[i_] + "'");
    }
    if (isFloat) {
      t.kind = TokenKind::Float;
      return;
    }
    t.kind = TokenKind::Int;
    bool hex = t.text.size() > 2 && (t.text[1] == 'x' || t.text[1] == 'X');
    // A bare 0x is too short to set hex, so it has to be refused here; the decimal loop would
    // otherwise take the x for a digit.
    if (t.text == "0x" || t.text == "0X") Fail(t.pos, "bad number '" + t.text + "'");
    uint64_t v = 0;
    for (size_t k = hex ? 2 : 0; k < t.text.size(); ++k) {
      char d = t.text[k];
      int digit = IsDigit(d) ? d - '0' : (std::tolower(static_cast<unsigned char>(d)) - 'a' + 10);
      v = v * (hex ? 16 : 10) + digit;
      // Tested after each digit, so v is below 2^32 before it is multiplied and cannot wrap in 64
      // bits. 4294967295 passes; 4294967296 fails on its last digit, at 429496729 * 10 + 6.
      if (v > 0xFFFFFFFFull) Fail(t.pos, "integer literal " + t.text + " does not fit 32 bits");
    }
    t.intValue = static_cast<int64_t>(v);
  }

  static int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void LexString(Token& t) {
    size_t start = i_;
    Advance();  // opening quote
    for (;;) {
      if (i_ >= src_.size() || src_[i_] == '\n') Fail(t.pos, "unterminated string");
      char c = src_[i_];
      if (c == '"') {
        Advance();
        break;
      }
      if (c == '\\') {
        LexEscape(t.bytes);
        continue;
      }
      SourcePos at = pos_;
      size_t n = Utf8SequenceLength(static_cast<unsigned char>(c));
      std::string ch = src_.substr(i_, n);
      auto cp = CharToCp932(ch);
      if (!cp || (static_cast<unsigned char>(c) < 0x20 && c != '\t'))
        Fail(at, "character '" + ch + "' cannot be stored in cp932");
      t.bytes += *cp;
      Advance();
    }
    t.kind = TokenKind::String;
    t.text = src_.substr(start, i_ - start);
  }

  // Entered with the index on the backslash and left just past the escape. Bytes are appended
  // without the cp932 check that plain characters get, so \x81 can store half of a two-byte
  // character; \x41 gives 4 * 16 + 1 = 65.
  void LexEscape(std::string& bytes) {
    SourcePos at = pos_;
    Advance();  // backslash
    if (i_ >= src_.size()) Fail(at, "unterminated string");
    char e = src_[i_];
    switch (e) {
      case 'n': bytes += '\n'; break;
      case 't': bytes += '\t'; break;
      case 'r': bytes += '\r'; break;
      case '0': bytes += '\0'; break;
      case '\\': bytes += '\\'; break;
      case '"': bytes += '"'; break;
      case '\'': bytes += '\''; break;
      case 'x': {
        int hi = HexValue(Peek(1)), lo = HexValue(Peek(2));
        if (hi < 0 || lo < 0) Fail(at, "\\x needs two hex digits");
        bytes += static_cast<char>(hi * 16 + lo);
        Advance();
        Advance();
        break;
      }
      default: Fail(at, std::string("unknown escape \\") + e);
    }
    Advance();
  }

  // What to write instead of a character that starts an operator the language does not have.
  std::string UnsupportedCharacter(char c) const {
    if (mode_ != LexMode::Script) return std::string();
    switch (c) {
      case '?': return ": there is no ?: operator, use if and else";
      case '.': return ": there are no members or methods; a value is a number, a string or an array";
      case '|':
      case '^':
      case '~': return ": there are no bitwise operators, bit(x, n) tests bit n";
      case '\'': return ": strings are written in double quotes";
      default: return std::string();
    }
  }

  // Script tries the two-character operators first, or <= would come out as < and =. Assembly
  // skips that test and does get two tokens.
  void LexPunct(Token& t) {
    static const char* const kTwo[] = {"==", "!=", "<=", ">=", "&&", "||", "+=", "-=", "*=", "/=", "%="};
    static const char kOne[] = "(){}[],;=<>+-*/%!&:#";
    t.kind = TokenKind::Punct;
    if (mode_ == LexMode::Script) {
      for (const char* two : kTwo) {
        if (src_.compare(i_, 2, two) == 0) {
          t.text = two;
          Advance();
          Advance();
          return;
        }
      }
    }
    char c = src_[i_];
    // strchr also matches the NUL that ends kOne, so a NUL byte in the source needs its own test
    // to be refused.
    if (!std::strchr(kOne, c) || c == '\0') {
      std::string ch = src_.substr(i_, Utf8SequenceLength(static_cast<unsigned char>(c)));
      Fail(t.pos, "unexpected character '" + ch + "'" + UnsupportedCharacter(c));
    }
    t.text = std::string(1, c);
    Advance();
  }

  const std::string& src_;
  LexMode mode_;
  size_t i_ = 0;
  SourcePos pos_;
};

}  // namespace

// The Lexer refers to source without copying it but lives only during this call, and the tokens
// own their strings, so the result may outlive source.
std::vector<Token> Lex(const std::string& source, const std::string& fileName, LexMode mode) {
  return Lexer(source, fileName, mode).Run();
}

}  // namespace tpxscript
