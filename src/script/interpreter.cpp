// The byte-code interpreter: one dispatch table indexed by the opcode byte (the 40
// instructions of opcodes.def; every other byte value stops the game as damaged code), with
// operands read straight from the image.
//
// Safety without a test per byte: the image block is padded (see HScriptImage), so the
// operands of an instruction that starts inside the file are always inside the block, and
// code that runs off the end meets a byte that is no instruction. What the format cannot
// settle at load time is checked where it is used, each with one compare: jump and call
// targets (inside the image, a call's target an Enter), return addresses, PushString
// lengths, every push against the 256 slots (the stack's own message), every pop against an
// empty stack, local slots against the stack in use, global indices against the variables,
// import numbers against the imports.
#include <cstring>

#include "res/exception.h"
#include "res/messages.h"
#include "script/opcodes.h"
#include "script/script_messages.h"
#include "script/system.h"

namespace {

inline int8_t S8(const uint8_t* p) { return static_cast<int8_t>(*p); }
inline int16_t S16(const uint8_t* p) { int16_t v; std::memcpy(&v, p, 2); return v; }
inline int32_t S32(const uint8_t* p) { int32_t v; std::memcpy(&v, p, 4); return v; }
inline uint32_t U32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }
inline float F32(const uint8_t* p) { float v; std::memcpy(&v, p, 4); return v; }

// Only Text and Array values are counted: the common values skip the call entirely.
inline bool IsCounted(const HValue& v) {
  return __builtin_expect(static_cast<uint8_t>(v.type) >= static_cast<uint8_t>(HValueType::Text), 0);
}

[[noreturn]] void RaiseBadCode(uint32_t at) { RaiseException(kMsgScriptBadCode, static_cast<int>(at)); }
[[noreturn]] void RaiseStackFull() { RaiseException("%s", kMsgStackExhausted); }

}  // namespace

void HSystem::CallSystemFunction(HThread& t, int32_t importNumber) {
  const auto* e = static_cast<const HSystemExport*>(imports.items[importNumber]);
  int32_t n = e->argumentCount;
  ReleaseFor(t, t.result);
  t.result = HValue();
  uint32_t starts = t.startCount, resets = t.resetCount;
  (this->*(e->handler))(&t.stack[t.sp - n]);
  if (t.startCount != starts) return;  // restarted: the stack is the new one, keep it
  if (t.resetCount != resets) {
    // Reset during the call: the reset gave back every count the arguments held.
    t.sp -= n;
    return;
  }
  for (int32_t i = 0; i < n; ++i) ReleaseFor(t, t.stack[--t.sp]);
}

int64_t HSystem::Execute(HThread& t, int64_t budget) {
  return budget > 0 ? Interpret<true>(t, budget) : Interpret<false>(t, 0);
}

