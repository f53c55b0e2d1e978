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
//
// Speed: pc, sp and fp live in locals (registers) and are written back to the thread only
// around system calls and when the run ends. Each handler ends in its own indirect jump
// through the table (GCC and Clang: computed goto; other compilers: a switch over the same
// labels). Int with Int arithmetic (division and modulo too) and comparisons run inline on the
// values' 8 bytes, comparisons of two strings or texts inline on their characters (the text
// order through ScriptTextOrder), the counts of a copied or dropped text or array inline
// where they neither saturate nor free, and
// sequences the compiler emits all the time run without a dispatch in between: a value left
// on top stored into a local (an assignment of a result, an element, a call's result), a
// comparison followed by JumpIfFalse (a condition), a return and the PushResult after it, and
// a Call and its target's Enter. Longer sequences (a loop's condition, its step and jump back,
// an assignment of two locals, an element update t[j] = t[j] + 1), the operand forms of the
// operators (a local or a constant pushed and taken by the operator at once), an element
// load with its key in a local and two pushes of locals were recognised when the image was
// loaded: opcodes are fetched from a copy of the code in which such a sequence
// starts with an internal opcode (fusion.h), operands always from the image. A fused
// sequence does exactly what its instructions do one after the other (the same checks,
// counts and fault offsets), down to the bytes left in the stack slots above the top; with a
// budget, each instruction in it is counted, and a sequence the budget would cut runs
// instruction by instruction.
#include <cstring>

#include "res/exception.h"
#include "res/messages.h"
#include "script/fusion.h"
#include "script/opcodes.h"
#include "script/script_messages.h"
#include "script/stop_request.h"
#include "script/system.h"
#include "script/text_order.h"

#if defined(__GNUC__) && !defined(TPX_SWITCH_DISPATCH)
#define TPX_COMPUTED_GOTO 1
#else
#define TPX_COMPUTED_GOTO 0
#endif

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

// The fast paths move values as their 8 bytes in one integer (the type in the low byte, the
// payload in the high half), so that they stay in registers.
inline uint64_t Bits(const HValue& v) { uint64_t b; std::memcpy(&b, static_cast<const void*>(&v), 8); return b; }
inline void SetBits(HValue& v, uint64_t b) { std::memcpy(static_cast<void*>(&v), &b, 8); }
inline bool IsCountedBits(uint64_t b) {
  return __builtin_expect(static_cast<uint8_t>(b) >= static_cast<uint8_t>(HValueType::Text), 0);
}
inline constexpr uint64_t kFalseBits = static_cast<uint8_t>(HValueType::False);
inline constexpr uint64_t kTrueBits = static_cast<uint8_t>(HValueType::True);
// An Int as the machine makes it: the type byte, zero aux bytes (low half 2), the payload.
// Every Int the operators and pushes produce is one; others take the operators' own path.
inline constexpr uint64_t kPlainIntLow = static_cast<uint8_t>(HValueType::Int);
inline bool IsPlainInt(uint64_t b) { return static_cast<uint32_t>(b) == kPlainIntLow; }
inline uint32_t Payload(uint64_t b) { return static_cast<uint32_t>(b >> 32); }
inline uint64_t IntBits(uint32_t x) { return static_cast<uint64_t>(x) << 32 | kPlainIntLow; }
// On two plain Ints the payloads sit in the high halves over equal low halves, so 64-bit
// addition and subtraction wrap them at 32 bits, and 64-bit signed order is theirs.
inline uint64_t PlainAdd(uint64_t l, uint64_t r) { return l + r - kPlainIntLow; }
inline uint64_t PlainSub(uint64_t l, uint64_t r) { return l - r + kPlainIntLow; }
inline uint64_t PlainMul(uint64_t l, uint64_t r) { return IntBits(Payload(l) * Payload(r)); }
// Division and modulo as the operators give them on two Ints: by zero 0, -2147483648 / -1
// the wrapped quotient (and mod 0), otherwise truncated, the remainder with the left's sign.
inline bool IsZeroOrMinusOne(int32_t b) { return __builtin_expect(static_cast<uint32_t>(b) + 1u <= 1u, 0); }
// A positive power of two divides by a shift (x / 2, x % 2 are everywhere): the quotient
// truncated toward zero is (a + (a < 0 ? b - 1 : 0)) >> k, the remainder a - quotient × b.
inline bool IsPowerOfTwo(int32_t b) { return b > 0 && (b & (b - 1)) == 0; }
inline int32_t ShiftQuotient(int32_t a, int32_t b) {
  const int k = __builtin_ctz(static_cast<uint32_t>(b));
  return (a + ((a >> 31) & (b - 1))) >> k;
}
inline uint64_t PlainDiv(uint64_t l, uint64_t r) {
  const int32_t a = static_cast<int32_t>(Payload(l)), b = static_cast<int32_t>(Payload(r));
  if (IsZeroOrMinusOne(b)) return IntBits(b == 0 ? 0u : 0u - static_cast<uint32_t>(a));
  if (IsPowerOfTwo(b)) return IntBits(static_cast<uint32_t>(ShiftQuotient(a, b)));
  return IntBits(static_cast<uint32_t>(a / b));
}
inline uint64_t PlainMod(uint64_t l, uint64_t r) {
  const int32_t a = static_cast<int32_t>(Payload(l)), b = static_cast<int32_t>(Payload(r));
  if (IsZeroOrMinusOne(b)) return IntBits(0);
  if (IsPowerOfTwo(b)) return IntBits(static_cast<uint32_t>(a) - (static_cast<uint32_t>(ShiftQuotient(a, b)) << __builtin_ctz(static_cast<uint32_t>(b))));
  return IntBits(static_cast<uint32_t>(a % b));
}

// Copies (counts) a value just pushed, and releases a value taken out of its place (a
// variable or a slot overwritten). Out of line and by value: the handlers keep the value in a
// register, never in memory.
[[gnu::noinline]] void CopyPushed(HSystem& s, HThread& t, uint64_t pushed) {
  HValue v;
  SetBits(v, pushed);
  s.CopyFor(t, v);
}
[[gnu::noinline]] void ReleaseDropped(HSystem& s, HThread& t, uint64_t old) {
  HValue v;
  SetBits(v, old);
  s.ReleaseFor(t, v);
}

