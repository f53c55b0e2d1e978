// The instruction set and the system functions as the toolchain sees them, built from the
// engine's own X-macro tables (script/opcodes.def and script/system_functions.def), so the
// compiler, assembler and disassembler can never disagree with the interpreter and the linker.
#pragma once

#include <cstdint>
#include <string>

namespace tpxscript {

// What follows an opcode byte, little-endian, unaligned. Str is a u8 length n followed by n
// bytes (the string with its terminating NUL).
enum class OperandKind : uint8_t { S8, S16, S32, U32, F32, Str };

struct OpInfo {
  int code = 0;
  const char* name = "";
  int operandCount = 0;
  OperandKind operands[2] = {OperandKind::S8, OperandKind::S8};
  const char* meaning = "";
};

inline constexpr int kOpcodeCount = 40;

// The instruction with that opcode byte, or nullptr for a byte that is no instruction.
const OpInfo* OpByCode(int code);
// The instruction with that name (exact spelling), or nullptr.
const OpInfo* OpByName(const std::string& name);
// Fixed operand width in bytes (Str: only the length byte).
int OperandWidth(OperandKind kind);

inline constexpr int kSystemFunctionCount = 130;

// The argument count of a system function, or -1 when the engine has no function of that name.
int SystemFunctionArgc(const std::string& name);
// System function i (0 … kSystemFunctionCount − 1) in table order.
const char* SystemFunctionName(int i);

}  // namespace tpxscript
