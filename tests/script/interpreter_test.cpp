// The interpreter: instructions, frames, the result register, the stack's bounds, and the
// run-time refusal of code no valid image holds.
#include <cstring>

#include "res/messages.h"
#include "script/script_messages.h"
#include "script_fixture.h"

namespace {

using T = HValueType;

class InterpreterTest : public ScriptTest {
 protected:
  HValue& Global(int i) { return sys().variables[i]; }
};

TEST_F(InterpreterTest, ArraysThroughStoreAndIndexInstructions) {
  ImageBuilder b;
  b.Enter(0, 0);
  for (int key : {0, 1, 2}) b.PushInt(key).PushInt(100 + key).Global(kOpStoreGlobalElement, 1);
  b.PushInt(0).Global(kOpIndexGlobal, 1).Global(kOpStoreGlobal, 2);   // g2 = g1[0]
  b.PushInt(9).Global(kOpIndexGlobal, 1).Global(kOpStoreGlobal, 3);   // g3 = g1[9] (absent)
  b.PushInt(5).Global(kOpStoreGlobal, 4);
  b.PushInt(0).Global(kOpIndexGlobal, 4).Global(kOpStoreGlobal, 5);   // g5 = (Int)[0]
  b.PushInt(3).PushInt(33).Global(kOpStoreGlobalElement, 4);          // g4 becomes an array
  b.PushInt(3).Global(kOpIndexGlobal, 4).Global(kOpStoreGlobal, 6);
  b.Sys("ThreadNext", 0).Op(kOpReturn);
  Load(b);
  Ticks(1);
  EXPECT_EQ(Global(2).i, 100);
  EXPECT_EQ(Global(3).type, T::False);
  EXPECT_EQ(Global(5).type, T::False);
  ASSERT_EQ(Global(4).type, T::Array);
  EXPECT_EQ(Global(6).i, 33);
  EXPECT_EQ(sys().arrays.arrays[Global(4).u].count, 1);
}

// An array holding a text and an array (which holds a text): releasing it frees the inner
// array and its text, while the text also held by a variable survives with one count less.
TEST_F(InterpreterTest, FreeingAnArrayReleasesItsElementsRecursively) {
  ImageBuilder b;
  b.Enter(0, 0);
  b.PushInt(0).PushString("t").PushString("1").Op(kOpAdd).Global(kOpStoreGlobalElement, 1);
  b.PushInt(0).Global(kOpIndexGlobal, 1).Global(kOpStoreGlobal, 0);  // g0 = a copy of g1[0]
  b.PushInt(0).PushString("t").PushString("2").Op(kOpAdd).Global(kOpStoreGlobalElement, 2);
  b.PushInt(1).Global(kOpPushGlobal, 2).Global(kOpStoreGlobalElement, 1);  // g1[1] = g2
  b.Op(kOpPushFalse).Global(kOpStoreGlobal, 2);
  b.Sys("ThreadNext", 0);
  b.Op(kOpPushFalse).Global(kOpStoreGlobal, 1);  // the last reference of the outer array
  b.Sys("ThreadNext", 0).Op(kOpReturn);
  Load(b);
  Ticks(1);
  EXPECT_EQ(sys().arrays.inUse, 2);
  EXPECT_EQ(sys().texts.inUse, 2);
  uint32_t t1 = Global(0).u;
  EXPECT_EQ(sys().texts.refCount[t1], 2);
  Ticks(1);
  EXPECT_EQ(sys().arrays.inUse, 0);
  EXPECT_EQ(sys().texts.inUse, 1);
  EXPECT_EQ(sys().texts.refCount[t1], 1);
  EXPECT_STREQ(sys().AsString(Global(0)), "t1");
}

// a[0] = a: the array holds itself. Resetting the thread frees it once, without recursing
// forever or putting the slot twice into the free list.
TEST_F(InterpreterTest, AnArrayHoldingItselfIsFreedOnce) {
  ImageBuilder b;
  b.Enter(0, 0);
  b.PushInt(1).PushInt(1).Global(kOpStoreGlobalElement, 1);
  b.PushInt(0).Global(kOpPushGlobal, 1).Global(kOpStoreGlobalElement, 1);
  b.Op(kOpPushFalse).Global(kOpStoreGlobal, 1);
  b.Op(kOpPushFalse).Sys("ThreadExit", 1);
  Load(b);
  Ticks(1);
  EXPECT_EQ(sys().arrays.inUse, 0);
  HValue x = sys().NewArray(), y = sys().NewArray();
  EXPECT_NE(x.u, y.u);
}

TEST_F(InterpreterTest, StoreWithANonIntKeyLosesNoReferenceAndReleasesNoneTwice) {
  ImageBuilder b;
  b.Enter(0, 0);
  b.PushInt(0).PushInt(1).Global(kOpStoreGlobalElement, 1);  // g1 = [1]
  b.PushString("k").PushString("v").Op(kOpAdd);             // a text key
  b.PushString("a").PushString("b").Op(kOpAdd);             // a text value
  b.Global(kOpStoreGlobalElement, 1);
  b.PushFloat(1.0f).PushInt(7).Global(kOpStoreGlobalElement, 2);  // g2 untouched
  b.Sys("ThreadNext", 0).Op(kOpReturn);
  Load(b);
  Ticks(1);
  EXPECT_EQ(sys().texts.inUse, 0);
  EXPECT_EQ(thread(0).textRefs[0], 0);
  ASSERT_EQ(Global(1).type, T::Array);
  EXPECT_EQ(sys().arrays.arrays[Global(1).u].count, 1);
  EXPECT_EQ(sys().arrays.refCount[Global(1).u], 1);
  EXPECT_EQ(Global(2).type, T::False);
}

TEST_F(InterpreterTest, PushResultTwicePushesTheResultThenFalse) {
  ImageBuilder b;
  b.Enter(0, 0).Sys("Rand", 0).Op(kOpPushResult).Op(kOpPushResult);
  b.Global(kOpStoreGlobal, 0).Global(kOpStoreGlobal, 1);
  b.Sys("ThreadNext", 0).Op(kOpReturn);
  Load(b);
  Ticks(1);
  EXPECT_EQ(Global(0).type, T::False);
  EXPECT_EQ(Global(1).type, T::Int);
}

TEST_F(InterpreterTest, AResultLeftInTheRegisterIsReleasedByTheNextCall) {
  ImageBuilder b;
  b.Enter(0, 0).PushInt(5).PushInt(1).Sys("IntToText", 2);
  b.Sys("ThreadNext", 0);  // releases the text left in the register
  b.PushInt(6).PushInt(1).Sys("IntToText", 2).Op(kOpReturn);  // Return releases it too
  Load(b);
  sys().currentThread = 0;
  EXPECT_EQ(sys().Execute(thread(0), 4), 4);  // up to and including the first call
  EXPECT_EQ(sys().texts.inUse, 1);
  Ticks(1);
  EXPECT_EQ(sys().texts.inUse, 0);
  Ticks(1);
  EXPECT_EQ(sys().texts.inUse, 0);
  EXPECT_EQ(thread(0).state, 0);
}

TEST_F(InterpreterTest, CallsArgumentsLocalsAndReturnValues) {
  // main: g0 = f(10, 3); f(a, b) { local x = a - b; return x * 2 }
  ImageBuilder b;
  b.Enter(0, 0).PushInt(10).PushInt(3);
  uint32_t call = b.Jump(kOpCall);
  b.Op(kOpPushResult).Global(kOpStoreGlobal, 0).Sys("ThreadNext", 0).Op(kOpReturn);
  uint32_t f = b.Here();
  b.Enter(2, 1).Local(kOpPushLocal, -3).Local(kOpPushLocal, -2).Op(kOpSub).Local(kOpStoreLocal, 0);
  b.Local(kOpPushLocal, 0).Op(kOpPushByte).S8(2).Op(kOpMul).Op(kOpReturnValue);
  b.Patch(call, f);
  Load(b);
  Ticks(1);
  EXPECT_EQ(Global(0).i, 14);
  EXPECT_EQ(thread(0).sp, 1);  // only main's header is left
  Ticks(1);
  EXPECT_EQ(thread(0).state, 0);
  EXPECT_EQ(thread(0).sp, 0);
}

TEST_F(InterpreterTest, JumpIfFalseTreatsATextAsTrueAndReleasesIt) {
  ImageBuilder b;
  b.Enter(0, 0).PushString("a").PushString("b").Op(kOpAdd);
  uint32_t j = b.Jump(kOpJumpIfFalse);
  b.PushInt(1).Global(kOpStoreGlobal, 0);
  b.Patch(j, b.Here());
  b.Sys("ThreadNext", 0).Op(kOpReturn);
  Load(b);
  Ticks(1);
  EXPECT_EQ(Global(0).i, 1);
  EXPECT_EQ(sys().texts.inUse, 0);
}

TEST_F(InterpreterTest, CallWith255SlotsInUseSucceedsAnd256Raises) {
  ImageBuilder b;
  b.Enter(0, 127);                                  // header + 127 locals: 128 slots
  for (int i = 0; i < 127; ++i) b.Op(kOpPushFalse);  // 255 slots in use
  uint32_t first = b.Jump(kOpCall);
  b.Sys("ThreadNext", 0);
  b.Op(kOpPushFalse);  // 256 slots in use
  uint32_t second = b.Jump(kOpCall);
  uint32_t f = b.Here();
  b.Enter(0, 0).Op(kOpReturn);
  b.Patch(first, f);
  b.Patch(second, f);
  Load(b);
  EXPECT_EQ(RaisedMessage([&] { Ticks(1); }), "(none)");
  EXPECT_EQ(thread(0).sp, 255);
  EXPECT_EQ(RaisedMessage([&] { Ticks(1); }), kMsgStackExhausted);
}

TEST_F(InterpreterTest, APushBeyondTheStackRaisesTheStackMessage) {
  ImageBuilder b;
  b.Enter(0, 127).Enter(0, 127).Op(kOpPushFalse).Op(kOpPushFalse);  // 1+127+1+127 = 256, then one more
  Load(b);
  EXPECT_EQ(RaisedMessage([&] { Ticks(1); }), kMsgStackExhausted);
}

// Code that no valid image holds stops the game with a clear message, never reading,
// writing or jumping outside the image or the stack.
TEST_F(InterpreterTest, InvalidCodeIsRefusedAtRunTime) {
  struct Case {
    const char* name;
    std::function<void(ImageBuilder&)> code;
    std::string message;  // empty: the bad-code message
  };
  const Case cases[] = {
      {"opcode 40", [](ImageBuilder& b) { b.U8(40); }, ""},
      {"opcode 255", [](ImageBuilder& b) { b.U8(255); }, ""},
      {"jump outside", [](ImageBuilder& b) { b.Jump(kOpJump, 0x7FFFFFF0); }, ""},
      {"conditional jump outside", [](ImageBuilder& b) { b.Op(kOpPushFalse).Jump(kOpJumpIfFalse, 100000); }, ""},
      {"call without Enter", [](ImageBuilder& b) { b.Jump(kOpCall, 4 + 3); }, ""},
      {"call outside", [](ImageBuilder& b) { b.Jump(kOpCall, 0xFFFFFFFF); }, ""},
      {"string past the end", [](ImageBuilder& b) { b.Op(kOpPushString).U8(200).U8('a'); }, ""},
      {"string without NUL", [](ImageBuilder& b) { b.Op(kOpPushString).U8(2).U8('a').U8('b').Op(kOpReturn); }, ""},
      {"empty string field", [](ImageBuilder& b) { b.Op(kOpPushString).U8(0).Op(kOpReturn); }, ""},
      {"add on an empty frame", [](ImageBuilder& b) { b.Op(kOpAdd); }, ""},
      {"pop from an empty stack", [](ImageBuilder& b) { b.Op(kOpPushFalse).Op(kOpAdd).Op(kOpAdd); }, ""},
      {"local outside the stack", [](ImageBuilder& b) { b.Local(kOpPushLocal, 5); }, ""},
      {"store local below the stack", [](ImageBuilder& b) { b.Op(kOpPushFalse).Local(kOpStoreLocal, -100); }, ""},
      {"global out of range", [](ImageBuilder& b) { b.Global(kOpPushGlobal, 12); }, ""},
      {"negative global", [](ImageBuilder& b) { b.Op(kOpPushFalse).Global(kOpStoreGlobal, -1); }, ""},
      {"import out of range", [](ImageBuilder& b) { b.Op(kOpCallSystem).S16(3); }, ""},
      {"system call without its arguments", [](ImageBuilder& b) { b.Sys("Debmess", 2); }, ""},
      {"negative local count", [](ImageBuilder& b) { b.Enter(0, -1); }, ""},
      {"return to a damaged header",
       [](ImageBuilder& b) { b.PushInt(0x7FFFFF).Local(kOpStoreLocal, -1).PushInt(1).Op(kOpReturn); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageBuilder b;
    b.Enter(0, 0);
    c.code(b);
    Load(b);
    std::string m = RaisedMessage([&] { Ticks(1); });
    if (c.message.empty()) EXPECT_EQ(m.substr(0, 20), std::string(kMsgScriptBadCode).substr(0, 20)) << m;
    else EXPECT_EQ(m, c.message);
  }
}

// Code that runs past the file's last byte meets the padding, which is no instruction.
TEST_F(InterpreterTest, RunningOffTheEndOfTheImageStops) {
  ImageBuilder b;
  b.Enter(0, 0);
  uint32_t j = b.Jump(kOpJump);
  std::vector<uint8_t> bytes = b.Build();
  uint32_t last = static_cast<uint32_t>(bytes.size() - 1);  // the export count's high byte: 0, a Nop
  for (int i = 0; i < 4; ++i) bytes[j + i] = (last >> (8 * i)) & 0xFF;
  sys().InitWithImage(bytes.data(), static_cast<uint32_t>(bytes.size()));
  std::string m = RaisedMessage([&] { Ticks(1); });
  EXPECT_EQ(m, Format(kMsgScriptBadCode, static_cast<int>(bytes.size() + 1)));
}

// The interpreter runs some pairs of instructions without a dispatch in between (an
// arithmetic result stored into a local, a comparison and its JumpIfFalse, an Int constant
// and the operator that takes it). A run must leave exactly the state of the same code run
// one instruction at a time: the same 256 stack slots byte for byte (those above the top
// included, they are saved with the thread), registers, variables, counts and instruction
// count; and a fault inside a pair must name the same instruction (the message holds its
// offset).
class FusedPairsTest : public InterpreterTest {
 protected:
  struct Outcome {
    std::vector<uint8_t> bytes;  // stack, result, variables 0-5
    int32_t sp = 0, fp = 0, pc = 0, state = 0, texts = 0;
    int64_t executed = 0;
    std::string message;
    bool operator==(const Outcome&) const = default;
  };

  // From a fresh load: a first Execute with `first` (0: no budget), then single steps until
  // the thread ends or a fault stops it.
  Outcome Run(const ImageBuilder& b, int64_t first) {
    Load(b);
    HThread& t = thread(0);
    t.yieldNow = false;
    Outcome o;
    o.message = RaisedMessage([&] {
      o.executed = sys().Execute(t, first);
      while (t.state == HThread::Running && !t.yieldNow) o.executed += sys().Execute(t, 1);
    });
    uint8_t b8[8];
    auto put = [&](const HValue& v) {
      v.ToBytes(b8);
      o.bytes.insert(o.bytes.end(), b8, b8 + 8);
    };
    for (const HValue& v : t.stack) put(v);
    put(t.result);
    for (int i = 0; i < 6; ++i) put(Global(i));
    o.sp = t.sp, o.fp = t.fp, o.pc = t.pc, o.state = t.state, o.texts = sys().texts.inUse;
    return o;
  }

  void ExpectSameAsSingleSteps(const ImageBuilder& b) {
    Outcome steps = Run(b, 1);
    ASSERT_GT(steps.executed, 10) << steps.message;
    Outcome unbounded = Run(b, 0);
    unbounded.executed = steps.executed;  // not counted without a budget
    EXPECT_TRUE(unbounded == steps);
    EXPECT_EQ(unbounded.message, steps.message);
    // Budgets that stop anywhere, inside a pair too.
    for (int64_t budget = 2; budget <= steps.executed + 1; ++budget) {
      SCOPED_TRACE(budget);
      EXPECT_TRUE(Run(b, budget) == steps);
    }
  }
};

TEST_F(FusedPairsTest, ArithmeticComparisonsAndConstantsAsSingleSteps) {
  ImageBuilder b;
  b.Enter(0, 3);
  b.PushInt(0x7FFFFFFF).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 0);  // wraps
  b.Local(kOpPushLocal, 0).Local(kOpPushLocal, 0).Op(kOpSub).Local(kOpStoreLocal, 1);
  b.PushInt(-7).Op(kOpPushShort).S16(3).Op(kOpMul).Local(kOpStoreLocal, 2);
  b.Local(kOpPushLocal, 0).Global(kOpStoreGlobal, 0).Local(kOpPushLocal, 2).Global(kOpStoreGlobal, 1);
  // for (i = 0; i < 6; i = i + 1) { if (i == 2) skip; if (s > i) s = s - i; else s = s + i }
  uint32_t top = b.Here();
  b.Local(kOpPushLocal, 1).Op(kOpPushByte).S8(6).Op(kOpLess);
  uint32_t exit = b.Jump(kOpJumpIfFalse);
  b.Local(kOpPushLocal, 1).Op(kOpPushByte).S8(2).Op(kOpEqual);
  uint32_t notTwo = b.Jump(kOpJumpIfFalse);
  uint32_t skip = b.Jump(kOpJump);
  b.Patch(notTwo, b.Here());
  b.Local(kOpPushLocal, 2).Local(kOpPushLocal, 1).Op(kOpGreater);
  uint32_t notGreater = b.Jump(kOpJumpIfFalse);
  b.Local(kOpPushLocal, 2).Local(kOpPushLocal, 1).Op(kOpSub).Local(kOpStoreLocal, 2);
  uint32_t joined = b.Jump(kOpJump);
  b.Patch(notGreater, b.Here());
  b.Local(kOpPushLocal, 2).Local(kOpPushLocal, 1).Op(kOpAdd).Local(kOpStoreLocal, 2);
  b.Patch(joined, b.Here());
  b.Patch(skip, b.Here());
  b.Local(kOpPushLocal, 1).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 1);
  b.Jump(kOpJump, top);
  b.Patch(exit, b.Here());
  b.Local(kOpPushLocal, 2).Global(kOpStoreGlobal, 2);
  // The other comparisons, each both ways, left on the stack or taken by JumpIfFalse.
  for (HOpcode op : {kOpNotEqual, kOpGreaterEqual, kOpLessEqual, kOpLess, kOpEqual, kOpGreater}) {
    for (int right : {-3, 4}) {
      b.PushInt(4).PushInt(right).Op(op);
      uint32_t j = b.Jump(kOpJumpIfFalse);
      b.Patch(j, b.Here());
      b.PushInt(4).PushInt(right).Op(op).Global(kOpStoreGlobal, 3);
    }
  }
  // Operands that are no plain Ints take the operators' own paths.
  b.PushFloat(1.5f).Op(kOpPushByte).S8(2).Op(kOpAdd).Local(kOpStoreLocal, 0);
  b.PushString("a").PushString("a").Op(kOpEqual).Global(kOpStoreGlobal, 4);
  b.Op(kOpPushTrue).Op(kOpPushByte).S8(1).Op(kOpLess).Global(kOpStoreGlobal, 5);
  // A text in a local, overwritten by a fused assignment: released.
  b.PushInt(5).PushInt(1).Sys("IntToText", 2).Op(kOpPushResult).Local(kOpStoreLocal, 0);
  b.Op(kOpPushByte).S8(1).Op(kOpPushByte).S8(2).Op(kOpAdd).Local(kOpStoreLocal, 0);
  // f(a) { return a - 1 }, called twice.
  b.PushInt(10);
  uint32_t c1 = b.Jump(kOpCall);
  b.Op(kOpPushResult);
  uint32_t c2 = b.Jump(kOpCall);
  b.Op(kOpPushResult).Global(kOpStoreGlobal, 0).Op(kOpReturn);
  uint32_t f = b.Here();
  b.Enter(1, 0).Local(kOpPushLocal, -2).Op(kOpPushByte).S8(1).Op(kOpSub).Op(kOpReturnValue);
  b.Patch(c1, f);
  b.Patch(c2, f);
  ExpectSameAsSingleSteps(b);
  Outcome o = Run(b, 0);
  EXPECT_EQ(o.state, 0);
  EXPECT_EQ(o.texts, 0);
  EXPECT_EQ(Global(0).i, 8);
  EXPECT_EQ(Global(1).i, -21);
  EXPECT_EQ(Global(2).i, -8);  // -21 + 0 + 1 + 3 + 4 + 5 (2 skipped, s never above i)
}

// The groups a local starts (a local and a constant or another local, then an assignment or
// a condition), with every comparison, with operands that are no plain Ints, and with a text
// overwritten by the assignment.
// `yields`: a ThreadNext after each group, where a run without a budget can be compared.
ImageBuilder LocalGroups(bool yields) {
  ImageBuilder b;
  b.Enter(0, 4);
  b.PushInt(3).Local(kOpStoreLocal, 0).PushInt(-9).Local(kOpStoreLocal, 1);
  const HOpcode pushes[] = {kOpPushByte, kOpPushShort, kOpPushInt, kOpPushLocal};
  for (HOpcode push : pushes) {
    for (HOpcode op : {kOpEqual, kOpNotEqual, kOpGreater, kOpGreaterEqual, kOpLess, kOpLessEqual}) {
      for (int right : {2, 3, 4}) {
        b.Local(kOpPushLocal, 0);
        if (push == kOpPushByte) b.Op(push).S8(static_cast<int8_t>(right));
        else if (push == kOpPushShort) b.Op(push).S16(static_cast<int16_t>(right * 1000 - 2997));
        else if (push == kOpPushInt) b.PushInt(right * 100000 - 299997);
        else b.Local(kOpPushLocal, right == 3 ? 0 : 1);
        b.Op(op);
        uint32_t j = b.Jump(kOpJumpIfFalse);
        if (yields) b.Sys("ThreadNext", 0);  // compared here, the slots above the top too
        b.Local(kOpPushLocal, 2).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 2);  // counts the true ones
        if (yields) b.Sys("ThreadNext", 0);
        b.Patch(j, b.Here());
        if (yields) b.Sys("ThreadNext", 0);
      }
    }
    b.Local(kOpPushLocal, 0);
    if (push == kOpPushLocal) b.Local(kOpPushLocal, 1);
    else if (push == kOpPushInt) b.PushInt(100000);
    else if (push == kOpPushShort) b.Op(push).S16(5);
    else b.Op(push).S8(5);
    b.Op(kOpSub).Local(kOpStoreLocal, 3);
    b.Local(kOpPushLocal, 3).Local(kOpPushLocal, 2).Op(kOpAdd).Local(kOpStoreLocal, 2);
  }
  b.Local(kOpPushLocal, 2).Global(kOpStoreGlobal, 0);
  // Not plain Ints: a float and a text as the left operand.
  b.PushFloat(2.5f).Local(kOpStoreLocal, 3);
  b.Local(kOpPushLocal, 3).Local(kOpPushLocal, 0).Op(kOpLess);
  uint32_t j = b.Jump(kOpJumpIfFalse);
  b.Patch(j, b.Here());
  b.Local(kOpPushLocal, 3).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 3);
  b.Local(kOpPushLocal, 3).Global(kOpStoreGlobal, 1);
  b.PushInt(5).PushInt(1).Sys("IntToText", 2).Op(kOpPushResult).Local(kOpStoreLocal, 3);
  b.Local(kOpPushLocal, 3).Local(kOpPushLocal, 0).Op(kOpAdd).Local(kOpStoreLocal, 1);
  // A text overwritten by a group's assignment: released.
  b.Local(kOpPushLocal, 0).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 3);
  b.Local(kOpPushLocal, 3).Global(kOpStoreGlobal, 2).Op(kOpReturn);
  return b;
}

