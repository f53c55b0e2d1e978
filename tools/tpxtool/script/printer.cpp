// Program → assembly text: header directives, imports and exports first, then the code, one
// instruction a line with its offset as a comment. Everything printed parses back into the
// same Program (see assembler.cpp).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "cp932.h"
#include "disassembler.h"
#include "file_io.h"

namespace tpxscript {

namespace {

// Accepts ASCII letters, digits and underscores with no leading digit. An empty string fails, so
// an empty name gets quoted. The casts to unsigned char are required because the ctype functions
// are undefined for negative values, which CP932 bytes become where char is signed.
bool IsIdentifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// A name or title field: an identifier or quoted text, with "nonul" when the field does not end
// in the NUL the assembler would add.
std::string FieldText(const std::string& field, bool allowIdentifier) {
  // Only one final NUL is dropped, because the assembler adds exactly one back. With identifiers
  // allowed, the field "Main\0" prints as the bare word Main, "Main" without the NUL prints quoted
  // with nonul, and a wholly empty field prints as empty quotes with nonul.
  bool terminated = !field.empty() && field.back() == '\0';
  std::string body = terminated ? field.substr(0, field.size() - 1) : field;
  if (terminated && allowIdentifier && IsIdentifier(body) && body.find('\0') == std::string::npos) return body;
  return QuoteCp932(body) + (terminated ? "" : " nonul");
}

// Nine significant digits are enough to identify any finite 32-bit float, and the result is still
// read back and compared bit for bit before it is used. The bits 0x3DCCCCCD give 0.100000001.
// Infinities, NaNs and values that fail the comparison fall through to the raw #0x form, which
// keeps every bit.
std::string FloatText(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  if (std::isfinite(f)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    float back = std::strtof(buf, nullptr);
    uint32_t backBits;
    std::memcpy(&backBits, &back, 4);
    if (backBits == bits) {
      std::string s = buf;
      // A whole number such as 0x3F800000 comes out of %.9g as "1"; the added ".0" keeps it
      // recognizable as a float. Text with an exponent, like 1e+10, needs no suffix.
      if (s.find_first_of(".en") == std::string::npos) s += ".0";
      return s;
    }
  }
  char raw[16];
  std::snprintf(raw, sizeof raw, "#0x%08X", bits);
  return raw;
}

// What the operand holds is tested before what the opcode expects: a label or import name prints
// as it stands whatever the operand kind, and only plain numbers are formatted by kind.
std::string OperandText(const Item& it, int k) {
  const Operand& o = it.operands[k];
  OperandKind kind = it.op->operands[k];
  if (o.kind == Operand::Kind::Label) return o.name;
  // Identifiers are not allowed here, so a string operand is quoted even when it looks like a
  // word; a bare word would read as a label.
  if (o.kind == Operand::Kind::Bytes) return FieldText(o.bytes, false);
  char buf[32];
  if (kind == OperandKind::U32) {
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(o.number));
    return buf;
  }
  // The number of an F32 operand is the float's bit pattern, not its value, so it must not reach
  // the decimal conversion below.
  if (kind == OperandKind::F32) return FloatText(static_cast<uint32_t>(o.number));
  return std::to_string(o.number);
}

// Entry and export targets belong to no opcode, so there is no operand kind to consult and a
// numeric target is printed in hex.
std::string TargetText(const Operand& o) {
  if (o.kind == Operand::Kind::Label) return o.name;
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(o.number));
  return buf;
}

std::string ByteList(const std::string& bytes) {
  std::string out;
  char buf[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Without the cast a signed char such as 0x81 would widen to 0xFFFFFF81 and be cut off in the
    // 8-byte buffer. The longest piece, ", 0x81", takes 7 bytes with its NUL.
    std::snprintf(buf, sizeof buf, "%s0x%02X", i ? ", " : "", static_cast<unsigned char>(bytes[i]));
    out += buf;
  }
  return out;
}

std::string ScreenText(int screen) {
  if (screen == 0) return "640x480";
  if (screen == 1) return "800x600";
  // Any other value stays a number, so the exact header byte is kept even though every nonzero
  // value selects the same size.
  return std::to_string(screen);
}

void PrintHeader(const Program& p, std::string& out) {
  out += "; TPX script image (tpxtool script disasm)\n";
  out += ".title " + FieldText(p.titleField, false) + "\n";
  out += ".screen " + ScreenText(p.screen) + "\n";
  // Printed only when nonzero, since 0 is what a new Program already holds.
  if (p.reserved) out += ".reserved " + std::to_string(p.reserved) + "\n";
  out += ".gamevars " + std::to_string(p.gameVariables) + "\n";
  out += ".sysvars " + std::to_string(p.systemVariables) + "\n";
  out += ".entry " + TargetText(p.entry) + "\n";
  if (!p.imports.empty()) out += "\n";
  for (const ImportDef& im : p.imports)
    out += ".import " + FieldText(im.field, true) + " " + std::to_string(im.argc) + "\n";
  if (!p.exports.empty()) out += "\n";
  for (const ExportDef& ex : p.exports)
    out += ".export " + FieldText(ex.field, true) + " " + std::to_string(ex.argc) + " " + TargetText(ex.target) + "\n";
}

