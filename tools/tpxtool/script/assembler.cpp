/*
 * Turns assembly text into a Program in one forward pass over the tokens. Run goes line by line:
 * Statement takes off leading labels, then passes a name that starts with a dot to Directive, or
 * looks the name up in the instruction table to learn how many operands to read and of what kind.
 * The reading helpers all advance the shared cursor i_, and the results collect in p_. Names used
 * as targets are stored as references, so a label may be used before the line that defines it.
 */
#include "assembler.h"

#include <cmath>
#include <cstring>

#include "lexer.h"

namespace tpxscript {

namespace {

// One parser serves one text: Run leaves the cursor at End and moves the Program out, so a second
// Run has nothing to give.
class AsmParser {
 public:
  AsmParser(const std::string& text, const std::string& file)
      : toks_(Lex(text, file, LexMode::Assembly)) {}

  Program Run() {
    while (!At(TokenKind::End)) {
      if (At(TokenKind::Newline)) {
        ++i_;
        continue;
      }
      Statement();
      // Statement stops after the last operand it wants, so a surplus operand or stray text is
      // caught here.
      if (!At(TokenKind::Newline) && !At(TokenKind::End)) Fail(Cur(), "unexpected '" + Cur().text + "' at end of line");
    }
    if (!sawEntry_) throw ScriptError(toks_.back().pos, "missing .entry directive");
    return std::move(p_);
  }

 private:
  // The cursor stays in range because every advance follows a check that the current token is not
  // End. This relies on the token list closing with End.
  const Token& Cur() const { return toks_[i_]; }
  bool At(TokenKind k) const { return Cur().kind == k; }
  bool AtEndOfLine() const { return At(TokenKind::Newline) || At(TokenKind::End); }
  [[noreturn]] void Fail(const Token& t, const std::string& msg) const { throw ScriptError(t.pos, msg); }
  void SkipComma() {
    if (Cur().IsPunct(",")) ++i_;
  }

  void Statement() {
    const Token& t = Cur();
    if (t.kind != TokenKind::Ident) Fail(t, "a label, an instruction or a directive is expected");
    // The colon is tested before the leading dot, so ".L1:" is a label and not an unknown
    // directive.
    if (toks_[i_ + 1].IsPunct(":")) {
      p_.Label(t.text, t.pos);
      i_ += 2;
      // The recursion lets several labels and then one instruction share a line, as in "a: b:
      // Return".
      if (!AtEndOfLine()) Statement();
      return;
    }
    if (t.text[0] == '.') {
      ++i_;
      Directive(t);
      return;
    }
    const OpInfo* op = OpByName(t.text);
    if (!op) Fail(t, "unknown instruction '" + t.text + "'");
    ++i_;
    std::vector<Operand> operands;
    for (int k = 0; k < op->operandCount; ++k) {
      // A comma is optional between operands but is not accepted before the first one.
      if (k) SkipComma();
      if (AtEndOfLine()) Fail(Cur(), std::string(op->name) + " needs " + std::to_string(op->operandCount) + " operand(s)");
      operands.push_back(ParseOperand(op->operands[k]));
    }
    p_.Emit(op->name, std::move(operands), t.pos);
  }

  int64_t Integer() {
    bool negative = false;
    const Token& start = Cur();
    if (Cur().IsPunct("-")) {
      negative = true;
      ++i_;
    }
    if (!At(TokenKind::Int)) Fail(start, "a number is expected");
    int64_t v = Cur().intValue;
    ++i_;
    return negative ? -v : v;
  }

  // Gives the 32 bits of the float as a non-negative number. "1.0" yields 0x3F800000, and
  // "#1065353216" gives the same bits directly, without a conversion.
  int64_t FloatBits() {
    if (Cur().IsPunct("#")) {
      ++i_;
      return Integer();
    }
    std::string text;
    const Token& start = Cur();
    if (Cur().IsPunct("-")) {
      // The sign goes into the text before strtof, so "-0" keeps its sign bit and yields
      // 0x80000000.
      text = "-";
      ++i_;
    }
    if (!At(TokenKind::Float) && !At(TokenKind::Int)) Fail(start, "a float is expected");
    text += Cur().text;
    ++i_;
    float f = std::strtof(text.c_str(), nullptr);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }

