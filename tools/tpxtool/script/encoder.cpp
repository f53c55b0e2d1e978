// Program → image bytes: lays out the code from offset 4, resolves labels and import names,
// then writes the header, the import records and the export records after the code.
#include <map>
#include <string_view>

#include "program.h"

namespace tpxscript {

void Program::Label(const std::string& name, SourcePos p) {
  Item it;
  it.kind = Item::Kind::Label;
  it.label = name;
  it.pos = std::move(p);
  items.push_back(std::move(it));
}

// An unknown opName throws before anything is appended. The number and kinds of the operands are
// not checked here but in CheckOperandCount, when the program is encoded.
void Program::Emit(const char* opName, std::vector<Operand> operands, SourcePos p) {
  Item it;
  it.kind = Item::Kind::Instruction;
  it.op = OpByName(opName);
  if (!it.op) throw ScriptError(p, std::string("internal: no instruction ") + opName);
  it.operands = std::move(operands);
  it.pos = std::move(p);
  items.push_back(std::move(it));
}

// Cuts the field at its first NUL, so "abc\0xy" gives "abc"; a field without a NUL comes back
// whole.
std::string FieldName(const std::string& field) {
  size_t nul = field.find('\0');
  return nul == std::string::npos ? field : field.substr(0, nul);
}

// Must give exactly the number of bytes EmitItem appends for the same item, or every later label
// would resolve to a wrong offset. An instruction with one two-byte operand takes 1 + 2 = 3.
int ItemSize(const Item& it) {
  if (it.kind == Item::Kind::Label) return 0;
  if (it.kind == Item::Kind::Data) return static_cast<int>(it.data.size());
  int size = 1;
  for (int k = 0; k < it.op->operandCount; ++k) {
    size += OperandWidth(it.op->operands[k]);
    // The test on k lets ItemOffsets measure an instruction whose operands have not been through
    // CheckOperandCount; a missing string adds no text bytes.
    if (it.op->operands[k] == OperandKind::Str && k < static_cast<int>(it.operands.size()))
      size += static_cast<int>(it.operands[k].bytes.size());
  }
  return size;
}

// The result has one entry per item, labels included, so it is indexed like program.items. A label
// has size 0 and therefore shares its offset with the item after it.
std::vector<uint32_t> ItemOffsets(const Program& program) {
  std::vector<uint32_t> offsets;
  offsets.reserve(program.items.size());
  uint32_t at = 4;
  for (const Item& it : program.items) {
    offsets.push_back(at);
    at += static_cast<uint32_t>(ItemSize(it));
  }
  return offsets;
}

namespace {

// Keeps the low 8 bits only, so -1 is written as FF. Values must be range-checked before they get
// here, since excess bits are dropped silently.
void Put8(std::string& out, int64_t v) { out += static_cast<char>(v & 0xFF); }
// Low byte first: 0x1234 is written as 34 12. Put32 builds on this and keeps the same order.
void Put16(std::string& out, int64_t v) {
  Put8(out, v);
  Put8(out, v >> 8);
}
void Put32(std::string& out, int64_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}

struct Range {
  int64_t lo, hi;
  const char* what;
};

Range RangeOf(OperandKind k) {
  switch (k) {
    case OperandKind::S8: return {-128, 127, "a signed 8-bit operand"};
    case OperandKind::S16: return {-32768, 32767, "a signed 16-bit operand"};
    // Takes signed and unsigned spellings alike: -1 and 0xFFFFFFFF end up as the same four bytes.
    case OperandKind::S32: return {-2147483648LL, 0xFFFFFFFFLL, "a 32-bit operand"};
    case OperandKind::U32: return {0, 0xFFFFFFFFLL, "a code offset"};
    case OperandKind::F32: return {0, 0xFFFFFFFFLL, "a float bit pattern"};
    case OperandKind::Str: break;
  }
  return {0, 0, ""};
}

class Encoder {
 public:
  explicit Encoder(Program& p) : p_(p) {}