TEST_F(FusedPairsTest, GroupsStartedByALocalRunAsTheirInstructionsDo) {
  ImageBuilder b = LocalGroups(false);
  ExpectSameAsSingleSteps(b);
  // At every yield, the whole stack as the single steps leave it.
  auto yields = [&](bool stepped) {
    Load(LocalGroups(true));
    HThread& t = thread(0);
    std::vector<std::vector<uint8_t>> seen;
    while (t.state == HThread::Running) {
      t.yieldNow = false;
      if (stepped) {
        while (t.state == HThread::Running && !t.yieldNow) sys().Execute(t, 1);
      } else {
        sys().Execute(t, 0);
      }
      std::vector<uint8_t> bytes(sizeof t.stack);
      std::memcpy(bytes.data(), static_cast<const void*>(t.stack), sizeof t.stack);
      seen.push_back(bytes);
    }
    return seen;
  };
  const auto stepped = yields(true);
  EXPECT_GT(stepped.size(), 100u);
  EXPECT_TRUE(yields(false) == stepped);
  Outcome o = Run(b, 0);
  EXPECT_EQ(o.texts, 0);
  EXPECT_EQ(Global(2).i, 4);
  EXPECT_EQ(Global(1).type, HValueType::Float);
}

TEST_F(FusedPairsTest, FaultsInsideAPairNameTheFaultyInstruction) {
  const std::function<void(ImageBuilder&)> cases[] = {
      [](ImageBuilder& b) { b.Op(kOpPushByte).S8(1).Op(kOpPushByte).S8(2).Op(kOpAdd).Local(kOpStoreLocal, -100); },
      [](ImageBuilder& b) { b.Op(kOpPushByte).S8(1).Op(kOpPushByte).S8(2).Op(kOpSub).Local(kOpStoreLocal, 1); },
      [](ImageBuilder& b) { b.PushInt(2).PushInt(1).Op(kOpLess).Jump(kOpJumpIfFalse, 100000); },
      [](ImageBuilder& b) { b.PushInt(2).Op(kOpPushByte).S8(1).Op(kOpLess).Jump(kOpJumpIfFalse, 100000); },
      [](ImageBuilder& b) { b.PushInt(2).Op(kOpPushByte).S8(1).Op(kOpEqual).Jump(kOpJumpIfFalse, 100000); },
  };
  for (const auto& code : cases) {
    ImageBuilder b;
    b.Enter(0, 0);
    for (int i = 0; i < 6; ++i) b.Op(kOpNop);
    code(b);
    Outcome steps = Run(b, 1);
    Outcome unbounded = Run(b, 0);
    EXPECT_EQ(steps.message.substr(0, 20), std::string(kMsgScriptBadCode).substr(0, 20)) << steps.message;
    EXPECT_EQ(unbounded.message, steps.message);
  }
}