  // A string operand or name field: quoted text gets its NUL added unless "nonul" follows.
  std::string Field(bool allowIdentifier) {
    const Token& t = Cur();
    if (allowIdentifier && t.kind == TokenKind::Ident) {
      ++i_;
      return t.text + std::string(1, '\0');
    }
    if (t.kind != TokenKind::String) Fail(t, allowIdentifier ? "a name is expected" : "a string is expected");
    ++i_;
    if (Cur().IsIdent("nonul")) {
      ++i_;
      return t.bytes;
    }
    return t.bytes + std::string(1, '\0');
  }

  Operand Target() {
    const Token& t = Cur();
    if (t.kind == TokenKind::Ident) {
      ++i_;
      return Operand::Ref(t.text, t.pos);
    }
    return Operand::Num(Integer(), t.pos);
  }

  // Identifiers are labels, or import names for CallSystem (both resolved when encoding).
  Operand ParseOperand(OperandKind kind) {
    const Token& t = Cur();
    if (kind == OperandKind::Str) return Operand::Str(Field(false), t.pos);
    if (kind == OperandKind::F32) return Operand::Num(FloatBits(), t.pos);
    return Target();
  }

  int Screen() {
    const Token& t = Cur();
    // The size arrives as two tokens, 640 and "x480", which are joined again for the comparison. A
    // number with no such name after it is taken as the screen value itself.
    if (t.kind == TokenKind::Int && toks_[i_ + 1].kind == TokenKind::Ident && toks_[i_ + 1].text[0] == 'x') {
      std::string size = std::to_string(t.intValue) + toks_[i_ + 1].text;
      i_ += 2;
      if (size == "640x480") return 0;
      if (size == "800x600") return 1;
      Fail(t, "the screen is 640x480 or 800x600");
    }
    return static_cast<int>(Integer());
  }

  std::string ByteList() {
    std::string out;
    while (!AtEndOfLine()) {
      const Token& t = Cur();
      if (t.kind == TokenKind::String) {
        out += t.bytes;
        ++i_;
      } else {
        int64_t v = Integer();
        // Signed and unsigned spellings are both accepted: -1 and 255 store the same byte, 0xFF.
        // Strings in the list get no NUL added, unlike in Field.
        if (v < -128 || v > 255) Fail(t, "a byte is 0 … 255");
        out += static_cast<char>(v & 0xFF);
      }
      SkipComma();
    }
    return out;
  }

  // The cursor is already past the directive's name. Repeating a single-valued directive such as
  // .title replaces the earlier value, while .import, .export, .byte and .trailing add to what is
  // there.
  void Directive(const Token& d) {
    const std::string& n = d.text;
    if (n == ".title") {
      p_.titleField = Field(false);
    } else if (n == ".screen") {
      p_.screen = Screen();
    } else if (n == ".reserved") {
      p_.reserved = static_cast<int>(Integer());
    } else if (n == ".gamevars") {
      p_.gameVariables = static_cast<int>(Integer());
    } else if (n == ".sysvars") {
      p_.systemVariables = static_cast<int>(Integer());
    } else if (n == ".entry") {
      p_.entry = Target();
      sawEntry_ = true;
    } else if (n == ".import") {
      ImportDef im;
      im.pos = d.pos;
      im.field = Field(true);
      SkipComma();
      im.argc = static_cast<int>(Integer());
      p_.imports.push_back(std::move(im));
    } else if (n == ".export") {
      ExportDef ex;
      ex.pos = d.pos;
      ex.field = Field(true);
      SkipComma();
      ex.argc = static_cast<int>(Integer());
      SkipComma();
      ex.target = Target();
      p_.exports.push_back(std::move(ex));
    } else if (n == ".byte") {
      // Data joins the same item list as the instructions, so it keeps its place between them.
      Item it;
      it.kind = Item::Kind::Data;
      it.pos = d.pos;
      it.data = ByteList();
      p_.items.push_back(std::move(it));
    } else if (n == ".trailing") {
      p_.trailing += ByteList();
    } else {
      Fail(d, "unknown directive '" + n + "'");
    }
  }

  // Filled by the constructor and not changed afterwards, so Token references held across an
  // advance of i_ stay valid.
  std::vector<Token> toks_;
  size_t i_ = 0;
  Program p_;
  bool sawEntry_ = false;
};

}  // namespace

Program ParseAssembly(const std::string& text, const std::string& fileName) {
  return AsmParser(text, fileName).Run();
}

}  // namespace tpxscript