  std::string Run() {
    // Has to come first: it fills labels_, which Resolve reads, and may append to p_.imports,
    // which is counted and written below.
    Layout();
    std::string out(4, '\0');
    for (const Item& it : p_.items) EmitItem(out, it);
    std::string header;
    // A negative number means no entry was set. Testing it here gives a clearer message than the
    // range error Resolve would throw.
    if (p_.entry.kind == Operand::Kind::Number && p_.entry.number < 0)
      throw ScriptError(p_.entry.pos, "no entry point (a function main, or .entry)");
    Put32(header, Resolve(p_.entry, OperandKind::U32));
    Put16(header, Check(p_.gameVariables, -32768, 32767, "the game variable count", {}));
    Put16(header, Check(p_.systemVariables, -32768, 32767, "the system variable count", {}));
    Put8(header, Check(p_.screen, 0, 255, "the screen-size byte", {}));
    Put8(header, Check(p_.reserved, 0, 255, "the reserved header byte", {}));
    PutField(header, p_.titleField, "the title", {});
    Put16(header, Check(static_cast<int64_t>(p_.imports.size()), 0, 32767, "the import count", {}));
    for (const ImportDef& im : p_.imports) {
      Put8(header, Check(im.argc, -128, 127, "an argument count", im.pos));
      PutField(header, im.field, "an import name", im.pos);
    }
    Put16(header, Check(static_cast<int64_t>(p_.exports.size()), 0, 32767, "the export count", {}));
    for (const ExportDef& ex : p_.exports) {
      Put32(header, Resolve(ex.target, OperandKind::U32));
      Put8(header, Check(ex.argc, -128, 127, "an argument count", ex.pos));
      PutField(header, ex.field, "an export name", ex.pos);
    }
    // The header's place is known only once the code is written, so the four placeholder bytes are
    // filled in last. With 10 bytes of code the header starts at 14, stored as 0E 00 00 00.
    uint32_t h = static_cast<uint32_t>(out.size());
    out[0] = static_cast<char>(h & 0xFF);
    out[1] = static_cast<char>((h >> 8) & 0xFF);
    out[2] = static_cast<char>((h >> 16) & 0xFF);
    out[3] = static_cast<char>((h >> 24) & 0xFF);
    return out + header + p_.trailing;
  }

 private:
  // Gives every label its offset before any byte is emitted, so a jump may name a label that is
  // defined further on.
  void Layout() {
    int64_t offset = 4;
    for (Item& it : p_.items) {
      if (it.kind == Item::Kind::Label) {
        if (!labels_.emplace(it.label, offset).second)
          throw ScriptError(it.pos, "label '" + it.label + "' is defined twice");
      } else if (it.kind == Item::Kind::Instruction) {
        // Must precede ResolveImports, which reads operands[0], and EmitItem, which indexes the
        // operands by the count in the instruction table.
        CheckOperandCount(it);
        ResolveImports(it);
      }
      offset += ItemSize(it);
      // The sum is 64-bit, so it cannot wrap before this test; passing it keeps the header offset
      // within 32 bits.
      if (offset > 0x7FFFFFFF) throw ScriptError(it.pos, "the code is too large");
    }
  }

  void CheckOperandCount(const Item& it) {
    if (static_cast<int>(it.operands.size()) != it.op->operandCount)
      throw ScriptError(it.pos, std::string(it.op->name) + " takes " +
                                    std::to_string(it.op->operandCount) + " operand(s)");
    for (int k = 0; k < it.op->operandCount; ++k) {
      bool isStr = it.op->operands[k] == OperandKind::Str;
      if (isStr != (it.operands[k].kind == Operand::Kind::Bytes))
        throw ScriptError(it.operands[k].pos.line ? it.operands[k].pos : it.pos,
                          isStr ? "a string is expected" : "a string is not allowed here");
      // The length is stored in one byte, hence 255; a terminating NUL counts, leaving 254 for the
      // text.
      if (isStr && it.operands[k].bytes.size() > 255)
        throw ScriptError(it.operands[k].pos.line ? it.operands[k].pos : it.pos,
                          "string constant of " + std::to_string(it.operands[k].bytes.size()) +
                              " bytes is longer than 255 bytes (terminator included)");
    }
  }