template <bool kCounting>
int64_t HSystem::Interpret(HThread& t, int64_t budget) {
  currentThread = static_cast<int32_t>(&t - threads);
  const uint8_t* const code = image.Bytes();
  const uint32_t size = image.size;
  const intptr_t variableCount = gameVariableCount + systemVariableCount;
  HValue* const st = t.stack;
  // Kept pointer-wide in the loop: no sign extension when they index the stack.
  intptr_t sp = t.sp;
  intptr_t fp = t.fp;
  uint32_t pc = t.pc;  // in a handler: just past its opcode byte until the operands are taken
  int64_t executed = 0;

  static void* const kDispatch[256] = {
#define TPX_OPCODE(Number, Name, Layout, Meaning) &&op_##Name,
#include "script/opcodes.def"
#undef TPX_OPCODE
      // 216 bytes that are no instruction
#define X4 &&op_Invalid, &&op_Invalid, &&op_Invalid, &&op_Invalid,
#define X16 X4 X4 X4 X4
      X16 X16 X16 X16 X16 X16 X16 X16 X16 X16 X16 X16 X16 X4 X4
#undef X16
#undef X4
  };
  static_assert(sizeof kDispatch / sizeof kDispatch[0] == 256);

// Messages name the instruction's offset: checks come before pc moves past the operands.
#define BAD() RaiseBadCode(pc - 1)
#define SYNC() (t.sp = static_cast<int32_t>(sp), t.fp = static_cast<int32_t>(fp), t.pc = static_cast<int32_t>(pc))
#define RELOAD() (sp = t.sp, fp = t.fp, pc = static_cast<uint32_t>(t.pc))
#define NEXT()                                                \
  do {                                                        \
    if (kCounting && ++executed > budget) goto out_of_budget; \
    goto* kDispatch[code[pc++]];                              \
  } while (0)
#define NEED(n) \
  if (__builtin_expect(sp < (n), 0)) BAD()
#define ROOM(n) \
  if (__builtin_expect(sp > kStackSlots - (n), 0)) RaiseStackFull()
#define LOCAL(k, slot)       \
  intptr_t slot = fp + (k);  \
  if (__builtin_expect(static_cast<uintptr_t>(slot) >= static_cast<uintptr_t>(sp), 0)) BAD()
#define GLOBAL(index) \
  if (__builtin_expect(static_cast<uintptr_t>(index) >= static_cast<uintptr_t>(variableCount), 0)) BAD()
#define BINARY(Op)           \
  NEED(2);                   \
  --sp;                      \
  Op(t, st[sp - 1], st[sp]); \
  NEXT()
#define COMPARE(Table, Want)                                                          \
  NEED(2);                                                                            \
  --sp;                                                                               \
  st[sp - 1] = (Table(t, st[sp - 1], st[sp]) == (Want)) ? HValue::True() : HValue(); \
  NEXT()
#define INT_PAIR(l, r) ((l).type == HValueType::Int && (r).type == HValueType::Int)

  NEXT();

op_Nop:
  NEXT();

op_Enter: {
  int8_t a = S8(code + pc), l = S8(code + pc + 1);
  if (a < 0 || l < 0) BAD();
  ROOM(1 + l);
  pc += 2;
  HThread::SetHeaderCounts(st[sp], a, l);
  ++sp;
  fp = sp;
  for (int i = 0; i < l; ++i) st[sp++] = HValue();
  NEXT();
}

op_Call: {
  uint32_t target = U32(code + pc);
  if (sp >= kStackSlots) RaiseStackFull();
  if (!IsEnterAt(target)) BAD();
  HThread::SetHeaderCaller(st[sp], static_cast<int32_t>(fp), static_cast<int32_t>(pc + 4));
  pc = target;
  NEXT();
}

op_CallSystem: {
  int16_t number = S16(code + pc);
  if (number < 0 || number >= imports.count) BAD();
  NEED(static_cast<const HSystemExport*>(imports.items[number])->argumentCount);
  pc += 2;
  SYNC();
  CallSystemFunction(t, number);
  RELOAD();
  if (t.yieldNow) goto yield;
  NEXT();
}

op_Return:
  if (IsCounted(t.result)) ReleaseFor(t, t.result);
  t.result = HValue();
  goto do_return;

op_ReturnValue:
  NEED(1);
  if (IsCounted(t.result)) ReleaseFor(t, t.result);
  t.result = st[--sp];
  goto do_return;

do_return: {
  intptr_t h = fp - 1;
  if (h < 0 || h >= sp) BAD();
  // The locals (and, in damaged code, any temporaries left above them) are released.
  while (sp > h + 1) {
    --sp;
    if (IsCounted(st[sp])) ReleaseFor(t, st[sp]);
  }
  const HValue header = st[h];
  intptr_t a = HThread::HeaderArgs(header);
  if (a < 0 || a > h) BAD();
  for (intptr_t i = 1; i <= a; ++i)
    if (IsCounted(st[h - i])) ReleaseFor(t, st[h - i]);
  uint32_t from = pc;
  sp = h - a;
  fp = HThread::HeaderFp(header);
  pc = static_cast<uint32_t>(HThread::HeaderPc(header));
  if (sp == 0) {
    // The outermost function has returned: the thread has finished.
    if (IsCounted(t.result)) ReleaseFor(t, t.result);
    t.result = HValue();
    t.yieldNow = true;
    t.state = 0;
    goto yield;
  }
  if (pc >= size) RaiseBadCode(from - 1);
  NEXT();
}

op_Jump: {
  uint32_t target = U32(code + pc);
  if (__builtin_expect(target >= size, 0)) BAD();
  pc = target;
  NEXT();
}

op_JumpIfFalse: {
  uint32_t target = U32(code + pc);
  NEED(1);
  HValue& v = st[--sp];
  if (v.IsFalse()) {
    if (__builtin_expect(target >= size, 0)) BAD();
    pc = target;
  } else {
    pc += 4;
    if (IsCounted(v)) ReleaseFor(t, v);
  }
  NEXT();
}

op_PushFalse:
  ROOM(1);
  st[sp++] = HValue();
  NEXT();

op_PushTrue:
  ROOM(1);
  st[sp++] = HValue::True();
  NEXT();

op_PushInt:
  ROOM(1);
  st[sp++] = HValue::Int(S32(code + pc));
  pc += 4;
  NEXT();

op_PushShort:
  ROOM(1);
  st[sp++] = HValue::Int(S16(code + pc));
  pc += 2;
  NEXT();

op_PushByte:
  ROOM(1);
  st[sp++] = HValue::Int(S8(code + pc));
  pc += 1;
  NEXT();

op_PushFloat:
  ROOM(1);
  st[sp++] = HValue::Float(F32(code + pc));
  pc += 4;
  NEXT();

op_PushString: {
  uint32_t n = code[pc];
  uint32_t first = pc + 1;
  // The n bytes lie inside the file and end in the string's NUL.
  if (n == 0 || first > size || size - first < n || code[first + n - 1] != 0) BAD();
  ROOM(1);
  st[sp++] = HValue::String(first);
  pc = first + n;
  NEXT();
}

op_PushGlobal: {
  intptr_t index = S16(code + pc);
  GLOBAL(index);
  ROOM(1);
  pc += 2;
  st[sp] = variables[index];
  if (IsCounted(st[sp])) CopyFor(t, st[sp]);
  ++sp;
  NEXT();
}

op_PushLocal: {
  LOCAL(S8(code + pc), slot);
  ROOM(1);
  pc += 1;
  st[sp] = st[slot];
  if (IsCounted(st[sp])) CopyFor(t, st[sp]);
  ++sp;
  NEXT();
}

op_IndexGlobal: {
  intptr_t index = S16(code + pc);
  GLOBAL(index);
  NEED(1);
  pc += 2;
  IndexInto(t, variables[index], st[sp - 1]);
  NEXT();
}

op_IndexLocal: {
  NEED(1);
  LOCAL(S8(code + pc), slot);
  pc += 1;
  IndexInto(t, st[slot], st[sp - 1]);
  NEXT();
}

op_Dup:
  NEED(1);
  ROOM(1);
  st[sp] = st[sp - 1];
  if (IsCounted(st[sp])) CopyFor(t, st[sp]);
  ++sp;
  NEXT();

op_PushResult:
  ROOM(1);
  st[sp++] = t.result;
  t.result = HValue();
  NEXT();

op_StoreGlobal: {
  intptr_t index = S16(code + pc);
  GLOBAL(index);
  NEED(1);
  pc += 2;
  const HValue old = variables[index];
  variables[index] = st[--sp];
  if (IsCounted(old)) ReleaseCopy(t, old);
  NEXT();
}

op_StoreLocal: {
  NEED(1);
  intptr_t slot = fp + S8(code + pc);
  if (static_cast<uintptr_t>(slot) >= static_cast<uintptr_t>(sp - 1)) BAD();
  pc += 1;
  const HValue old = st[slot];
  st[slot] = st[--sp];
  if (IsCounted(old)) ReleaseCopy(t, old);
  NEXT();
}

op_StoreGlobalElement: {
  intptr_t index = S16(code + pc);
  GLOBAL(index);
  NEED(2);
  pc += 2;
  sp -= 2;
  StoreElement(t, variables[index], st[sp], st[sp + 1]);
  NEXT();
}

op_StoreLocalElement: {
  NEED(2);
  intptr_t slot = fp + S8(code + pc);
  if (static_cast<uintptr_t>(slot) >= static_cast<uintptr_t>(sp - 2)) BAD();
  pc += 1;
  sp -= 2;
  StoreElement(t, st[slot], st[sp], st[sp + 1]);
  NEXT();
}

op_Negate:
  NEED(1);
  OpNegate(t, st[sp - 1]);
  NEXT();

// The Int, Int cases inline; results are written whole (a partial write would stall the
// next 8-byte read of the slot).
op_Add: {
  NEED(2);
  --sp;
  HValue& l = st[sp - 1];
  HValue& r = st[sp];
  if (INT_PAIR(l, r)) l = HValue::Int(static_cast<int32_t>(static_cast<uint32_t>(l.i) + static_cast<uint32_t>(r.i)));
  else OpAdd(t, l, r);
  NEXT();
}

op_Sub: {
  NEED(2);
  --sp;
  HValue& l = st[sp - 1];
  HValue& r = st[sp];
  if (INT_PAIR(l, r)) l = HValue::Int(static_cast<int32_t>(static_cast<uint32_t>(l.i) - static_cast<uint32_t>(r.i)));
  else OpSub(t, l, r);
  NEXT();
}

op_Mul:
  BINARY(OpMul);
op_Div:
  BINARY(OpDiv);
op_Mod:
  BINARY(OpMod);
op_BitTest:
  BINARY(OpBitTest);
op_And:
  BINARY(OpAnd);
op_Or:
  BINARY(OpOr);

op_Equal: {
  NEED(2);
  --sp;
  HValue& l = st[sp - 1];
  HValue& r = st[sp];
  if (INT_PAIR(l, r)) l = l.i == r.i ? HValue::True() : HValue();
  else l = CompareEqual(t, l, r) ? HValue::True() : HValue();
  NEXT();
}

op_NotEqual:
  COMPARE(CompareEqual, 0);
op_Greater:
  COMPARE(CompareGreater, 1);
op_GreaterEqual:
  COMPARE(CompareLess, 0);

op_Less: {
  NEED(2);
  --sp;
  HValue& l = st[sp - 1];
  HValue& r = st[sp];
  if (INT_PAIR(l, r)) l = l.i < r.i ? HValue::True() : HValue();
  else l = CompareLess(t, l, r) ? HValue::True() : HValue();
  NEXT();
}

op_LessEqual:
  COMPARE(CompareGreater, 0);

op_Invalid:
  SYNC();
  BAD();

out_of_budget:
  SYNC();
  return executed - 1;

yield:
  SYNC();
  return executed;

#undef BAD
#undef SYNC
#undef RELOAD
#undef NEXT
#undef NEED
#undef ROOM
#undef LOCAL
#undef GLOBAL
#undef BINARY
#undef COMPARE
#undef INT_PAIR
}