// A copy's and a drop's counts inline in the common case: a live text or array whose pool and
// thread counts stay strictly inside their ranges, so that neither saturates nor frees (the
// counting functions would change the same two counts by one); anything else out of line.
template <class Pool>
inline bool CountsMayRise(Pool& pool, int16_t mine, uint32_t slot) {
  return pool.live[slot] && pool.refCount[slot] < Pool::kCountCeiling - 1 && mine < 32767;
}
template <class Pool>
inline bool CountsMayFall(Pool& pool, int16_t mine, uint32_t slot) {
  return pool.live[slot] && pool.refCount[slot] > 1 && pool.refCount[slot] < Pool::kCountCeiling && mine > -32768;
}
inline void CopyValue(HSystem& s, HThread& t, uint64_t v) {
  const uint32_t slot = Payload(v);
  if (static_cast<uint8_t>(v) == static_cast<uint8_t>(HValueType::Text)) {
    if (__builtin_expect(slot < 128 && CountsMayRise(s.texts, t.textRefs[slot], slot), 1)) {
      ++s.texts.refCount[slot];
      ++t.textRefs[slot];
      return;
    }
  } else if (static_cast<uint8_t>(v) == static_cast<uint8_t>(HValueType::Array)) {
    if (__builtin_expect(slot < 256 && CountsMayRise(s.arrays, t.arrayRefs[slot], slot), 1)) {
      ++s.arrays.refCount[slot];
      ++t.arrayRefs[slot];
      return;
    }
  }
  CopyPushed(s, t, v);
}
inline void DropValue(HSystem& s, HThread& t, uint64_t v) {
  const uint32_t slot = Payload(v);
  if (static_cast<uint8_t>(v) == static_cast<uint8_t>(HValueType::Text)) {
    if (__builtin_expect(slot < 128 && CountsMayFall(s.texts, t.textRefs[slot], slot), 1)) {
      --s.texts.refCount[slot];
      --t.textRefs[slot];
      return;
    }
  } else if (static_cast<uint8_t>(v) == static_cast<uint8_t>(HValueType::Array)) {
    if (__builtin_expect(slot < 256 && CountsMayFall(s.arrays, t.arrayRefs[slot], slot), 1)) {
      --s.arrays.refCount[slot];
      --t.arrayRefs[slot];
      return;
    }
  }
  ReleaseDropped(s, t, v);
}
// Releases a counted operand where it lies, as ReleaseFor does: its type byte becomes False
// (the payload stays), then the counts.
inline void ReleaseOperand(HSystem& s, HThread& t, HValue& v) {
  const uint64_t b = Bits(v);
  if (!IsCountedBits(b)) return;
  v.type = HValueType::False;
  DropValue(s, t, b);
}

// The characters of a String or Text operand as the comparison tables read them (AsString's:
// a string constant's replacement when the run has one, "" where it gives none), with their
// length: a text's as its pool keeps it, a constant's measured once per image, a
// replacement's measured here (replacements are rare).
inline bool IsStringLikeBits(uint64_t b) {
  return static_cast<uint8_t>(b) == static_cast<uint8_t>(HValueType::String) ||
         static_cast<uint8_t>(b) == static_cast<uint8_t>(HValueType::Text);
}
struct HChars {
  const char* text;
  size_t length;
};
inline HChars OperandChars(HSystem& s, uint64_t b) {
  const uint32_t u = Payload(b);
  if (static_cast<uint8_t>(b) == static_cast<uint8_t>(HValueType::String)) {
    if (const char* replaced = s.stringOverrides.Find(u)) return {replaced, std::strlen(replaced)};
    if (u >= s.image.size) return {"", 0};
    const char* c = reinterpret_cast<const char*>(s.image.Bytes() + u);
    return {c, s.texts.constantLengths.Of(c, u, s.image.size)};
  }
  if (u >= 128) return {"", 0};
  return {s.texts.texts[u].Text(), s.texts.lengths[u]};
}

// The characters of a String or Text for a comparison of two locals, when copying it (the
// push) and then releasing it (the comparison consuming it) leaves every count as it was: a
// text's pool count at least 1 and at least two below the sticky ceiling, its thread count two
// inside its range (the same text may be both operands). Null characters otherwise, and for
// every other value. Strings are not counted; nor is a text whose slot is not live (copying
// and releasing it change nothing), so the counts alone decide. One look at the type gives
// both the test and the characters.
inline HChars SteadyChars(HSystem& s, const HThread& t, uint64_t v) {
  const uint32_t slot = Payload(v);
  if (static_cast<uint8_t>(v) == static_cast<uint8_t>(HValueType::Text)) {
    if (slot >= 128) return {nullptr, 0};
    // 1 <= pool <= ceiling - 3 and -32766 <= mine <= 32765, each as one unsigned test.
    const bool poolSteady = static_cast<uint16_t>(s.texts.refCount[slot] - 1) <= HTextPool::kCountCeiling - 4;
    const bool mineSteady = static_cast<uint16_t>(t.textRefs[slot] + 32766) <= 65531;
    if (!(poolSteady & mineSteady)) return {nullptr, 0};
    return {s.texts.texts[slot].Text(), s.texts.lengths[slot]};
  }
  if (static_cast<uint8_t>(v) == static_cast<uint8_t>(HValueType::String)) return OperandChars(s, v);
  return {nullptr, 0};
}

// True when a slot in [from, to) holds a counted value: the release loops below run only then,
// so that the common frame (numbers only) is dropped without a call.
inline bool AnyCounted(const HValue* from, const HValue* to) {
  bool any = false;
  for (const HValue* v = from; v < to; ++v) any |= static_cast<uint8_t>(v->type) >= static_cast<uint8_t>(HValueType::Text);
  return __builtin_expect(any, 0);
}

// Releases the slots [from, to), the highest first.
[[gnu::noinline]] void ReleaseSlots(HSystem& s, HThread& t, HValue* from, HValue* to) {
  while (to > from) s.ReleaseFor(t, *--to);
}

// The array a container designates when the key is an Int (the element fast paths); null
// otherwise, or when the slot is not in use.
inline HArray* FastArrayOf(HArrayPool& pool, const HValue& container, const HValue& key) {
  if (key.type != HValueType::Int || container.type != HValueType::Array || container.u >= 256 || !pool.live[container.u])
    return nullptr;
  return &pool.arrays[container.u];
}

