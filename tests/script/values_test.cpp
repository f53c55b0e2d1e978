// Values, operators, the comparison tables, pools and arrays with their counting.
#include <cmath>
#include <limits>

#include "res/messages.h"
#include "script_fixture.h"

namespace {

using T = HValueType;
// Index turns these types into rows and columns of the 7 by 7 equality table, so their enum values
// have to stay 0 to 6 in the order the table assumes; a type with a larger value would read
// outside it.
constexpr T kAllTypes[] = {T::False, T::True, T::Int, T::Float, T::String, T::Text, T::Array};

class ValuesTest : public ScriptTest {
 protected:
  // The tests call the operators directly instead of running script code. The image therefore
  // needs only an entry that returns, followed by two string constants that execution does not
  // reach. Thread 0 is made current because NewText, Copy and Release count references for the
  // current thread, and the tests read those counts through t0().
  void SetUp() override {
    ScriptTest::SetUp();
    ImageBuilder b;
    b.Enter(0, 0).Op(kOpReturn);
    // A String value holds an offset into the image, so the positions are noted before the bytes
    // are written. The zero byte after each constant ends the string.
    small_ = b.Here();
    for (char c : std::string("abc")) b.U8(static_cast<uint8_t>(c));
    b.U8(0);
    big_ = b.Here();
    for (char c : std::string("abd")) b.U8(static_cast<uint8_t>(c));
    b.U8(0);
    Load(b);
    sys().currentThread = 0;
  }

  // A value of type t; `big` picks the larger of two orderable payloads (6 / "abd" against
  // 5 / "abc").
  HValue Make(T t, bool big = false) {
    // Text and Array take a fresh pool slot with one reference, which the operation under test has
    // to give back. The other types own nothing. False, True and Array have no larger payload, so
    // `big` changes nothing for them.
    switch (t) {
      case T::False: return HValue();
      case T::True: return HValue::True();
      case T::Int: return HValue::Int(big ? 6 : 5);
      case T::Float: return HValue::Float(big ? 6.0f : 5.0f);
      case T::String: return HValue::String(big ? big_ : small_);
      case T::Text: return sys().NewText(big ? "abd" : "abc");
      case T::Array: return sys().NewArray();
    }
    return HValue();
  }
  // Run after an operation, this shows that it released both operands: one reference left over
  // keeps its slot in use.
  void ExpectPoolsEmpty() {
    EXPECT_EQ(sys().texts.inUse, 0);
    EXPECT_EQ(sys().arrays.inUse, 0);
  }
  HThread& t0() { return thread(0); }

