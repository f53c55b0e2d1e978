/*
 * Expands the two X-macro lists into constant arrays at compile time and answers lookups on them.
 * An opcode number is used directly as an array index, which works because a static assertion
 * proves that entry i carries opcode i. Lookups by name are linear scans for an exact spelling.
 * The arrays are never modified, so the pointers handed out stay valid for the whole run and have
 * no owner to free them.
 */
#include "opcode_table.h"

#include <cstring>

namespace tpxscript {

namespace {

struct Layout {
  int count;
  OperandKind kinds[2];
};

constexpr Layout kNone{0, {OperandKind::S8, OperandKind::S8}};
constexpr Layout kS8{1, {OperandKind::S8, OperandKind::S8}};
constexpr Layout kS8S8{2, {OperandKind::S8, OperandKind::S8}};
constexpr Layout kS16{1, {OperandKind::S16, OperandKind::S8}};
constexpr Layout kS32{1, {OperandKind::S32, OperandKind::S8}};
constexpr Layout kU32{1, {OperandKind::U32, OperandKind::S8}};
constexpr Layout kF32{1, {OperandKind::F32, OperandKind::S8}};
constexpr Layout kStr{1, {OperandKind::Str, OperandKind::S8}};

// Both operand slots are copied whatever the count, so a reader must stop at operandCount: the S8
// in an unused slot is filler.
constexpr OpInfo MakeOp(int code, const char* name, Layout l, const char* meaning) {
  OpInfo op;
  op.code = code;
  op.name = name;
  op.operandCount = l.count;
  op.operands[0] = l.kinds[0];
  op.operands[1] = l.kinds[1];
  op.meaning = meaning;
  return op;
}

// The layout column is pasted after the letter k, so S16 selects kS16, and a layout without such a
// constant fails to compile.
constexpr OpInfo kOps[] = {
#define TPX_OPCODE(Number, Name, Layout, Meaning) MakeOp(Number, #Name, k##Layout, Meaning),
#include "script/opcodes.def"
#undef TPX_OPCODE
};
static_assert(sizeof kOps / sizeof kOps[0] == kOpcodeCount, "the instruction table has 40 entries");

constexpr bool OpcodesAreDense() {
  for (int i = 0; i < kOpcodeCount; ++i)
    if (kOps[i].code != i) return false;
  return true;
}
static_assert(OpcodesAreDense(), "opcode i is entry i, so a byte indexes the table");

struct SysFunc {
  const char* name;
  int argc;
};

constexpr SysFunc kSysFuncs[] = {
#define TPX_SYSFUNC(Name, argc) {#Name, argc},
#include "script/system_functions.def"
#undef TPX_SYSFUNC
};
static_assert(sizeof kSysFuncs / sizeof kSysFuncs[0] == kSystemFunctionCount, "130 system functions");

}  // namespace

const OpInfo* OpByCode(int code) {
  if (code < 0 || code >= kOpcodeCount) return nullptr;
  return &kOps[code];
}

const OpInfo* OpByName(const std::string& name) {
  for (const OpInfo& op : kOps)
    if (name == op.name) return &op;
  return nullptr;
}

int OperandWidth(OperandKind kind) {
  switch (kind) {
    case OperandKind::S8: return 1;
    case OperandKind::S16: return 2;
    case OperandKind::S32:
    case OperandKind::U32:
    case OperandKind::F32: return 4;
    case OperandKind::Str: return 1;
  }
  return 0;
}

int SystemFunctionArgc(const std::string& name) {
  for (const SysFunc& f : kSysFuncs)
    if (name == f.name) return f.argc;
  return -1;
}

// An index out of range gives an empty string, not a null pointer.
const char* SystemFunctionName(int i) {
  return i >= 0 && i < kSystemFunctionCount ? kSysFuncs[i].name : "";
}

}  // namespace tpxscript
