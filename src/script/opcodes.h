// The instruction set built from opcodes.def: opcode numbers, names, operand layouts and
// their sizes, for the interpreter and the tools (assembler, disassembler).
#pragma once

#include <cstdint>

enum HOpcode : uint8_t {
#define TPX_OPCODE(Number, Name, Layout, Meaning) kOp##Name = Number,
#include "script/opcodes.def"
#undef TPX_OPCODE
};

inline constexpr int kOpcodeCount = 40;
// The byte that fills the image's padding: no instruction, so running into it stops.
inline constexpr uint8_t kInvalidOpcodeByte = 0xFF;

enum class HOperandLayout : uint8_t { None, S8, S8S8, S16, S32, U32, F32, Str };

struct HOpcodeInfo {
  const char* name;
  HOperandLayout layout;
  const char* meaning;
};

inline constexpr HOpcodeInfo kOpcodeInfo[kOpcodeCount] = {
#define TPX_OPCODE(Number, Name, Layout, Meaning) {#Name, HOperandLayout::Layout, Meaning},
#include "script/opcodes.def"
#undef TPX_OPCODE
};

// Bytes of operands after the opcode byte; for Str the length byte only (n bytes follow).
inline constexpr int OperandBytes(HOperandLayout layout) {
  switch (layout) {
    case HOperandLayout::None: return 0;
    case HOperandLayout::S8: return 1;
    case HOperandLayout::S8S8: return 2;
    case HOperandLayout::S16: return 2;
    case HOperandLayout::S32:
    case HOperandLayout::U32:
    case HOperandLayout::F32: return 4;
    case HOperandLayout::Str: return 1;
  }
  return 0;
}

static_assert(kOpLessEqual == kOpcodeCount - 1, "the opcodes are dense, 0-39");