  uint32_t small_ = 0, big_ = 0;
};

int Index(T t) { return static_cast<int>(t); }

// True equals everything except False, whatever the payload. String and Text compare by
// characters, with each other too, but Int 5 and Float 5.0 are unequal because their types differ.
TEST_F(ValuesTest, EqualityTableAcrossAllTypes) {
  // Equal payloads: I, F and S cells give 1.
  const int expected[7][7] = {
      {1, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 0, 0},
      {0, 1, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 1, 1, 0}, {0, 1, 0, 0, 0, 0, 0},
  };
  for (T l : kAllTypes) {
    for (T r : kAllTypes) {
      // Comparing consumes both operands, so each cell needs new ones.
      HValue a = Make(l), b = Make(r);
      EXPECT_EQ(sys().CompareEqual(t0(), a, b), expected[Index(l)][Index(r)]) << Index(l) << "," << Index(r);
      ExpectPoolsEmpty();
    }
  }
}

TEST_F(ValuesTest, OrderingTablesAcrossAllTypes) {
  auto ordered = [](T t) { return t == T::Int || t == T::Float; };
  auto stringy = [](T t) { return t == T::String || t == T::Text; };
  for (T l : kAllTypes) {
    for (T r : kAllTypes) {
      // Int and Float order against each other, as do String and Text. Any other pair gives 0 both
      // for greater and for less.
      int want = (ordered(l) && ordered(r)) || (stringy(l) && stringy(r));
      HValue a = Make(l, true), b = Make(r, false);
      EXPECT_EQ(sys().CompareGreater(t0(), a, b), want) << Index(l) << "," << Index(r);
      a = Make(l, true), b = Make(r, false);
      EXPECT_EQ(sys().CompareLess(t0(), a, b), 0) << Index(l) << "," << Index(r);
      a = Make(l, false), b = Make(r, true);
      EXPECT_EQ(sys().CompareLess(t0(), a, b), want) << Index(l) << "," << Index(r);
      ExpectPoolsEmpty();
    }
  }
}

TEST_F(ValuesTest, LogicTableAcrossAllTypes) {
  // And and Or release first: Text and Array then count as false.
  auto truthy = [](T t) { return t == T::True || t == T::Int || t == T::Float || t == T::String; };
  for (T l : kAllTypes) {
    for (T r : kAllTypes) {
      HValue a = Make(l), b = Make(r);
      // The result replaces the left operand, so the test reads `a` afterwards. Make gives numbers
      // a payload of 5, so this table covers nonzero numbers only.
      sys().OpAnd(t0(), a, b);
      EXPECT_EQ(a.type, truthy(l) && truthy(r) ? T::True : T::False) << Index(l) << "," << Index(r);
      a = Make(l), b = Make(r);
      sys().OpOr(t0(), a, b);
      EXPECT_EQ(a.type, truthy(l) || truthy(r) ? T::True : T::False) << Index(l) << "," << Index(r);
      ExpectPoolsEmpty();
    }
  }
}

TEST_F(ValuesTest, ComparisonEdgeCases) {
  struct Case {
    HValue l, r;
    int equal, greater, less;
  };
  // NaN is neither equal to, above nor below anything, itself included.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {HValue::True(), HValue::Int(5), 1, 0, 0},
      {HValue::Int(5), HValue::True(), 1, 0, 0},
      {HValue::True(), HValue(), 0, 0, 0},
      {HValue::Int(1), HValue::Float(1.0f), 0, 0, 0},
      {HValue::Int(1), HValue::Float(1.5f), 0, 0, 1},
      {HValue::Float(nan), HValue::Float(nan), 0, 0, 0},
      {HValue::Float(nan), HValue::Int(1), 0, 0, 0},
      {HValue::Int(-1), HValue::Int(1), 0, 0, 1},
      {HValue::String(0), HValue::Int(7), 0, 0, 0},  // not ordered: >= and <= are both true
  };
  for (const Case& c : cases) {
    // The operators take references and may overwrite their operands, so each call works on copies
    // and the table stays intact.
    HValue a = c.l, b = c.r;
    EXPECT_EQ(sys().CompareEqual(t0(), a, b), c.equal);
    a = c.l, b = c.r;
    EXPECT_EQ(sys().CompareGreater(t0(), a, b), c.greater);
    a = c.l, b = c.r;
    EXPECT_EQ(sys().CompareLess(t0(), a, b), c.less);
  }
  // Two arrays are never equal, not even the same slot.
  HValue a = sys().NewArray();
  // Plain assignment duplicates the handle without counting it. Copy adds the second reference,
  // since CompareEqual gives back one for each operand.
  HValue b = a;
  sys().Copy(b);
  EXPECT_EQ(sys().CompareEqual(t0(), a, b), 0);
  ExpectPoolsEmpty();
}