// The array a value designates, or null (not an Array, or a slot not in use).
inline HArray* ArrayIn(HArrayPool& pool, const HValue& v) {
  if (v.type != HValueType::Array || v.u >= 256 || !pool.live[v.u]) return nullptr;
  return &pool.arrays[v.u];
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
  systemCallAt = t.pc - 3;  // the opcode and its 16-bit operand lie before pc
  (this->*(e->handler))(&t.stack[t.sp - n]);
  systemCallAt = -1;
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
  // Operands and data are read from the image; opcodes are fetched from the interpreter's
  // copy, where recognised sequences start with an internal opcode (fusion.h).
  const uint8_t* const code = image.Bytes();
  const uint8_t* const ops = image.Ops();
  // Pointer-wide in the loop: no zero or sign extension when they index the code or stack.
  const uintptr_t size = image.size;
  const uintptr_t variableCount = static_cast<uint32_t>(gameVariableCount + systemVariableCount);
  HValue* const st = t.stack;
  intptr_t sp = t.sp;
  intptr_t fp = t.fp;
  // In a handler: just past its opcode byte; the handler's checks report pc - 1.
  uintptr_t pc = static_cast<uint32_t>(t.pc);
  int64_t executed = 0;

#if TPX_COMPUTED_GOTO
  static void* const kDispatch[] = {
#define TPX_OPCODE(Number, Name, Layout, Meaning) &&op_##Name,
#include "script/opcodes.def"
#undef TPX_OPCODE
#define TPX_FUSED(Name, Instructions) &&op_##Name,
#include "script/fused_opcodes.def"
#undef TPX_FUSED
      // 77 bytes that are no instruction
#define X1 &&op_Invalid,
#define X4 X1 X1 X1 X1
#define X16 X4 X4 X4 X4
      X16 X16 X16 X16 X4 X4 X4 X1
#undef X16
#undef X4
#undef X1
  };
  static_assert(sizeof kDispatch / sizeof kDispatch[0] == 256);
  // The table's address held in a register (the empty asm hides where it comes from, so the
  // compiler does not recompute it in every handler).
  void* const* dispatch = kDispatch;
  __asm__("" : "+r"(dispatch));
// Skips n operand bytes and jumps to the next instruction's handler.
#define DISPATCH_AT(n)                    \
  do {                                    \
    const uint8_t op_ = ops[pc + (n)];    \
    pc += (n) + 1;                        \
    goto* dispatch[op_];                  \
  } while (0)
#else
#define DISPATCH_AT(n) \
  do {                 \
    pc += (n);         \
    goto dispatch;     \
  } while (0)
#endif

#define BAD() RaiseBadCode(static_cast<uint32_t>(pc - 1))
#define SYNC() (t.sp = static_cast<int32_t>(sp), t.fp = static_cast<int32_t>(fp), t.pc = static_cast<int32_t>(pc))
#define RELOAD() (sp = t.sp, fp = t.fp, pc = static_cast<uint32_t>(t.pc))
#define LIKELY(c) __builtin_expect(static_cast<bool>(c), 1)
#define UNLIKELY(c) __builtin_expect(static_cast<bool>(c), 0)
// Counting mode: the instruction about to run is counted first, and stops the run when the
// budget is spent (pc then designates it).
#define COUNT_OR_STOP() \
  if (kCounting && ++executed > budget) goto out_of_budget
// The next instruction, after n operand bytes (skipped before a budget stop too).
#define NEXT_AT(n)                                \
  do {                                            \
    if (kCounting && ++executed > budget) {       \
      pc += (n);                                  \
      goto out_of_budget;                         \
    }                                             \
    DISPATCH_AT(n);                               \
  } while (0)
#define NEXT() NEXT_AT(0)
// A fused pair: true when the next instruction is `Name` and may run now (in counting mode,
// when the budget allows it, which counts it).
#define MAY_RUN_NEXT() (!kCounting || (executed < budget && ++executed > 0))
#define FOLLOWED_BY(Name) (code[pc] == kOp##Name && MAY_RUN_NEXT())
// A taken jump to `target` (already checked): a backward one is where a thread can loop
// without end, so a stop request is looked at there (one load of the flag), and ends the
// thread's turn at the target.
#define JUMP_TO(target_)                                                    \
  do {                                                                      \
    const uintptr_t to_ = (target_);                                        \
    if (UNLIKELY(to_ < pc) && UNLIKELY(StopRequested())) {                  \
      pc = to_;                                                             \
      goto stop_requested;                                                  \
    }                                                                       \
    pc = to_;                                                               \
  } while (0)
#define NEED(n) \
  if (UNLIKELY(sp < (n))) BAD()
#define ROOM(n) \
  if (UNLIKELY(sp > kStackSlots - (n))) RaiseStackFull()
#define LOCAL(k, slot)       \
  intptr_t slot = fp + (k);  \
  if (UNLIKELY(static_cast<uintptr_t>(slot) >= static_cast<uintptr_t>(sp))) BAD()
#define GLOBAL(index) \
  if (UNLIKELY(static_cast<uintptr_t>(index) >= variableCount)) BAD()
// StoreLocal, with pc at its operand and sp >= 1: pops the top (`bits`, already in a
// register) into slot fp + k, then releases what the slot held.
#define STORE_LOCAL(bits)                                                                 \
  do {                                                                                    \
    intptr_t slot = fp + S8(code + pc);                                                   \
    if (UNLIKELY(static_cast<uintptr_t>(slot) >= static_cast<uintptr_t>(sp - 1))) BAD(); \
    const uint64_t old = Bits(st[slot]);                                                  \
    SetBits(st[slot], (bits));                                                            \
    --sp;                                                                                 \
    if (IsCountedBits(old)) DropValue(*this, t, old);                                \
    NEXT_AT(1);                                                                           \
  } while (0)
// The result of an arithmetic instruction, left in the left operand's slot (or any value
// left on top: a call's result, an element loaded); a StoreLocal right after it (an
// assignment) takes it from there.
#define ARITHMETIC_RESULT(bits)      \
  do {                               \
    const uint64_t result_ = (bits); \
    SetBits(st[sp - 1], result_);    \
    if (FOLLOWED_BY(StoreLocal)) {   \
      ++pc;                          \
      STORE_LOCAL(result_);          \
    }                                \
    NEXT();                          \
  } while (0)
// The truth value of a comparison, left in the left operand's slot; a JumpIfFalse right
// after it (a condition) pops it and branches.
#define COMPARISON_RESULT(truth)                            \
  do {                                                      \
    const bool truth_ = (truth);                            \
    SetBits(st[sp - 1], truth_ ? kTrueBits : kFalseBits);   \
    if (FOLLOWED_BY(JumpIfFalse)) {                         \
      ++pc;                                                 \
      --sp;                                                 \
      if (truth_) NEXT_AT(4);                               \
      const uintptr_t target = U32(code + pc);              \
      if (UNLIKELY(target >= size)) BAD();                  \
      JUMP_TO(target);                                      \
    }                                                       \
    NEXT();                                                 \
  } while (0)
// An Int constant pushed, its operand n bytes long. (A constant taken by the operator right
// after it, x + 1, i % 7, k == 3, is one of the operand forms: see the fused sequences.)
#define SIGNED(b) static_cast<int64_t>(b)
#define CONSTANT_PUSHED(bits, n) \
  do {                           \
    SetBits(st[sp], (bits));     \
    ++sp;                        \
    NEXT_AT(n);                  \
  } while (0)
// Add, Sub, Mul: two plain Ints inline, every other pair through the operator.
#define ARITHMETIC(Op, Plain)                                    \
  {                                                              \
    NEED(2);                                                     \
    const uint64_t l_ = Bits(st[sp - 2]), r_ = Bits(st[sp - 1]); \
    if (LIKELY(IsPlainInt(l_) && IsPlainInt(r_))) {              \
      --sp;                                                      \
      ARITHMETIC_RESULT(Plain(l_, r_));                          \
    }                                                            \
    --sp;                                                        \
    Op(t, st[sp - 1], st[sp]);                                   \
    NEXT();                                                      \
  }
#define BINARY(Op)           \
  NEED(2);                   \
  --sp;                      \
  Op(t, st[sp - 1], st[sp]); \
  NEXT()
// The comparisons: two plain Ints inline (`test` on their 8 bytes as signed 64-bit
// integers), two strings or texts inline too (`TextTest` on their characters, computed before
// the operands are released, left first, as the table's cells do), every other pair through
// its table.
#define TEXT_EQUAL(a, b) ScriptTextsEqual(a.text, a.length, b.text, b.length)
#define TEXT_NOT_EQUAL(a, b) !ScriptTextsEqual(a.text, a.length, b.text, b.length)
#define TEXT_ORDER(a, b) ScriptTextOrder(a.text, a.length, b.text, b.length)
#define TEXT_GREATER(a, b) (TEXT_ORDER(a, b) > 0)
#define TEXT_GREATER_EQUAL(a, b) (TEXT_ORDER(a, b) >= 0)
#define TEXT_LESS(a, b) (TEXT_ORDER(a, b) < 0)
#define TEXT_LESS_EQUAL(a, b) (TEXT_ORDER(a, b) <= 0)
#define TEXT_Equal TEXT_EQUAL
#define TEXT_NotEqual TEXT_NOT_EQUAL
#define TEXT_Greater TEXT_GREATER
#define TEXT_GreaterEqual TEXT_GREATER_EQUAL
#define TEXT_Less TEXT_LESS
#define TEXT_LessEqual TEXT_LESS_EQUAL
#define COMPARE(test, Table, Want, TextTest)                                                     \
  {                                                                                    \
    NEED(2);                                                                           \
    const uint64_t l_ = Bits(st[sp - 2]), r_ = Bits(st[sp - 1]);                       \
    if (LIKELY(IsPlainInt(l_) && IsPlainInt(r_))) {                                    \
      --sp;                                                                            \
      COMPARISON_RESULT(static_cast<int64_t>(l_) test static_cast<int64_t>(r_));       \
    }                                                                                  \
    --sp;                                                                              \
    if (IsStringLikeBits(l_) && IsStringLikeBits(r_)) {                                \
      const HChars lc_ = OperandChars(*this, l_), rc_ = OperandChars(*this, r_);         \
      const bool texts_ = TextTest(lc_, rc_);                                          \
      ReleaseOperand(*this, t, st[sp - 1]);                                            \
      ReleaseOperand(*this, t, st[sp]);                                                \
      COMPARISON_RESULT(texts_);                                                       \
    }                                                                                  \
    COMPARISON_RESULT(Table(t, st[sp - 1], st[sp]) == (Want));                         \
  }

  NEXT();

#if !TPX_COMPUTED_GOTO
dispatch:
  switch (ops[pc++]) {
#define TPX_OPCODE(Number, Name, Layout, Meaning) \
  case Number:                                    \
    goto op_##Name;
#include "script/opcodes.def"
#undef TPX_OPCODE
#define TPX_FUSED(Name, Instructions) \
  case kFused##Name:                  \
    goto op_##Name;
#include "script/fused_opcodes.def"
#undef TPX_FUSED
    default:
      goto op_Invalid;
  }
#endif

op_Nop:
  NEXT();

op_Enter: {
  int8_t a = S8(code + pc), l = S8(code + pc + 1);
  if (UNLIKELY(a < 0 || l < 0)) BAD();
  ROOM(1 + l);
  HThread::SetHeaderCounts(st[sp], a, l);
  ++sp;
  fp = sp;
  for (int i = 0; i < l; ++i) st[sp++] = HValue();
  // Every function entered (a call, a thread started or restarting itself) looks at the stop
  // request too: recursion and restarts loop without a backward jump.
  if (UNLIKELY(StopRequested())) {
    pc += 2;
    goto stop_requested;
  }
  NEXT_AT(2);
}

op_Call: {
  uintptr_t target = U32(code + pc);
  if (UNLIKELY(sp >= kStackSlots)) RaiseStackFull();
  // The Enter and its two operands lie inside the file.
  if (UNLIKELY(target >= size || size - target < 3 || code[target] != kOpEnter)) BAD();
  HThread::SetHeaderCaller(st[sp], static_cast<int32_t>(fp), static_cast<int32_t>(pc + 4));
  // The target holds an Enter: run it without a dispatch.
  pc = target;
  COUNT_OR_STOP();
  ++pc;
  goto op_Enter;
}

op_CallSystem: {
  int16_t number = S16(code + pc);
  if (UNLIKELY(number < 0 || number >= imports.count)) BAD();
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
  if (UNLIKELY(static_cast<uintptr_t>(h) >= static_cast<uintptr_t>(sp))) BAD();
  // The locals (and, in damaged code, any temporaries left above them) are released, then
  // the arguments.
  if (AnyCounted(st + h + 1, st + sp)) ReleaseSlots(*this, t, st + h + 1, st + sp);
  const HValue header = st[h];
  intptr_t a = HThread::HeaderArgs(header);
  if (UNLIKELY(static_cast<uintptr_t>(a) > static_cast<uintptr_t>(h))) BAD();
  if (AnyCounted(st + h - a, st + h)) ReleaseSlots(*this, t, st + h - a, st + h);
  uintptr_t from = pc;
  sp = h - a;
  fp = HThread::HeaderFp(header);
  pc = static_cast<uint32_t>(HThread::HeaderPc(header));
  if (UNLIKELY(sp == 0)) {
    // The outermost function has returned: the thread has finished.
    if (IsCounted(t.result)) ReleaseFor(t, t.result);
    t.result = HValue();
    t.yieldNow = true;
    t.state = 0;
    goto yield;
  }
  if (UNLIKELY(pc >= size)) RaiseBadCode(static_cast<uint32_t>(from - 1));
  // A call used as a value (x = f(), f() + 1) is followed by the PushResult that takes it:
  // that runs here, without a dispatch.
  if (FOLLOWED_BY(PushResult)) {
    ++pc;
    goto op_PushResult;
  }
  NEXT();
}

op_Jump: {
  uintptr_t target = U32(code + pc);
  if (UNLIKELY(target >= size)) BAD();
  JUMP_TO(target);
  NEXT();
}

op_JumpIfFalse: {
  uintptr_t target = U32(code + pc);
  NEED(1);
  HValue& v = st[--sp];
  if (v.IsFalse()) {
    if (UNLIKELY(target >= size)) BAD();
    JUMP_TO(target);
    NEXT();
  }
  if (IsCounted(v)) ReleaseFor(t, v);
  NEXT_AT(4);
}

op_PushFalse:
  ROOM(1);
  SetBits(st[sp++], kFalseBits);
  NEXT();

op_PushTrue:
  ROOM(1);
  SetBits(st[sp++], kTrueBits);
  NEXT();

op_PushInt:
  ROOM(1);
  CONSTANT_PUSHED(IntBits(static_cast<uint32_t>(S32(code + pc))), 4);

op_PushShort:
  ROOM(1);
  CONSTANT_PUSHED(IntBits(static_cast<uint32_t>(S16(code + pc))), 2);

op_PushByte:
  ROOM(1);
  CONSTANT_PUSHED(IntBits(static_cast<uint32_t>(S8(code + pc))), 1);

op_PushFloat:
  ROOM(1);
  st[sp++] = HValue::Float(F32(code + pc));
  NEXT_AT(4);

op_PushString: {
  uintptr_t n = code[pc];
  uintptr_t first = pc + 1;
  // The n bytes lie inside the file and end in the string's NUL.
  if (n == 0 || first > size || size - first < n || code[first + n - 1] != 0) BAD();
  ROOM(1);
  st[sp++] = HValue::String(static_cast<uint32_t>(first));
  pc = first + n;
  NEXT();
}

op_PushGlobal: {
  intptr_t index = S16(code + pc);
  GLOBAL(index);
  ROOM(1);
  const uint64_t v = Bits(variables[index]);
  SetBits(st[sp], v);
  ++sp;
  if (IsCountedBits(v)) CopyValue(*this, t, v);
  NEXT_AT(2);
}

op_PushLocal: {
  LOCAL(S8(code + pc), slot);
  ROOM(1);
  const uint64_t v = Bits(st[slot]);
  SetBits(st[sp], v);
  ++sp;
  if (IsCountedBits(v)) CopyValue(*this, t, v);
  NEXT_AT(1);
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
  // An Int key found at its place in an array's run of keys: the key (an Int, not counted) is
  // replaced by a copy of the value here; everything else through IndexInto.
  // An element loaded is most often assigned (x = t[k]): the StoreLocal after it runs here.
  if (HArray* a = FastArrayOf(arrays, st[slot], st[sp - 1])) {
    if (HArrayEntry* e = a->FindInRun(st[sp - 1].i)) {
      const uint64_t v = Bits(e->value);
      SetBits(st[sp - 1], v);
      if (IsCountedBits(v)) CopyValue(*this, t, v);
      ARITHMETIC_RESULT(v);
    }
  }
  IndexInto(t, st[slot], st[sp - 1]);
  NEXT();
}

op_Dup: {
  NEED(1);
  ROOM(1);
  const uint64_t v = Bits(st[sp - 1]);
  SetBits(st[sp], v);
  ++sp;
  if (IsCountedBits(v)) CopyValue(*this, t, v);
  NEXT();
}

// A call's result is most often assigned (x = f()): the StoreLocal after it runs here.
op_PushResult: {
  ROOM(1);
  const uint64_t v = Bits(t.result);
  SetBits(st[sp], v);
  ++sp;
  t.result = HValue();
  ARITHMETIC_RESULT(v);
}

op_StoreGlobal: {
  intptr_t index = S16(code + pc);
  GLOBAL(index);
  NEED(1);
  const uint64_t old = Bits(variables[index]);
  variables[index] = st[--sp];
  if (IsCountedBits(old)) DropValue(*this, t, old);
  NEXT_AT(2);
}

op_StoreLocal:
  NEED(1);
  STORE_LOCAL(Bits(st[sp - 1]));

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
  if (UNLIKELY(static_cast<uintptr_t>(slot) >= static_cast<uintptr_t>(sp - 2))) BAD();
  pc += 1;
  sp -= 2;
  // An Int key found at its place in the array's run of keys, or a new key above all others
  // with room for it, the old value not counted: the value moves in here; everything else
  // through StoreElement.
  if (HArray* a = FastArrayOf(arrays, st[slot], st[sp])) {
    HArrayEntry* e = a->FindInRun(st[sp].i);
    if (!e) e = a->AppendInPlace(st[sp].i);  // a new key above all others
    if (e && !IsCounted(e->value)) {
      e->value = st[sp + 1];
      NEXT();
    }
  }
  StoreElement(t, st[slot], st[sp], st[sp + 1]);
  NEXT();
}

