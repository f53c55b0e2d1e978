// Recognising the sequences of fused_opcodes.def in the image's code (see fusion.h).
#include "script/fusion.h"

#include <cstring>

namespace {

struct Instruction {
  uint8_t op = 0;
  uint32_t at = 0;      // offset of the opcode byte
  uint32_t length = 0;  // 0: no instruction (an invalid byte, or one running past the end)
};

// The instruction at `at` when it lies wholly inside [.., end).
Instruction Decode(const uint8_t* image, uint32_t at, uint32_t end) {
  Instruction i;
  i.at = at;
  if (at >= end) return i;
  i.op = image[at];
  if (i.op >= kOpcodeCount) return i;
  const HOperandLayout layout = kOpcodeInfo[i.op].layout;
  uint32_t length = 1 + OperandBytes(layout);
  if (layout == HOperandLayout::Str && end - at >= 2) length += image[at + 1];
  if (end - at < length) return i;
  i.length = length;
  return i;
}

uint32_t Target(const uint8_t* image, const Instruction& i) {
  uint32_t v;
  std::memcpy(&v, image + i.at + 1, 4);
  return v;
}

// 0, 1, 2 for PushByte, PushShort, PushInt; -1 for any other instruction.
int ConstantWidth(uint8_t op) {
  switch (op) {
    case kOpPushByte: return 0;
    case kOpPushShort: return 1;
    case kOpPushInt: return 2;
    default: return -1;
  }
}

// 0-5 for Equal, NotEqual, Greater, GreaterEqual, Less, LessEqual; -1 otherwise.
int Comparison(uint8_t op) { return op >= kOpEqual && op <= kOpLessEqual ? op - kOpEqual : -1; }

// 0, 1 for Add, Sub; -1 otherwise.
int Arithmetic(uint8_t op) { return op == kOpAdd ? 0 : op == kOpSub ? 1 : -1; }

// 0-10 for Add, Sub, Mul, Div, Mod, Equal, NotEqual, Greater, GreaterEqual, Less, LessEqual
// (the operators of the operand forms); -1 otherwise.
int OperatorIndex(uint8_t op) {
  if (op >= kOpAdd && op <= kOpMod) return op - kOpAdd;
  if (op >= kOpEqual && op <= kOpLessEqual) return 5 + op - kOpEqual;
  return -1;
}

// The assignments, conditions and element updates a PushLocal starts (s[0]), or 0.
uint8_t RecogniseStatement(const uint8_t* image, uint32_t size, const Instruction* s) {
  if (!s[1].length || !s[2].length) return 0;
  if ((s[1].op == kOpPushFalse || s[1].op == kOpPushTrue) && s[2].op == kOpStoreLocalElement)
    return static_cast<uint8_t>(kFusedElementStoreFalse + (s[1].op == kOpPushTrue));
  if (s[1].op == kOpIndexLocal && s[2].op == kOpJumpIfFalse && Target(image, s[2]) < size) return kFusedElementBranch;
  if (!s[3].length) return 0;
  const bool local = s[1].op == kOpPushLocal;
  const int width = ConstantWidth(s[1].op);
  if (!local && width < 0) return 0;
  const int arithmetic = Arithmetic(s[2].op);
  const int comparison = Comparison(s[2].op);
  if (arithmetic >= 0 && s[3].op == kOpStoreLocal) {
    const bool jump = s[4].length && s[4].op == kOpJump && Target(image, s[4]) < size;
    if (local) return static_cast<uint8_t>((jump ? kFusedLocalLocalAddStoreJump : kFusedLocalLocalAddStore) + arithmetic);
    if (jump) return static_cast<uint8_t>(kFusedLocalByteAddStoreJump + 3 * arithmetic + width);
    return static_cast<uint8_t>(kFusedLocalByteAddStore + 3 * arithmetic + width);
  }
  if (comparison >= 0 && s[3].op == kOpJumpIfFalse && Target(image, s[3]) < size) {
    if (local) return static_cast<uint8_t>(kFusedLocalLocalEqualBranch + comparison);
    return static_cast<uint8_t>(kFusedLocalByteEqualBranch + 6 * width + comparison);
  }
  if (local && s[2].op == kOpIndexLocal && s[4].length && s[5].length) {
    const int constant = ConstantWidth(s[3].op);
    const int op = Arithmetic(s[4].op);
    if (constant >= 0 && op >= 0 && s[5].op == kOpStoreLocalElement)
      return static_cast<uint8_t>(kFusedElementByteAdd + 3 * op + constant);
  }
  return 0;
}

// An element load whose key a PushLocal (s[0]) pushes, or an operator whose operands it begins
// to push: the right operand alone, or both with a local or a constant; 0 when none follows.
uint8_t RecogniseOperandForm(const Instruction* s) {
  if (!s[1].length) return 0;
  if (s[1].op == kOpIndexLocal) return kFusedLocalIndex;
  if (const int op = OperatorIndex(s[1].op); op >= 0) return static_cast<uint8_t>(kFusedLocalAdd + op);
  if (!s[2].length) return 0;
  const int op = OperatorIndex(s[2].op);
  if (op < 0) return 0;
  if (s[1].op == kOpPushLocal) return static_cast<uint8_t>(kFusedLocalLocalAdd + op);
  const int width = ConstantWidth(s[1].op);
  return width < 0 ? 0 : static_cast<uint8_t>(kFusedLocalByteAdd + kOperandFormOperators * width + op);
}

// The internal opcode for the sequence starting at `first` (a PushLocal), or 0: the longest
// sequence that matches.
uint8_t Recognise(const uint8_t* image, uint32_t size, uint32_t end, const Instruction& first) {
  Instruction s[6];
  s[0] = first;
  for (int k = 1; k < 6; ++k) s[k] = Decode(image, s[k - 1].at + s[k - 1].length, s[k - 1].length ? end : 0);
  if (const uint8_t statement = RecogniseStatement(image, size, s)) return statement;
  if (const uint8_t form = RecogniseOperandForm(s)) return form;
  // Two pushes, unless the second one starts a sequence of its own (a + b * c: the second
  // push and the operator after it are one step already).
  if (s[1].length && s[1].op == kOpPushLocal) {
    Instruction n[6];
    for (int k = 0; k < 5; ++k) n[k] = s[k + 1];
    n[5] = Decode(image, n[4].at + n[4].length, n[4].length ? end : 0);
    if (!RecogniseStatement(image, size, n) && !RecogniseOperandForm(n)) return kFusedLocalLocalPushes;
  }
  return 0;
}

}  // namespace