TEST_F(ValuesTest, ArithmeticTable) {
  struct Case {
    void (HSystem::*op)(HThread&, HValue&, HValue&);
    HValue l, r, want;
  };
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  // Int results wrap at 32 bits: 65536 * 65537 is 2^32 + 65536, which leaves 65536. Division
  // truncates toward zero, so -7 / 2 is -3 with remainder -1. A zero divisor gives 0, and the
  // minimum divided by -1, which overflows in C++, gives the minimum again. Bit numbers use their
  // low five bits: 34 tests bit 2 and -1 tests bit 31. Types an operator does not accept give
  // False.
  const Case cases[] = {
      {&HSystem::OpAdd, HValue::Int(2147483647), HValue::Int(1), HValue::Int(kMin)},
      {&HSystem::OpAdd, HValue::Int(1), HValue::Float(0.5f), HValue::Float(1.5f)},
      {&HSystem::OpAdd, HValue::True(), HValue::Int(1), HValue()},
      {&HSystem::OpSub, HValue::Float(1.0f), HValue::Int(3), HValue::Float(-2.0f)},
      {&HSystem::OpSub, HValue::String(0), HValue::Int(3), HValue()},
      {&HSystem::OpMul, HValue::Int(65536), HValue::Int(65537), HValue::Int(65536)},
      {&HSystem::OpDiv, HValue::Int(-7), HValue::Int(2), HValue::Int(-3)},
      {&HSystem::OpDiv, HValue::Int(7), HValue::Int(0), HValue::Int(0)},
      {&HSystem::OpDiv, HValue::Int(kMin), HValue::Int(-1), HValue::Int(kMin)},
      {&HSystem::OpDiv, HValue::Float(1.0f), HValue::Int(4), HValue::Float(0.25f)},
      {&HSystem::OpMod, HValue::Int(-7), HValue::Int(2), HValue::Int(-1)},
      {&HSystem::OpMod, HValue::Int(7), HValue::Int(-2), HValue::Int(1)},
      {&HSystem::OpMod, HValue::Int(7), HValue::Int(0), HValue::Int(0)},
      {&HSystem::OpMod, HValue::Int(kMin), HValue::Int(-1), HValue::Int(0)},
      {&HSystem::OpMod, HValue::Float(7.0f), HValue::Int(2), HValue()},
      {&HSystem::OpBitTest, HValue::Int(4), HValue::Int(2), HValue::True()},
      {&HSystem::OpBitTest, HValue::Int(4), HValue::Int(34), HValue::True()},
      {&HSystem::OpBitTest, HValue::Int(4), HValue::Int(1), HValue()},
      {&HSystem::OpBitTest, HValue::Int(kMin), HValue::Int(-1), HValue::True()},
  };
  for (const Case& c : cases) {
    HValue a = c.l, b = c.r;
    (sys().*c.op)(t0(), a, b);
    EXPECT_EQ(a.type, c.want.type);
    // Comparing the payload bits makes the Float results exact, with no tolerance.
    EXPECT_EQ(a.u, c.want.u);
  }
  // The minimum has no positive counterpart in 32 bits, so negating it wraps back to itself.
  HValue n = HValue::Int(kMin);
  sys().OpNegate(t0(), n);
  EXPECT_EQ(n.i, kMin);
  HValue text = sys().NewText("x");
  sys().OpNegate(t0(), text);
  EXPECT_EQ(text.type, T::False);
  ExpectPoolsEmpty();
}

TEST_F(ValuesTest, ConcatenationMakesANewTextAndReleasesTheOperands) {
  HValue l = HValue::String(small_), r = HValue::String(big_);
  sys().OpAdd(t0(), l, r);
  ASSERT_EQ(l.type, T::Text);
  EXPECT_STREQ(sys().AsString(l), "abcabd");
  EXPECT_EQ(t0().textRefs[l.u], 1);
  // A text added to itself: each operand held one reference.
  HValue self = l;
  sys().Copy(self);
  HValue sum = l;
  sys().OpAdd(t0(), sum, self);
  EXPECT_STREQ(sys().AsString(sum), "abcabdabcabd");
  // Only the sum remains: both references to the operand were given back, which freed its slot.
  EXPECT_EQ(sys().texts.inUse, 1);
  sys().Release(sum);
  ExpectPoolsEmpty();
}

TEST_F(ValuesTest, PoolsRaiseOnThe129thTextAndThe257thArray) {
  // The texts are deliberately not released, so all 128 slots are taken when the next one is
  // requested. The arrays below fill their 256 the same way.
  for (int i = 0; i < 128; ++i) sys().NewText("t");
  EXPECT_EQ(RaisedMessage([&] { sys().NewText("t"); }), Format(kMsgTooManyTexts, 128));
  for (int i = 0; i < 256; ++i) sys().NewArray();
  EXPECT_EQ(RaisedMessage([&] { sys().NewArray(); }), Format(kMsgTooManyArrays, 256));
}

