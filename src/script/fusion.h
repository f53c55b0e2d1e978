// The interpreter's private copy of the code. The image stays byte for byte as the file has
// it (strings, saves and tools read it); the interpreter fetches its opcodes from a copy in
// which the first opcode byte of each recognised sequence is replaced by an internal opcode
// (fused_opcodes.def) that runs the whole sequence as one step. Operands are always read
// from the image itself, so every pc, jump target, error offset and saved pc means what it
// means in the file, and code entered anywhere (the middle of a sequence, the middle of an
// instruction) runs exactly the original bytes from there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/opcodes.h"

enum HFusedOpcode : uint8_t {
  kFusedBefore = kOpcodeCount - 1,  // the first internal opcode is kOpcodeCount
#define TPX_FUSED(Name, Instructions) kFused##Name,
#include "script/fused_opcodes.def"
#undef TPX_FUSED
  kFusedEnd
};

// The operators of the operand forms (LocalAdd ... LocalLessEqual and the like).
inline constexpr int kOperandFormOperators = 11;

inline constexpr int kFusedCount = kFusedEnd - kOpcodeCount;
static_assert(kFusedEnd <= kInvalidOpcodeByte, "the internal opcodes fit below the padding byte");

// The instructions each internal opcode stands for, indexed by opcode - kOpcodeCount.
inline constexpr int kFusedInstructions[kFusedCount] = {
#define TPX_FUSED(Name, Instructions) Instructions,
#include "script/fused_opcodes.def"
#undef TPX_FUSED
};

// Fills `ops` (`total` bytes: the file's `size` and the padding) with the image's bytes, every
// byte that is no instruction made kInvalidOpcodeByte; then decodes the code from offset 4
// up to the header (or the first byte that is no instruction) with the instruction layouts,
// and marks each recognised sequence that lies wholly inside the code.
void BuildOpcodeCopy(const uint8_t* image, uint32_t size, uint8_t* ops, size_t total);
