// The assembly program: the in-memory form shared by the assembler (parsed from text), the
// disassembler (decoded from an image) and the compiler (generated from source). It describes
// an image exactly — header fields, name fields byte for byte, code items in order — and
// Encode turns it into the image bytes, resolving labels and import names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "opcode_table.h"

namespace tpxscript {

struct Operand {
  enum class Kind {
    Number,  // an integer (F32 operands: the float's bit pattern)
    Label,   // a code label (U32/S8/S16/S32 operands) or an import name (CallSystem)
    Bytes,   // Str operands: the exact n bytes, terminator included
  };
  Kind kind = Kind::Number;
  int64_t number = 0;
  std::string name;
  std::string bytes;
  SourcePos pos;

  static Operand Num(int64_t v, SourcePos p = {}) { return {Kind::Number, v, {}, {}, std::move(p)}; }
  static Operand Ref(std::string n, SourcePos p = {}) { return {Kind::Label, 0, std::move(n), {}, std::move(p)}; }
  static Operand Str(std::string b, SourcePos p = {}) { return {Kind::Bytes, 0, {}, std::move(b), std::move(p)}; }
};

struct Item {
  enum class Kind { Label, Instruction, Data };
  Kind kind = Kind::Instruction;
  std::string label;  // Label
  const OpInfo* op = nullptr;
  std::vector<Operand> operands;
  std::string data;  // Data: raw bytes
  SourcePos pos;
};

struct ImportDef {
  int argc = 0;       // signed 8-bit
  std::string field;  // the name field exactly, terminating NUL included
  SourcePos pos;
};

struct ExportDef {
  std::string field;  // the name field exactly
  int argc = 0;
  Operand target;     // a label or an absolute offset
  SourcePos pos;
};

struct Program {
  Operand entry = Operand::Num(-1);  // -1: not given
  int gameVariables = 0;
  int systemVariables = 17;
  int screen = 0;    // the screen-size byte: 0 = 640 × 480, else 800 × 600
  int reserved = 0;  // the header byte after it, not interpreted by the engine
  std::string titleField = std::string(1, '\0');
  std::vector<ImportDef> imports;
  std::vector<ExportDef> exports;
  std::vector<Item> items;
  std::string trailing;  // bytes after the export records (none in a well-formed image)

  void Label(const std::string& name, SourcePos p = {});
  void Emit(const char* opName, std::vector<Operand> operands = {}, SourcePos p = {});
};

// The name a field holds: its bytes up to the first NUL.
std::string FieldName(const std::string& field);

// The image offset of every item (code starts at 4), and the bytes one item takes.
int ItemSize(const Item& item);
std::vector<uint32_t> ItemOffsets(const Program& program);

// The image bytes. CallSystem operands that name a system function not yet imported append an
// import for it (argument count from the engine's table). Throws ScriptError on an undefined or
// duplicate label, an operand out of range, or an unknown system function.
std::string Encode(Program& program);

}  // namespace tpxscript