TEST_F(ValuesTest, FreedSlotsReturnToTheFreeListHead) {
  HValue a = sys().NewText("a"), b = sys().NewText("b");
  EXPECT_EQ(a.u, 0u);
  EXPECT_EQ(b.u, 1u);
  sys().Release(a);
  HValue c = sys().NewText("c");
  // Slot 0 was freed last, so it is reused before the untouched slot 2.
  EXPECT_EQ(c.u, 0u);
  EXPECT_TRUE(sys().texts.texts[1].Text()[0] == 'b');
}

TEST_F(ValuesTest, ArrayEntriesStaySortedWhateverTheInsertionOrder) {
  HArray a;
  for (int32_t key : {5, -3, 9, 0, 1, 2, 7}) a.FindOrInsert(key)->value = HValue::Int(key * 10);
  ASSERT_EQ(a.count, 7);
  for (int i = 1; i < a.count; ++i) EXPECT_LT(a.data[i - 1].key, a.data[i].key);
  for (int32_t key : {5, -3, 9, 0, 1, 2, 7}) {
    ASSERT_NE(a.Find(key), nullptr);
    EXPECT_EQ(a.Find(key)->value.i, key * 10);
  }
  EXPECT_EQ(a.Find(4), nullptr);
  // Seven entries leave a capacity of exactly seven; growth by doubling would have ended at 8.
  EXPECT_EQ(a.capacity, 7);
}

TEST_F(ValuesTest, ACountAtTheSixteenBitCeilingSticksAndNeverFrees) {
  HValue text = sys().NewText("kept");
  int slot = static_cast<int>(text.u);
  // The count would reach 40001 and is held at 32767. From then on the true number is unknown, so
  // subtracting must not lower it: reaching zero could free a text still referenced.
  sys().AddTextRef(slot, 40000);  // would pass 32767
  EXPECT_EQ(sys().texts.refCount[slot], 32767);
  sys().AddTextRef(slot, -40000);
  EXPECT_EQ(sys().texts.refCount[slot], 32767);
  EXPECT_STREQ(sys().AsString(text), "kept");
  EXPECT_EQ(sys().texts.inUse, 1);
  // Thread counts saturate instead of wrapping.
  for (int i = 0; i < 40000; ++i) sys().Copy(text);
  // One reference from NewText and 40000 copies make 40001, which would wrap to -25535 in sixteen
  // bits.
  EXPECT_EQ(t0().textRefs[slot], 32767);
}

TEST_F(ValuesTest, AReleaseOfAFreedSlotDoesNotFreeItTwice) {
  HValue a = sys().NewText("a");
  HValue stale = a;
  sys().Release(a);
  sys().Release(stale);  // the slot is free already
  EXPECT_EQ(sys().texts.inUse, 0);
  // Had the second release put the slot on the free list again, both new texts would receive the
  // same slot.
  HValue x = sys().NewText("x"), y = sys().NewText("y");
  EXPECT_NE(x.u, y.u);
}

TEST_F(ValuesTest, SystemVariablesAndValuesOutsideTheTables) {
  sys().SetSystemVariable(2, 77);
  EXPECT_EQ(sys().GetSystemVariable(2), 77);
  // System variables share the table with the game's variables and start right after them.
  EXPECT_EQ(sys().variables[sys().gameVariableCount + 2].i, 77);
  EXPECT_EQ(sys().GetSystemVariable(3), 0);
  EXPECT_EQ(sys().GetSystemVariable(99), 0);
  // A type byte no table knows (a frame header read as a value) compares as nothing.
  HValue odd;
  odd.type = static_cast<T>(42);
  HValue one = HValue::Int(1);
  EXPECT_EQ(sys().CompareEqual(t0(), odd, one), 0);
  // Slot 999 is beyond the 128 texts, so reading it gives null and releasing it must leave the
  // pool alone.
  HValue badText = HValue::Ref(T::Text, 999);
  EXPECT_EQ(sys().AsString(badText), nullptr);
  sys().Release(badText);
  // This offset lies far past the end of the image, so there is no string to return.
  HValue badString = HValue::String(1u << 30);
  EXPECT_EQ(sys().AsString(badString), nullptr);
}

}  // namespace