  bool IsCallSystem(const Item& it) const { return std::string_view(it.op->name) == "CallSystem"; }

  // CallSystem by name: the first import of that name, or a new import for a known function.
  void ResolveImports(Item& it) {
    // A numeric operand is taken as an import index already and is left alone.
    if (!IsCallSystem(it) || it.operands[0].kind != Operand::Kind::Label) return;
    Operand& o = it.operands[0];
    for (size_t i = 0; i < p_.imports.size(); ++i) {
      if (FieldName(p_.imports[i].field) == o.name) {
        // o refers to the operand inside the program, so EmitItem later finds a plain index here
        // instead of a name.
        o = Operand::Num(static_cast<int64_t>(i), o.pos);
        return;
      }
    }
    int argc = SystemFunctionArgc(o.name);
    if (argc < 0) throw ScriptError(o.pos.line ? o.pos : it.pos, "unknown system function '" + o.name + "'");
    // Appending keeps the indices of earlier imports valid: with three present, the new one gets
    // index 3. Later calls by the same name find it in the loop above.
    p_.imports.push_back({argc, o.name + std::string(1, '\0'), o.pos});
    o = Operand::Num(static_cast<int64_t>(p_.imports.size() - 1), o.pos);
  }

  int64_t Check(int64_t v, int64_t lo, int64_t hi, const char* what, const SourcePos& pos) {
    if (v < lo || v > hi)
      throw ScriptError(pos, std::to_string(v) + " does not fit " + what + " (" + std::to_string(lo) +
                                 " … " + std::to_string(hi) + ")");
    return v;
  }

  // A label becomes its offset in the image and must fit the operand's width: one at offset 40000
  // is refused for a signed 16-bit operand, whose limit is 32767.
  int64_t Resolve(const Operand& o, OperandKind kind) {
    Range r = RangeOf(kind);
    if (o.kind == Operand::Kind::Label) {
      auto found = labels_.find(o.name);
      if (found == labels_.end()) throw ScriptError(o.pos, "undefined label '" + o.name + "'");
      if (found->second < r.lo || found->second > r.hi)
        throw ScriptError(o.pos, "label '" + o.name + "' is at offset " + std::to_string(found->second) +
                                     ", which does not fit " + r.what + " (use PushInt for code offsets)");
      return found->second;
    }
    return Check(o.number, r.lo, r.hi, r.what, o.pos);
  }

  void PutField(std::string& out, const std::string& field, const char* what, const SourcePos& pos) {
    // The length goes into a single byte, and any NUL inside the field counts towards it.
    if (field.size() > 255) throw ScriptError(pos, std::string(what) + " is longer than 255 bytes");
    Put8(out, static_cast<int64_t>(field.size()));
    out += field;
  }

  void EmitItem(std::string& out, const Item& it) {
    if (it.kind == Item::Kind::Label) return;
    if (it.kind == Item::Kind::Data) {
      out += it.data;
      return;
    }
    Put8(out, it.op->code);
    for (int k = 0; k < it.op->operandCount; ++k) {
      const Operand& o = it.operands[k];
      OperandKind kind = it.op->operands[k];
      if (kind == OperandKind::Str) {
        Put8(out, static_cast<int64_t>(o.bytes.size()));
        out += o.bytes;
        continue;
      }
      int64_t v = Resolve(o, kind);
      switch (OperandWidth(kind)) {
        case 1: Put8(out, v); break;
        case 2: Put16(out, v); break;
        default: Put32(out, v); break;
      }
    }
  }

  Program& p_;
  std::map<std::string, int64_t> labels_;
};

}  // namespace

// The program is changed along the way: imports may be added and CallSystem names become indices,
// so it is not taken as const.
std::string Encode(Program& program) { return Encoder(program).Run(); }

}  // namespace tpxscript