// The same for the groups a local starts: the store's slot, the second local, the jump target.
TEST_F(FusedPairsTest, FaultsInsideALocalGroupNameTheFaultyInstruction) {
  const std::function<void(ImageBuilder&)> cases[] = {
      [](ImageBuilder& b) { b.PushInt(2).Local(kOpPushLocal, 0).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 1); },
      [](ImageBuilder& b) { b.PushInt(2).Local(kOpPushLocal, 0).Local(kOpPushLocal, 2).Op(kOpAdd).Local(kOpStoreLocal, 0); },
      [](ImageBuilder& b) { b.PushInt(2).Local(kOpPushLocal, 0).Op(kOpPushByte).S8(1).Op(kOpLess).Jump(kOpJumpIfFalse, 100000); },
      [](ImageBuilder& b) { b.PushInt(2).Local(kOpPushLocal, 0).Local(kOpPushLocal, 0).Op(kOpGreater).Jump(kOpJumpIfFalse, 100000); },
  };
  for (const auto& code : cases) {
    ImageBuilder b;
    b.Enter(0, 0);
    for (int i = 0; i < 6; ++i) b.Op(kOpNop);
    code(b);
    Outcome steps = Run(b, 1);
    Outcome unbounded = Run(b, 0);
    EXPECT_EQ(steps.message.substr(0, 20), std::string(kMsgScriptBadCode).substr(0, 20)) << steps.message;
    EXPECT_EQ(unbounded.message, steps.message);
  }
}

}  // namespace