op_Negate:
  NEED(1);
  OpNegate(t, st[sp - 1]);
  NEXT();

op_Add: {
  NEED(2);
  const uint64_t l_ = Bits(st[sp - 2]), r_ = Bits(st[sp - 1]);
  if (LIKELY(IsPlainInt(l_) && IsPlainInt(r_))) {
    --sp;
    ARITHMETIC_RESULT(PlainAdd(l_, r_));
  }
  --sp;
  OpAdd(t, st[sp - 1], st[sp]);
  // A concatenation is most often assigned (s = a + b): the new text goes straight into the
  // local, without a dispatch in between.
  ARITHMETIC_RESULT(Bits(st[sp - 1]));
}
op_Sub:
  ARITHMETIC(OpSub, PlainSub)
op_Mul:
  ARITHMETIC(OpMul, PlainMul)
op_Div:
  ARITHMETIC(OpDiv, PlainDiv)
op_Mod:
  ARITHMETIC(OpMod, PlainMod)
op_BitTest:
  BINARY(OpBitTest);
op_And:
  BINARY(OpAnd);
op_Or:
  BINARY(OpOr);

op_Equal:
  COMPARE(==, CompareEqual, 1, TEXT_EQUAL)
op_NotEqual:
  COMPARE(!=, CompareEqual, 0, TEXT_NOT_EQUAL)
