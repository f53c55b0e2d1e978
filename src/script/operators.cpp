// The operators of the script language and the three 7 x 7 comparison tables (an eighth row
// and column stand for a type byte that is no type: nothing compares with it). Every
// operator consumes its operands, releasing Text and Array ones, and leaves its result in
// the left operand's place.
#include <cstdint>
#include <cstring>
#include <limits>

#include "res/cp932.h"
#include "script/system.h"
#include "script/text_order.h"

namespace {

using T = HValueType;

inline bool IsNumber(const HValue& v) { return v.type == T::Int || v.type == T::Float; }
inline float AsFloat(const HValue& v) { return v.type == T::Int ? static_cast<float>(v.i) : v.f; }
inline bool IsStringLike(const HValue& v) { return v.type == T::String || v.type == T::Text; }

// Wrapping 32-bit arithmetic without signed overflow.
inline int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Division by zero gives 0, and -2147483648 / -1 gives -2147483648 (the wrapped quotient),
// where the processor would stop the program.
int32_t ScriptDivide(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return WrapSub(0, a);
  return a / b;
}

// Modulo by zero gives 0; -2147483648 mod -1 is 0. Otherwise the sign of the left operand.
int32_t ScriptModulo(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

// Only Text and Array values are counted: the others need no call.
inline bool IsCounted(const HValue& v) { return v.type == T::Text || v.type == T::Array; }

void ReleaseBoth(HSystem& s, HThread& t, HValue& l, HValue& r) {
  if (IsCounted(l)) s.ReleaseFor(t, l);
  if (IsCounted(r)) s.ReleaseFor(t, r);
}

// Arithmetic on two numbers; anything else releases both and gives False.
template <class IntOp, class FloatOp>
void Arithmetic(HSystem& s, HThread& t, HValue& l, HValue& r, IntOp intOp, FloatOp floatOp) {
  if (l.type == T::Int && r.type == T::Int) {
    l = HValue::Int(intOp(l.i, r.i));
  } else if (IsNumber(l) && IsNumber(r)) {
    l = HValue::Float(floatOp(AsFloat(l), AsFloat(r)));
  } else {
    ReleaseBoth(s, t, l, r);
    l = HValue();
  }
}

// ---- comparison cells: compute first, then release (a release may free the text) ----

using Cell = int (*)(HSystem&, HThread&, HValue&, HValue&);

const char* Chars(HSystem& s, const HValue& v) {
  const char* c = s.AsString(v);
  return c ? c : "";
}

int Zero(HSystem& s, HThread& t, HValue& l, HValue& r) { ReleaseBoth(s, t, l, r); return 0; }
int One(HSystem& s, HThread& t, HValue& l, HValue& r) { ReleaseBoth(s, t, l, r); return 1; }
int IntEq(HSystem&, HThread&, HValue& l, HValue& r) { return l.i == r.i; }
int FloatEq(HSystem&, HThread&, HValue& l, HValue& r) { return l.f == r.f; }
int NumGt(HSystem&, HThread&, HValue& l, HValue& r) { return AsFloat(l) > AsFloat(r); }
int NumLt(HSystem&, HThread&, HValue& l, HValue& r) { return AsFloat(l) < AsFloat(r); }
int IntGt(HSystem&, HThread&, HValue& l, HValue& r) { return l.i > r.i; }
int IntLt(HSystem&, HThread&, HValue& l, HValue& r) { return l.i < r.i; }

// Equality is byte-exact; "<" and ">" order text as the desktop's locale does (see
// CompareScriptText), not by bytes, through ScriptTextOrder (its shortcuts, the same order).
template <class Test>
int StringCell(HSystem& s, HThread& t, HValue& l, HValue& r, int (*compare)(const char*, const char*), Test test) {
  int c = compare(Chars(s, l), Chars(s, r));
  ReleaseBoth(s, t, l, r);
  return test(c);
}
int StrEq(HSystem& s, HThread& t, HValue& l, HValue& r) {
  return StringCell(s, t, l, r, CompareText, [](int c) { return c == 0; });
}
int StrGt(HSystem& s, HThread& t, HValue& l, HValue& r) {
  return StringCell(s, t, l, r, ScriptTextOrder, [](int c) { return c > 0; });
}
int StrLt(HSystem& s, HThread& t, HValue& l, HValue& r) {
  return StringCell(s, t, l, r, ScriptTextOrder, [](int c) { return c < 0; });
}

// Rows: left type, columns: right type; False True Int Float String Text Array, not-a-type.
constexpr Cell kEqualTable[8][8] = {
    {One, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
    {Zero, One, One, One, One, One, One, Zero},
    {Zero, One, IntEq, Zero, Zero, Zero, Zero, Zero},
    {Zero, One, Zero, FloatEq, Zero, Zero, Zero, Zero},
    {Zero, One, Zero, Zero, StrEq, StrEq, Zero, Zero},
    {Zero, One, Zero, Zero, StrEq, StrEq, Zero, Zero},
    {Zero, One, Zero, Zero, Zero, Zero, Zero, Zero},
    {Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
};

constexpr Cell kGreaterTable[8][8] = {
    {Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
    {Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
    {Zero, Zero, IntGt, NumGt, Zero, Zero, Zero, Zero},
    {Zero, Zero, NumGt, NumGt, Zero, Zero, Zero, Zero},
    {Zero, Zero, Zero, Zero, StrGt, StrGt, Zero, Zero},
    {Zero, Zero, Zero, Zero, StrGt, StrGt, Zero, Zero},
    {Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
    {Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
};

constexpr Cell kLessTable[8][8] = {
    {Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
    {Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
    {Zero, Zero, IntLt, NumLt, Zero, Zero, Zero, Zero},
    {Zero, Zero, NumLt, NumLt, Zero, Zero, Zero, Zero},
    {Zero, Zero, Zero, Zero, StrLt, StrLt, Zero, Zero},
    {Zero, Zero, Zero, Zero, StrLt, StrLt, Zero, Zero},
    {Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
    {Zero, Zero, Zero, Zero, Zero, Zero, Zero, Zero},
};

// The characters of a String or Text operand, as AsString gives them ("" where it gives
// null), and their length, without a call: concatenation is the hot path that reads them.
inline const char* OperandChars(HSystem& s, const HValue& v, size_t& length) {
  if (v.type == T::String) {
    if (v.u >= s.image.size) {
      length = 0;
      return "";
    }
    if (const char* replaced = s.stringOverrides.Find(v.u, &length)) return replaced;
    const char* c = reinterpret_cast<const char*>(s.image.Bytes() + v.u);
    length = s.texts.constantLengths.Of(c, v.u, s.image.size);
    return c;
  }
  if (v.u >= 128) {
    length = 0;
    return "";
  }
  length = s.texts.lengths[v.u];
  return s.texts.texts[v.u].Text();
}

// Copies n bytes of a text's characters. The operands of a concatenation are mostly short:
// up to 32 bytes, two fixed-size copies that may overlap (no call); longer ones memcpy.
inline void CopyCharacters(char* to, const char* from, size_t n) {
  if (n >= 16 && n <= 32) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8 && n < 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else {
    std::memcpy(to, from, n);
  }
}

}  // namespace

int HSystem::CompareEqual(HThread& t, HValue& l, HValue& r) { return kEqualTable[l.Tag()][r.Tag()](*this, t, l, r); }
int HSystem::CompareGreater(HThread& t, HValue& l, HValue& r) { return kGreaterTable[l.Tag()][r.Tag()](*this, t, l, r); }
int HSystem::CompareLess(HThread& t, HValue& l, HValue& r) { return kLessTable[l.Tag()][r.Tag()](*this, t, l, r); }

void HSystem::OpAdd(HThread& t, HValue& l, HValue& r) {
  if (IsStringLike(l) && IsStringLike(r)) {
    // The new text is counted to the running thread; then both operands are let go (a text
    // added to itself is released twice, matching the two references the operands held).
    // The joined characters are built once, in their own buffer, which the text takes over
    // (the same private copy that setting the left part and appending the right one makes).
    size_t ll = 0, lr = 0;
    const char* left = OperandChars(*this, l, ll);
    const char* right = OperandChars(*this, r, lr);
    const int slot = AllocateText();
    Current().textRefs[slot] = 1;
    const HValue sum = HValue::Ref(HValueType::Text, static_cast<uint32_t>(slot));
    char* joined = texts.TakeStorage(ll + lr);
    CopyCharacters(joined, left, ll);
    CopyCharacters(joined + ll, right, lr);
    joined[ll + lr] = 0;
    texts.texts[sum.u].Adopt(joined);
    texts.lengths[sum.u] = static_cast<uint32_t>(ll + lr);
    texts.translated[sum.u] = IsTranslated(l) || IsTranslated(r);
    ReleaseBoth(*this, t, l, r);
    l = sum;
    return;
  }
  Arithmetic(*this, t, l, r, WrapAdd, [](float a, float b) { return a + b; });
}

void HSystem::OpSub(HThread& t, HValue& l, HValue& r) {
  Arithmetic(*this, t, l, r, WrapSub, [](float a, float b) { return a - b; });
}

void HSystem::OpMul(HThread& t, HValue& l, HValue& r) {
  Arithmetic(*this, t, l, r, WrapMul, [](float a, float b) { return a * b; });
}

void HSystem::OpDiv(HThread& t, HValue& l, HValue& r) {
  Arithmetic(*this, t, l, r, ScriptDivide, [](float a, float b) { return a / b; });
}

void HSystem::OpMod(HThread& t, HValue& l, HValue& r) {
  if (l.type == T::Int && r.type == T::Int) {
    l = HValue::Int(ScriptModulo(l.i, r.i));
  } else {
    ReleaseBoth(*this, t, l, r);
    l = HValue();
  }
}

void HSystem::OpBitTest(HThread& t, HValue& l, HValue& r) {
  if (l.type == T::Int && r.type == T::Int) {
    // "right mod 32" taken as the low five bits, so a negative bit number stays in 0-31.
    l = ((static_cast<uint32_t>(l.i) >> (r.i & 31)) & 1) ? HValue::True() : HValue();
  } else {
    ReleaseBoth(*this, t, l, r);
    l = HValue();
  }
}

// Both operands are released before their types are looked at: a Text or Array is false here.
void HSystem::OpAnd(HThread& t, HValue& l, HValue& r) {
  ReleaseBoth(*this, t, l, r);
  l = (!l.IsFalse() && !r.IsFalse()) ? HValue::True() : HValue();
}

void HSystem::OpOr(HThread& t, HValue& l, HValue& r) {
  ReleaseBoth(*this, t, l, r);
  l = (!l.IsFalse() || !r.IsFalse()) ? HValue::True() : HValue();
}

void HSystem::OpNegate(HThread& t, HValue& v) {
  if (v.type == T::Int) v = HValue::Int(WrapSub(0, v.i));
  else if (v.type == T::Float) v = HValue::Float(-v.f);
  else {
    ReleaseFor(t, v);
    v = HValue();
  }
}