HArray* HSystem::ArrayOf(const HValue& v) {
  if (v.type != HValueType::Array || v.u >= 256 || !arrays.live[v.u]) return nullptr;
  return &arrays.arrays[v.u];
}

void HSystem::IndexInto(HThread& t, const HValue& container, HValue& key) {
  if (key.type == HValueType::Int) {
    if (HArray* a = ArrayOf(container)) {
      if (HArrayEntry* e = a->Find(key.i)) {
        key = e->value;
        CopyFor(t, key);
        return;
      }
    }
  }
  ReleaseFor(t, key);
  key = HValue();
}

// A key that is not an Int stores nothing: the popped key and value are both dropped
// (released), and the variable keeps what it held — every reference is let go exactly once.
void HSystem::StoreElement(HThread& t, HValue& container, HValue& key, HValue& value) {
  if (key.type != HValueType::Int) {
    ReleaseFor(t, key);
    ReleaseFor(t, value);
    return;
  }
  HArray* a = ArrayOf(container);
  if (!a) {
    ReleaseFor(t, container);
    container = NewArray();
    a = ArrayOf(container);
  }
  HArrayEntry* e = a->FindOrInsert(key.i);
  // The new value goes in before the old one is let go: releasing the old value may free
  // arrays, and must find the entry already holding its new value.
  HValue old = e->value;
  e->value = value;
  ReleaseFor(t, old);
}