op_Greater:
  COMPARE(>, CompareGreater, 1, TEXT_GREATER)
op_GreaterEqual:
  COMPARE(>=, CompareLess, 0, TEXT_GREATER_EQUAL)
op_Less:
  COMPARE(<, CompareLess, 1, TEXT_LESS)
op_LessEqual:
  COMPARE(<=, CompareGreater, 0, TEXT_LESS_EQUAL)

// --- The fused sequences (fused_opcodes.def) ---
// Each checks up front everything its instructions would check or branch on (slots, room,
// plain Int operands, the arrays and their entries), then does all they do: the same values
// in the same slots, those left above the top included, and the same counts. When the budget
// ends inside the sequence or any check fails, the first instruction's own handler runs
// instead, and the sequence goes on instruction by instruction, faults and all. (A failed
// check has changed nothing but an array's lastMid, which the instructions then set again
// exactly as before.) Jump targets were checked when the sequence was recognised.
#define FUSED_BEGIN(n)                    \
  const uint8_t* const q = code + pc - 1; \
  if (kCounting && budget - executed < (n) - 1) goto original
#define FUSED_RUN(n) \
  if (kCounting) executed += (n) - 1
#define CONST_Byte(p) IntBits(static_cast<uint32_t>(S8(p)))
#define CONST_Short(p) IntBits(static_cast<uint32_t>(S16(p)))
#define CONST_Int(p) IntBits(static_cast<uint32_t>(S32(p)))
#define SIZE_Byte 1
#define SIZE_Short 2
#define SIZE_Int 4
#define OUTSIDE(slot) (static_cast<uintptr_t>(slot) >= static_cast<uintptr_t>(sp))
#define TEST_Equal ==
#define TEST_NotEqual !=
#define TEST_Greater >
#define TEST_GreaterEqual >=
#define TEST_Less <
#define TEST_LessEqual <=
// The local a (slot fp + k, k at q[at]) as a plain Int in `bits`, or the original handler.
#define PLAIN_LOCAL(at, bits)                                          \
  const intptr_t bits##Slot = fp + S8(q + (at));                       \
  if (UNLIKELY(OUTSIDE(bits##Slot))) goto original;                   \
  const uint64_t bits = Bits(st[bits##Slot]);                          \
  if (UNLIKELY(!IsPlainInt(bits))) goto original
// The StoreLocal that ends an assignment (its operand at q[at]): the checked slot.
#define STORE_SLOT(at, slot)              \
  const intptr_t slot = fp + S8(q + (at)); \
  if (UNLIKELY(OUTSIDE(slot))) goto original
// PushLocal a, IndexLocal t (a at q[1], t at q[3]): the entry of the array in t with the
// integer key in a, at its place in the run of keys; else the instructions run one by one.
#define KEYED_ELEMENT(e)                                                        \
  if (UNLIKELY(sp > kStackSlots - 1)) goto original;                            \
  PLAIN_LOCAL(1, key);                                                          \
  STORE_SLOT(3, source);                                                        \
  HArray* const in = ArrayIn(arrays, st[source]);                               \
  if (UNLIKELY(!in)) goto original;                                             \
  const HArrayEntry* const e = in->FindInRun(static_cast<int32_t>(Payload(key))); \
  if (UNLIKELY(!e)) goto original
// Stores `value` into slot `slot` and releases what it held.
#define ASSIGN(slot, value)                                \
  do {                                                     \
    const uint64_t old_ = Bits(st[slot]);                  \
    SetBits(st[slot], (value));                            \
    if (IsCountedBits(old_)) DropValue(*this, t, old_); \
  } while (0)
// x = a op k, and the same followed by its Jump: PushLocal a, PushW k, op, StoreLocal x [, Jump].
#define LOCAL_CONST_STORE(W, Plain, jump)                            \
  {                                                                  \
    constexpr uintptr_t kLength_ = 6 + SIZE_##W;                     \
    FUSED_BEGIN((jump) ? 5 : 4);                                     \
    if (UNLIKELY(sp > kStackSlots - 2)) goto original;               \
    PLAIN_LOCAL(1, left);                                            \
    STORE_SLOT(kLength_ - 1, to);                                    \
    FUSED_RUN((jump) ? 5 : 4);                                       \
    const uint64_t right = CONST_##W(q + 3);                         \
    const uint64_t value = Plain(left, right);                       \
    SetBits(st[sp], value);                                          \
    SetBits(st[sp + 1], right);                                      \
    ASSIGN(to, value);                                               \
    if (!(jump)) NEXT_AT(kLength_ - 1);                              \
    pc += kLength_;                                                  \
    JUMP_TO(U32(code + pc));                                         \
    NEXT();                                                          \
  }
// x = a op b, and the same followed by its Jump: PushLocal a, PushLocal b, op, StoreLocal x [, Jump].
#define LOCAL_LOCAL_STORE(Plain, jump)                 \
  {                                                    \
    FUSED_BEGIN((jump) ? 5 : 4);                       \
    if (UNLIKELY(sp > kStackSlots - 2)) goto original; \
    PLAIN_LOCAL(1, left);                              \
    PLAIN_LOCAL(3, right);                             \
    STORE_SLOT(6, to);                                 \
    FUSED_RUN((jump) ? 5 : 4);                         \
    const uint64_t value = Plain(left, right);         \
    SetBits(st[sp], value);                            \
    SetBits(st[sp + 1], right);                        \
    ASSIGN(to, value);                                 \
    if (!(jump)) NEXT_AT(6);                           \
    pc += 7;                                           \
    JUMP_TO(U32(code + pc));                           \
    NEXT();                                            \
  }
// The condition's end: the truth left in the slot the JumpIfFalse popped, the right operand
// above it, then the branch (pc at the JumpIfFalse's operand).
#define BRANCH_ON(truth, right)                          \
  do {                                                   \
    SetBits(st[sp], (truth) ? kTrueBits : kFalseBits);   \
    SetBits(st[sp + 1], (right));                        \
    if (truth) NEXT_AT(4);                               \
    JUMP_TO(U32(code + pc));                             \
    NEXT();                                              \
  } while (0)
// if (a cmp k): PushLocal a, PushW k, comparison, JumpIfFalse.
#define LOCAL_CONST_BRANCH(W, Cmp)                                          \
  {                                                                         \
    FUSED_BEGIN(4);                                                         \
    if (UNLIKELY(sp > kStackSlots - 2)) goto original;                      \
    PLAIN_LOCAL(1, left);                                                   \
    FUSED_RUN(4);                                                           \
    const uint64_t right = CONST_##W(q + 3);                                \
    const bool truth = static_cast<int64_t>(left) TEST_##Cmp static_cast<int64_t>(right); \
    pc += 4 + SIZE_##W;                                                     \
    BRANCH_ON(truth, right);                                                \
  }
// if (a cmp b): PushLocal a, PushLocal b, comparison, JumpIfFalse. Two plain Ints, or two
// strings or texts whose copies the comparison lets go again (SteadyChars): then the counts
// end as they began, and a text operand is left above the top as released (its type False).
#define LOCAL_LOCAL_BRANCH(Cmp)                                                           \
  {                                                                                       \
    FUSED_BEGIN(4);                                                                       \
    if (UNLIKELY(sp > kStackSlots - 2)) goto original;                                    \
    const intptr_t leftSlot = fp + S8(q + 1), rightSlot = fp + S8(q + 3);                 \
    if (UNLIKELY(OUTSIDE(leftSlot) || OUTSIDE(rightSlot))) goto original;                 \
    const uint64_t left = Bits(st[leftSlot]), right = Bits(st[rightSlot]);                \
    bool truth;                                                                           \
    uint64_t above = right;                                                               \
    if (LIKELY(IsPlainInt(left) && IsPlainInt(right))) {                                  \
      truth = static_cast<int64_t>(left) TEST_##Cmp static_cast<int64_t>(right);          \
    } else {                                                                              \
      const HChars leftText = SteadyChars(*this, t, left);                                \
      const HChars rightText = leftText.text ? SteadyChars(*this, t, right) : HChars{};   \
      if (UNLIKELY(!rightText.text)) goto original;                                       \
      truth = TEXT_##Cmp(leftText, rightText);                                            \
      if (IsCountedBits(right)) above = right & ~uint64_t{0xFF};                          \
    }                                                                                     \
    FUSED_RUN(4);                                                                         \
    pc += 5;                                                                              \
    BRANCH_ON(truth, above);                                                              \
  }
// t[a] = false / true: PushLocal a, PushFalse|PushTrue, StoreLocalElement t, with the key at
// its place in the run of keys or above all others with room, the stored-over value not counted.
#define ELEMENT_STORE(valueBits)                                                 \
  {                                                                              \
    FUSED_BEGIN(3);                                                              \
    if (UNLIKELY(sp > kStackSlots - 2)) goto original;                           \
    PLAIN_LOCAL(1, key);                                                         \
    STORE_SLOT(4, target);                                                       \
    HArray* const out = ArrayIn(arrays, st[target]);                             \
    if (UNLIKELY(!out)) goto original;                                           \
    HArrayEntry* f = out->FindInRun(static_cast<int32_t>(Payload(key)));         \
    if (!f) f = out->AppendInPlace(static_cast<int32_t>(Payload(key)));          \
    if (UNLIKELY(!f || IsCounted(f->value))) goto original;                      \
    FUSED_RUN(3);                                                                \
    SetBits(st[sp], key);                                                        \
    SetBits(st[sp + 1], (valueBits));                                            \
    SetBits(f->value, (valueBits));                                              \
    NEXT_AT(4);                                                                  \
  }
// t[a] = u[b] op k: PushLocal a, PushLocal b, IndexLocal u, PushW k, op, StoreLocalElement t,
// with both keys at their places in the runs of their arrays, the loaded value a plain Int
// and the stored-over one not counted.
#define ELEMENT(W, Plain)                                                        \
  {                                                                              \
    FUSED_BEGIN(6);                                                              \
    if (UNLIKELY(sp > kStackSlots - 3)) goto original;                           \
    PLAIN_LOCAL(1, key);                                                         \
    PLAIN_LOCAL(3, from);                                                        \
    STORE_SLOT(5, source);                                                       \
    STORE_SLOT(9 + SIZE_##W, target);                                            \
    HArray* const in = ArrayIn(arrays, st[source]);                              \
    if (UNLIKELY(!in)) goto original;                                            \
    const HArrayEntry* const e = in->FindInRun(static_cast<int32_t>(Payload(from))); \
    if (UNLIKELY(!e)) goto original;                                             \
    const uint64_t element = Bits(e->value);                                     \
    if (UNLIKELY(!IsPlainInt(element))) goto original;                           \
    HArray* const out = ArrayIn(arrays, st[target]);                             \
    if (UNLIKELY(!out)) goto original;                                           \
    HArrayEntry* const f = out->FindInRun(static_cast<int32_t>(Payload(key)));   \
    if (UNLIKELY(!f || IsCounted(f->value))) goto original;                      \
    FUSED_RUN(6);                                                                \
    const uint64_t right = CONST_##W(q + 7);                                     \
    const uint64_t value = Plain(element, right);                                \
    SetBits(st[sp], key);                                                        \
    SetBits(st[sp + 1], value);                                                  \
    SetBits(st[sp + 2], right);                                                  \
    SetBits(f->value, value);                                                    \
    NEXT_AT(9 + SIZE_##W);                                                       \
  }

op_LocalLocalAddStore:
  LOCAL_LOCAL_STORE(PlainAdd, false)
op_LocalLocalSubStore:
  LOCAL_LOCAL_STORE(PlainSub, false)
op_LocalLocalAddStoreJump:
  LOCAL_LOCAL_STORE(PlainAdd, true)
op_LocalLocalSubStoreJump:
  LOCAL_LOCAL_STORE(PlainSub, true)
op_LocalByteAddStore:
  LOCAL_CONST_STORE(Byte, PlainAdd, false)
op_LocalShortAddStore:
  LOCAL_CONST_STORE(Short, PlainAdd, false)
op_LocalIntAddStore:
  LOCAL_CONST_STORE(Int, PlainAdd, false)
op_LocalByteSubStore:
  LOCAL_CONST_STORE(Byte, PlainSub, false)
op_LocalShortSubStore:
  LOCAL_CONST_STORE(Short, PlainSub, false)
op_LocalIntSubStore:
  LOCAL_CONST_STORE(Int, PlainSub, false)
op_LocalByteAddStoreJump:
  LOCAL_CONST_STORE(Byte, PlainAdd, true)
op_LocalShortAddStoreJump:
  LOCAL_CONST_STORE(Short, PlainAdd, true)
op_LocalIntAddStoreJump:
  LOCAL_CONST_STORE(Int, PlainAdd, true)
op_LocalByteSubStoreJump:
  LOCAL_CONST_STORE(Byte, PlainSub, true)
op_LocalShortSubStoreJump:
  LOCAL_CONST_STORE(Short, PlainSub, true)
op_LocalIntSubStoreJump:
  LOCAL_CONST_STORE(Int, PlainSub, true)
#define CONST_BRANCHES(W)                                          \
  op_Local##W##EqualBranch : LOCAL_CONST_BRANCH(W, Equal)          \
  op_Local##W##NotEqualBranch : LOCAL_CONST_BRANCH(W, NotEqual)    \
  op_Local##W##GreaterBranch : LOCAL_CONST_BRANCH(W, Greater)      \
  op_Local##W##GreaterEqualBranch : LOCAL_CONST_BRANCH(W, GreaterEqual) \
  op_Local##W##LessBranch : LOCAL_CONST_BRANCH(W, Less)            \
  op_Local##W##LessEqualBranch : LOCAL_CONST_BRANCH(W, LessEqual)
CONST_BRANCHES(Byte)
CONST_BRANCHES(Short)
CONST_BRANCHES(Int)
op_LocalLocalEqualBranch:
  LOCAL_LOCAL_BRANCH(Equal)
op_LocalLocalNotEqualBranch:
  LOCAL_LOCAL_BRANCH(NotEqual)
op_LocalLocalGreaterBranch:
  LOCAL_LOCAL_BRANCH(Greater)
op_LocalLocalGreaterEqualBranch:
  LOCAL_LOCAL_BRANCH(GreaterEqual)
op_LocalLocalLessBranch:
  LOCAL_LOCAL_BRANCH(Less)
op_LocalLocalLessEqualBranch:
  LOCAL_LOCAL_BRANCH(LessEqual)
op_ElementByteAdd:
  ELEMENT(Byte, PlainAdd)
op_ElementShortAdd:
  ELEMENT(Short, PlainAdd)
op_ElementIntAdd:
  ELEMENT(Int, PlainAdd)
op_ElementByteSub:
  ELEMENT(Byte, PlainSub)
op_ElementShortSub:
  ELEMENT(Short, PlainSub)
op_ElementIntSub:
  ELEMENT(Int, PlainSub)

op_ElementStoreFalse:
  ELEMENT_STORE(kFalseBits)
op_ElementStoreTrue:
  ELEMENT_STORE(kTrueBits)

// if (t[a]): PushLocal a, IndexLocal t, JumpIfFalse, with the key at its place in the run of
// keys and the element not counted (the popped slot keeps it).
op_ElementBranch: {
  FUSED_BEGIN(3);
  KEYED_ELEMENT(e);
  const uint64_t element = Bits(e->value);
  if (UNLIKELY(IsCountedBits(element))) goto original;
  FUSED_RUN(3);
  SetBits(st[sp], element);
  pc += 4;
  if (static_cast<uint8_t>(element) != static_cast<uint8_t>(HValueType::False)) NEXT_AT(4);
  JUMP_TO(U32(code + pc));
  NEXT();
}

// The operand forms of the operators (a local or a constant pushed and taken at once): the
// two plain Int operands read where the pushes would take them from, the pushed values left
// in their slots as the pushes and the operator leave them (the right one above the top),
// and the result as the operator's own handler gives it, an assignment or condition after
// it chained there too.
#define OPERATE_Add(l, r) ARITHMETIC_RESULT(PlainAdd(l, r))
#define OPERATE_Sub(l, r) ARITHMETIC_RESULT(PlainSub(l, r))
#define OPERATE_Mul(l, r) ARITHMETIC_RESULT(PlainMul(l, r))
#define OPERATE_Div(l, r) ARITHMETIC_RESULT(PlainDiv(l, r))
#define OPERATE_Mod(l, r) ARITHMETIC_RESULT(PlainMod(l, r))
#define OPERATE_Equal(l, r) COMPARISON_RESULT((l) == (r))
#define OPERATE_NotEqual(l, r) COMPARISON_RESULT((l) != (r))
#define OPERATE_Greater(l, r) COMPARISON_RESULT(SIGNED(l) > SIGNED(r))
#define OPERATE_GreaterEqual(l, r) COMPARISON_RESULT(SIGNED(l) >= SIGNED(r))
#define OPERATE_Less(l, r) COMPARISON_RESULT(SIGNED(l) < SIGNED(r))
#define OPERATE_LessEqual(l, r) COMPARISON_RESULT(SIGNED(l) <= SIGNED(r))
// left op b, the left operand on the stack: PushLocal b, operator.
#define TOP_LOCAL_FORM(Op)                                 \
  {                                                        \
    FUSED_BEGIN(2);                                        \
    if (UNLIKELY(sp > kStackSlots - 1)) goto original;     \
    PLAIN_LOCAL(1, right);                                 \
    const uint64_t left = Bits(st[sp - 1]);                \
    if (UNLIKELY(!IsPlainInt(left))) goto original;        \
    FUSED_RUN(2);                                          \
    SetBits(st[sp], right);                                \
    pc += 2;                                               \
    OPERATE_##Op(left, right);                             \
  }
// a op b: PushLocal a, PushLocal b, operator.
#define LOCAL_LOCAL_FORM(Op)                               \
  {                                                        \
    FUSED_BEGIN(3);                                        \
    if (UNLIKELY(sp > kStackSlots - 2)) goto original;     \
    PLAIN_LOCAL(1, left);                                  \
    PLAIN_LOCAL(3, right);                                 \
    FUSED_RUN(3);                                          \
    SetBits(st[sp + 1], right);                            \
    ++sp;                                                  \
    pc += 4;                                               \
    OPERATE_##Op(left, right);                             \
  }
// a op k: PushLocal a, PushW k, operator.
#define LOCAL_CONST_FORM(W, Op)                            \
  {                                                        \
    FUSED_BEGIN(3);                                        \
    if (UNLIKELY(sp > kStackSlots - 2)) goto original;     \
    PLAIN_LOCAL(1, left);                                  \
    FUSED_RUN(3);                                          \
    const uint64_t right = CONST_##W(q + 3);               \
    SetBits(st[sp + 1], right);                            \
    ++sp;                                                  \
    pc += 3 + SIZE_##W;                                    \
    OPERATE_##Op(left, right);                             \
  }
// left op k, the left operand on the stack: PushW k, operator.
#define CONST_FORM(W, Op)                                  \
  {                                                        \
    FUSED_BEGIN(2);                                        \
    if (UNLIKELY(sp < 1 || sp > kStackSlots - 1)) goto original; \
    const uint64_t left = Bits(st[sp - 1]);                \
    if (UNLIKELY(!IsPlainInt(left))) goto original;        \
    FUSED_RUN(2);                                          \
    const uint64_t right = CONST_##W(q + 1);               \
    SetBits(st[sp], right);                                \
    pc += 1 + SIZE_##W;                                    \
    OPERATE_##Op(left, right);                             \
  }
#define BYTE_FORM(Op) CONST_FORM(Byte, Op)
#define SHORT_FORM(Op) CONST_FORM(Short, Op)
#define INT_FORM(Op) CONST_FORM(Int, Op)
#define LOCAL_BYTE_FORM(Op) LOCAL_CONST_FORM(Byte, Op)
#define LOCAL_SHORT_FORM(Op) LOCAL_CONST_FORM(Short, Op)
#define LOCAL_INT_FORM(Op) LOCAL_CONST_FORM(Int, Op)
#define OPERAND_FORMS(Prefix, Form)                                                         \
  op_##Prefix##Add : Form(Add) op_##Prefix##Sub : Form(Sub) op_##Prefix##Mul : Form(Mul)    \
  op_##Prefix##Div : Form(Div) op_##Prefix##Mod : Form(Mod) op_##Prefix##Equal : Form(Equal) \
  op_##Prefix##NotEqual : Form(NotEqual) op_##Prefix##Greater : Form(Greater)               \
  op_##Prefix##GreaterEqual : Form(GreaterEqual) op_##Prefix##Less : Form(Less)             \
  op_##Prefix##LessEqual : Form(LessEqual)
OPERAND_FORMS(Local, TOP_LOCAL_FORM)
OPERAND_FORMS(LocalLocal, LOCAL_LOCAL_FORM)
OPERAND_FORMS(LocalByte, LOCAL_BYTE_FORM)
OPERAND_FORMS(LocalShort, LOCAL_SHORT_FORM)
OPERAND_FORMS(LocalInt, LOCAL_INT_FORM)
OPERAND_FORMS(Byte, BYTE_FORM)
OPERAND_FORMS(Short, SHORT_FORM)
OPERAND_FORMS(Int, INT_FORM)

// t[a], the key a local: PushLocal a, IndexLocal t, with the key at its place in the run of
// keys (the loaded value copied as IndexLocal copies it); an assignment after it chained.
op_LocalIndex: {
  FUSED_BEGIN(2);
  KEYED_ELEMENT(e);
  FUSED_RUN(2);
  const uint64_t element = Bits(e->value);
  ++sp;
  pc += 3;
  if (IsCountedBits(element)) CopyValue(*this, t, element);
  ARITHMETIC_RESULT(element);
}

// Two locals pushed (the arguments of a call, operands for a later operator): PushLocal a,
// PushLocal b, each value copied as its push copies it.
op_LocalLocalPushes: {
  FUSED_BEGIN(2);
  if (UNLIKELY(sp > kStackSlots - 2)) goto original;
  const intptr_t first = fp + S8(q + 1), second = fp + S8(q + 3);
  if (UNLIKELY(OUTSIDE(first) || OUTSIDE(second))) goto original;
  FUSED_RUN(2);
  const uint64_t x = Bits(st[first]), y = Bits(st[second]);
  SetBits(st[sp], x);
  SetBits(st[sp + 1], y);
  sp += 2;
  if (IsCountedBits(x)) CopyValue(*this, t, x);
  if (IsCountedBits(y)) CopyValue(*this, t, y);
  NEXT_AT(3);
}

// A fused sequence that cannot run as one step: its first instruction, from the image.
original:
#if TPX_COMPUTED_GOTO
  goto* dispatch[code[pc - 1]];
#else
  switch (code[pc - 1]) {
#define TPX_OPCODE(Number, Name, Layout, Meaning) \
  case Number:                                    \
    goto op_##Name;
#include "script/opcodes.def"
#undef TPX_OPCODE
    default:
      goto op_Invalid;
  }
#endif

op_Invalid:
  SYNC();
  BAD();

out_of_budget:
  SYNC();
  return executed - 1;

stop_requested:
  // The game is ending: this thread yields where it stands, and no further thread runs.
  t.yieldNow = true;
  goto yield;

yield:
  SYNC();
  return executed;

#undef DISPATCH_AT
#undef BAD
#undef SYNC
#undef RELOAD
#undef LIKELY
#undef UNLIKELY
#undef COUNT_OR_STOP
#undef NEXT_AT
#undef NEXT
#undef MAY_RUN_NEXT
#undef FOLLOWED_BY
#undef JUMP_TO
#undef NEED
#undef ROOM
#undef LOCAL
#undef GLOBAL
#undef STORE_LOCAL
#undef ARITHMETIC_RESULT
#undef COMPARISON_RESULT
#undef CONSTANT_PUSHED
#undef SIGNED
#undef ARITHMETIC
#undef BINARY
#undef COMPARE
#undef TEXT_EQUAL
#undef TEXT_NOT_EQUAL
#undef TEXT_GREATER
#undef TEXT_GREATER_EQUAL
#undef TEXT_LESS
#undef TEXT_LESS_EQUAL
#undef TEXT_ORDER
#undef TEXT_Equal
#undef TEXT_NotEqual
#undef TEXT_Greater
#undef TEXT_GreaterEqual
#undef TEXT_Less
#undef TEXT_LessEqual
#undef ELEMENT_STORE
#undef FUSED_BEGIN
#undef FUSED_RUN
#undef CONST_Byte
#undef CONST_Short
#undef CONST_Int
#undef SIZE_Byte
#undef SIZE_Short
#undef SIZE_Int
#undef OUTSIDE
#undef TEST_Equal
#undef TEST_NotEqual
#undef TEST_Greater
#undef TEST_GreaterEqual
#undef TEST_Less
#undef TEST_LessEqual
#undef PLAIN_LOCAL
#undef STORE_SLOT
#undef KEYED_ELEMENT
#undef ASSIGN
#undef LOCAL_CONST_STORE
#undef LOCAL_LOCAL_STORE
#undef BRANCH_ON
#undef LOCAL_CONST_BRANCH
#undef LOCAL_LOCAL_BRANCH
#undef ELEMENT
#undef CONST_BRANCHES
#undef OPERATE_Add
#undef OPERATE_Sub
#undef OPERATE_Mul
#undef OPERATE_Div
#undef OPERATE_Mod
#undef OPERATE_Equal
#undef OPERATE_NotEqual
#undef OPERATE_Greater
#undef OPERATE_GreaterEqual
#undef OPERATE_Less
#undef OPERATE_LessEqual
#undef TOP_LOCAL_FORM
#undef LOCAL_LOCAL_FORM
#undef LOCAL_CONST_FORM
#undef CONST_FORM
#undef BYTE_FORM
#undef SHORT_FORM
#undef INT_FORM
#undef LOCAL_BYTE_FORM
#undef LOCAL_SHORT_FORM
#undef LOCAL_INT_FORM
#undef OPERAND_FORMS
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
  HArrayEntry* e = a->FindInRun(key.i);
  if (!e) e = a->FindOrInsert(key.i);
  // The new value goes in before the old one is let go: releasing the old value may free
  // arrays, and must find the entry already holding its new value.
  HValue old = e->value;
  e->value = value;
  ReleaseFor(t, old);
}