void BuildOpcodeCopy(const uint8_t* image, uint32_t size, uint8_t* ops, size_t total) {
  // Bytes that are no instruction all become the padding byte: the internal opcodes must
  // never be met where the image holds a byte of their value.
  for (size_t i = 0; i < total; ++i) ops[i] = image[i] < kOpcodeCount ? image[i] : kInvalidOpcodeByte;
  if (size < 4) return;
  uint32_t end;
  std::memcpy(&end, image, 4);
  if (end < 4 || end > size) end = size;
  for (uint32_t at = 4; at < end;) {
    const Instruction i = Decode(image, at, end);
    if (!i.length) break;
    if (i.op == kOpPushLocal) {
      if (uint8_t fused = Recognise(image, size, end, i)) ops[at] = fused;
    } else if (const int width = ConstantWidth(i.op); width >= 0) {
      // A constant taken by the operator right after it.
      const Instruction next = Decode(image, at + i.length, end);
      const int op = next.length ? OperatorIndex(next.op) : -1;
      if (op >= 0) ops[at] = static_cast<uint8_t>(kFusedByteAdd + kOperandFormOperators * width + op);
    }
    at += i.length;
  }
}

static_assert(kFusedLocalLocalSubStore == kFusedLocalLocalAddStore + 1);
static_assert(kFusedLocalLocalSubStoreJump == kFusedLocalLocalAddStoreJump + 1);
static_assert(kFusedElementStoreTrue == kFusedElementStoreFalse + 1);
static_assert(kFusedLocalByteSubStore == kFusedLocalByteAddStore + 3 && kFusedLocalIntAddStore == kFusedLocalByteAddStore + 2);
static_assert(kFusedLocalByteSubStoreJump == kFusedLocalByteAddStoreJump + 3);
static_assert(kFusedLocalIntLessEqualBranch == kFusedLocalByteEqualBranch + 17);
static_assert(kFusedLocalLocalLessEqualBranch == kFusedLocalLocalEqualBranch + 5);
static_assert(kFusedElementIntSub == kFusedElementByteAdd + 5);
static_assert(kOpLessEqual - kOpEqual == 5 && kOpSub == kOpAdd + 1);
static_assert(kOpMod == kOpAdd + 4);
static_assert(kFusedLocalLessEqual == kFusedLocalAdd + kOperandFormOperators - 1);
static_assert(kFusedLocalLocalLessEqual == kFusedLocalLocalAdd + kOperandFormOperators - 1);
static_assert(kFusedLocalIntLessEqual == kFusedLocalByteAdd + 3 * kOperandFormOperators - 1);
static_assert(kFusedIntLessEqual == kFusedByteAdd + 3 * kOperandFormOperators - 1);