// Terminal columns of UTF-8 text: Japanese full-width characters take two, so the offset
// comments line up after them.
size_t DisplayWidth(const std::string& s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = s[i];
    int n = Utf8SequenceLength(b);
    // The mask strips the length bits of the lead byte, and each following byte adds six bits. For
    // E3 81 82, n is 3: 0xE3 & 0x0F is 3, then 0xC1, then 0x3042, a full-width character of two
    // columns. The bound on i + k stops a sequence cut off at the end from being read past the
    // string.
    uint32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // Half-width katakana lie above 0x1100 but take one column, so they are taken out of the wide
    // range.
    bool halfWidthKana = cp >= 0xFF61 && cp <= 0xFF9F;
    width += (cp >= 0x1100 && !halfWidthKana) ? 2 : 1;
    i += n;
  }
  return width;
}

void Pad(std::string& line, size_t column) {
  size_t width = DisplayWidth(line);
  // A line already at or past the column still gets one space, so the offset comment never touches
  // the operands.
  if (width < column) line.append(column - width, ' ');
  else line += ' ';
}

// The source lines of a line table, shown as comments before the code they became: the
// place, and the line's text when the source file can be read from here.
class SourceComments {
 public:
  explicit SourceComments(const HLineTable* table) : table_(table) {}

  void Before(int64_t offset, std::string& out) {
    if (!table_ || table_->Empty()) return;
    const HSourcePlace place = table_->At(static_cast<uint32_t>(offset));
    // Files are compared by the address of their name, so this relies on the table returning the
    // same string object for the same file. Columns are ignored: several statements on one line
    // give one comment, while a return to an earlier line prints it again.
    if (!place.file || (place.file == lastFile_ && place.line == lastLine_)) return;
    lastFile_ = place.file;
    lastLine_ = place.line;
    std::string text = Line(*place.file, place.line);
    const size_t first = text.find_first_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first);
    out += "    ; " + *place.file + ":" + std::to_string(place.line) + (text.empty() ? "" : ": " + text) + "\n";
  }

 private:
  std::string Line(const std::string& file, int line) {
    // The entry is created before the read, so a file that cannot be read stays cached as empty
    // and is not tried again; its comments then show only the place.
    auto [it, fresh] = sources_.try_emplace(file);
    if (fresh) {
      std::string text;
      try {
        text = ReadWholeFile(file);
      } catch (const ScriptError&) {
      }
      // Splits at LF and drops a CR before it. Text that ends in a newline gives no extra empty
      // line: "a\nb\n" is two lines.
      for (size_t pos = 0; pos < text.size();) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string l = text.substr(pos, nl - pos);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        it->second.push_back(std::move(l));
        pos = nl + 1;
      }
    }
    return line >= 1 && static_cast<size_t>(line) <= it->second.size() ? it->second[static_cast<size_t>(line) - 1] : "";
  }

  const HLineTable* table_;
  // Points at a name owned by the table, so the table must outlive this object.
  const std::string* lastFile_ = nullptr;
  int lastLine_ = 0;
  std::map<std::string, std::vector<std::string>> sources_;
};

}  // namespace

std::string PrintProgram(const Program& p) { return PrintProgram(p, nullptr); }

std::string PrintProgram(const Program& p, const HLineTable* lines) {
  std::string out;
  PrintHeader(p, out);
  // Code starts at image offset 4. The offset has to advance just as Encode lays the items out, or
  // the comments and the line table lookups drift from the real code.
  int64_t offset = 4;
  char where[24];
  SourceComments comments(lines);
  for (const Item& it : p.items) {
    if (it.kind == Item::Kind::Label) {
      // A label takes no bytes, so the offset stays and the source comment appears below it,
      // before the next item.
      out += "\n" + it.label + ":\n";
      continue;
    }
    comments.Before(offset, out);
    std::string line = "    ";
    int64_t size = 0;
    if (it.kind == Item::Kind::Data) {
      line += ".byte " + ByteList(it.data);
      size = static_cast<int64_t>(it.data.size());
    } else {
      line += it.op->name;
      size = 1;
      for (int k = 0; k < it.op->operandCount; ++k) {
        line += (k ? ", " : " ") + OperandText(it, k);
        // One opcode byte, then each operand's width plus the bytes of its string, if it has one.
        // An instruction at 4 with a single 4-byte operand puts the next item at 9.
        size += OperandWidth(it.op->operands[k]) + static_cast<int64_t>(it.operands[k].bytes.size());
      }
    }
    Pad(line, 40);
    std::snprintf(where, sizeof where, "; %04llX", static_cast<unsigned long long>(offset));
    out += line + where + "\n";
    offset += size;
  }
  if (!p.trailing.empty()) out += "\n.trailing " + ByteList(p.trailing) + "\n";
  return out;
}

}  // namespace tpxscript
