// The interpreter: instructions, frames, the result register, the stack's bounds, and the
// run-time refusal of code no valid image holds.
#include <cstring>

#include "res/cp932.h"
#include "res/messages.h"
#include "script/fusion.h"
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
    int64_t executed = 0;
    std::string message = RaisedMessage([&] {
      executed = sys().Execute(t, first);
      while (t.state == HThread::Running && !t.yieldNow) executed += sys().Execute(t, 1);
    });
    Outcome o = Capture(executed);
    o.message = message;
    return o;
  }

  // The thread's and the machine's state now.
  Outcome Capture(int64_t executed) {
    HThread& t = thread(0);
    Outcome o;
    o.executed = executed;
    uint8_t b8[8];
    auto put = [&](const HValue& v) {
      v.ToBytes(b8);
      o.bytes.insert(o.bytes.end(), b8, b8 + 8);
    };
    for (const HValue& v : t.stack) put(v);
    put(t.result);
    for (int i = 0; i < 6; ++i) put(Global(i));
    // The pools as saved (every array's capacity, count, lastMid and entries) and the
    // thread's own counts.
    HByteBuffer pools;
    sys().arrays.Save(pools);
    sys().texts.Save(pools);
    o.bytes.insert(o.bytes.end(), pools.data, pools.data + pools.position);
    const auto* refs = reinterpret_cast<const uint8_t*>(t.textRefs);
    o.bytes.insert(o.bytes.end(), refs, refs + sizeof t.textRefs);
    refs = reinterpret_cast<const uint8_t*>(t.arrayRefs);
    o.bytes.insert(o.bytes.end(), refs, refs + sizeof t.arrayRefs);
    o.sp = t.sp, o.fp = t.fp, o.pc = t.pc, o.state = t.state, o.texts = sys().texts.inUse;
    return o;
  }

  // A load leaves the slots above the new stack's top as the last run left them: cleared
  // first, so that runs compared slot by slot all start from the same bytes.
  void LoadOnCleanStack(const ImageBuilder& b) {
    std::memset(static_cast<void*>(thread(0).stack), 0, sizeof thread(0).stack);
    Load(b);
  }
  // The thread's stack, the array and text pools and its text references at each of its
  // yields, the image run one instruction at a time (stepped) or as the interpreter runs it.
  std::vector<std::vector<uint8_t>> StatesAtYields(const ImageBuilder& b, bool stepped) {
    LoadOnCleanStack(b);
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
      HByteBuffer pools;
      sys().arrays.Save(pools);
      sys().texts.Save(pools);
      bytes.insert(bytes.end(), pools.data, pools.data + pools.position);
      const auto* refs = reinterpret_cast<const uint8_t*>(t.textRefs);
      bytes.insert(bytes.end(), refs, refs + sizeof t.textRefs);
      seen.push_back(bytes);
    }
    return seen;
  }

  // A run with a budget stops where that many single steps stop, in the same state, at
  // every budget (a fused step never runs past it).
  void ExpectSameStopsAsSingleSteps(const ImageBuilder& b) {
    LoadOnCleanStack(b);
    HThread& t = thread(0);
    t.yieldNow = false;
    std::vector<Outcome> stops{Capture(0)};
    while (t.state == HThread::Running && !t.yieldNow) {
      int64_t n = sys().Execute(t, 1);
      stops.push_back(Capture(stops.back().executed + n));
    }
    ASSERT_GT(stops.size(), 10u);
    for (size_t budget = 2; budget < stops.size(); ++budget) {
      SCOPED_TRACE(budget);
      LoadOnCleanStack(b);
      thread(0).yieldNow = false;
      const int64_t n = sys().Execute(thread(0), static_cast<int64_t>(budget));
      EXPECT_TRUE(Capture(n) == stops[budget]);
    }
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
  auto yields = [&](bool stepped) { return StatesAtYields(LocalGroups(true), stepped); };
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

// The sequences the interpreter runs as one step when the image is loaded (loop steps with
// their jump back, conditions on a local, assignments, element updates), each with operands
// that take its fast path and operands that make it run instruction by instruction: keys
// outside the array's run of keys or missing, a second array, a container that is no array,
// a counted element or stored-over value, a key that is no Int. A jump into the middle of a
// sequence runs the rest of it. `yields`: a ThreadNext after each group, where the whole
// stack of a run without a budget is compared with the single steps'.
ImageBuilder FusedSequences(bool yields) {
  ImageBuilder b;
  auto next = [&] {
    if (yields) b.Sys("ThreadNext", 0);
  };
  // Locals: 0 t (an array), 1 j, 2 u (another array), 3 k, 4 a text or a float, 5 an Int.
  b.Enter(0, 6);
  for (int k = 0; k < 8; ++k) b.PushInt(k).PushInt(k * 10).Local(kOpStoreLocalElement, 0);
  b.PushInt(0).PushInt(7).Local(kOpStoreLocalElement, 2).PushInt(1).PushInt(8).Local(kOpStoreLocalElement, 2);
  b.PushInt(9).Local(kOpStoreLocal, 5);
  next();
  // Loops stepping by each constant width, up and down, with each update of an element.
  struct Loop {
    int32_t from, to;
    HOpcode compare, stepPush, stepOp;
    int32_t step;
    HOpcode push, op;
    int32_t k;
  };
  const Loop loops[] = {
      {0, 8, kOpLess, kOpPushByte, kOpAdd, 1, kOpPushByte, kOpAdd, 1},
      {7, 0, kOpGreaterEqual, kOpPushByte, kOpSub, 1, kOpPushShort, kOpSub, 300},
      {0, 7, kOpLessEqual, kOpPushShort, kOpAdd, 2, kOpPushInt, kOpAdd, 100000},
      {1, 9, kOpNotEqual, kOpPushInt, kOpAdd, 4, kOpPushInt, kOpSub, -70000},
      {9, 1, kOpGreater, kOpPushShort, kOpSub, 3, kOpPushShort, kOpAdd, 1000},
      {7, -1, kOpNotEqual, kOpPushInt, kOpSub, 2, kOpPushByte, kOpSub, -5},
  };
  auto pushConstant = [&](HOpcode push, int32_t v) {
    if (push == kOpPushByte) b.Op(push).S8(static_cast<int8_t>(v));
    else if (push == kOpPushShort) b.Op(push).S16(static_cast<int16_t>(v));
    else b.PushInt(v);
  };
  for (const Loop& l : loops) {
    b.PushInt(l.from).Local(kOpStoreLocal, 1);
    uint32_t top = b.Here();
    b.Local(kOpPushLocal, 1);
    pushConstant(l.to == 8 || l.to == 7 ? kOpPushByte : l.to == 9 ? kOpPushShort : kOpPushInt, l.to);
    b.Op(l.compare);
    uint32_t exit = b.Jump(kOpJumpIfFalse);
    b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 1).Local(kOpIndexLocal, 0);
    pushConstant(l.push, l.k);
    b.Op(l.op).Local(kOpStoreLocalElement, 0);
    next();
    b.Local(kOpPushLocal, 1);
    pushConstant(l.stepPush, l.step);
    b.Op(l.stepOp).Local(kOpStoreLocal, 1).Jump(kOpJump, top);
    b.Patch(exit, b.Here());
    next();
  }
  // Element updates that run instruction by instruction, one after the other:
  auto update = [&](int8_t keyLocal, int8_t fromLocal, int8_t source, int32_t k, int8_t target) {
    b.Local(kOpPushLocal, keyLocal).Local(kOpPushLocal, fromLocal).Local(kOpIndexLocal, source);
    pushConstant(kOpPushByte, k);
    b.Op(kOpAdd).Local(kOpStoreLocalElement, target);
    next();
  };
  b.PushInt(1).Local(kOpStoreLocal, 3);
  update(3, 3, 2, 5, 0);                                // from the other array
  update(3, 1, 0, 1, 2);                                // j (-1) is no key of t: t[1] = False + 1
  b.PushInt(20).Local(kOpStoreLocal, 3);
  update(3, 3, 0, 1, 0);                                // a new key above all others
  b.PushInt(-5).Local(kOpStoreLocal, 3);
  update(3, 3, 0, 1, 0);                                // a key below all: the run is broken
  b.PushInt(3).Local(kOpStoreLocal, 3);
  update(3, 3, 0, 1, 0);                                // found by bisection now
  update(3, 3, 5, 1, 0);                                // the container is an Int
  b.PushInt(2).PushInt(5).PushInt(1).Sys("IntToText", 2).Op(kOpPushResult).Local(kOpStoreLocalElement, 2);
  b.PushInt(2).Local(kOpStoreLocal, 3);
  update(3, 3, 2, 1, 0);                                // a counted element: "5" + 1
  update(3, 1, 0, 2, 2);                                // a counted value stored over
  b.PushFloat(2.0f).Local(kOpStoreLocal, 4);
  update(4, 3, 0, 1, 0);                                // a key that is no Int
  update(3, 4, 0, 1, 0);
  // Assignments and conditions over a text and a float, and one storing over a text.
  b.Local(kOpPushLocal, 4).Local(kOpPushLocal, 5).Op(kOpAdd).Local(kOpStoreLocal, 3);
  b.PushInt(5).PushInt(1).Sys("IntToText", 2).Op(kOpPushResult).Local(kOpStoreLocal, 4);
  b.Local(kOpPushLocal, 5).Local(kOpPushLocal, 5).Op(kOpSub).Local(kOpStoreLocal, 4);  // the text released
  next();
  b.PushInt(5).PushInt(1).Sys("IntToText", 2).Op(kOpPushResult).Local(kOpStoreLocal, 4);
  b.Local(kOpPushLocal, 4).Op(kOpPushByte).S8(1).Op(kOpLess);
  uint32_t j = b.Jump(kOpJumpIfFalse);
  b.Patch(j, b.Here());
  b.Local(kOpPushLocal, 4).Local(kOpPushLocal, 5).Op(kOpEqual);
  j = b.Jump(kOpJumpIfFalse);
  b.Patch(j, b.Here());
  b.Local(kOpPushLocal, 5).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 4);  // the text released
  next();
  // Into the middle of a loop step: its constant, operator and store, then the jump.
  b.Local(kOpPushLocal, 5);
  j = b.Jump(kOpJump);
  uint32_t skipped = b.Jump(kOpJump);
  b.Local(kOpPushLocal, 5);
  b.Patch(j, b.Here());
  b.Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 5);
  b.Patch(skipped, b.Here());
  b.Jump(kOpJump, b.Here() + 5);
  next();
  // The arrays' values out: t[0], t[7], u's count through t[20].
  b.PushInt(0).Local(kOpIndexLocal, 0).Global(kOpStoreGlobal, 0);
  b.PushInt(7).Local(kOpIndexLocal, 0).Global(kOpStoreGlobal, 1);
  b.PushInt(20).Local(kOpIndexLocal, 0).Global(kOpStoreGlobal, 2);
  b.Local(kOpPushLocal, 5).Global(kOpStoreGlobal, 3);
  b.Local(kOpPushLocal, 0).Global(kOpStoreGlobal, 4);
  b.Local(kOpPushLocal, 2).Global(kOpStoreGlobal, 5);
  b.Op(kOpReturn);
  return b;
}

TEST_F(FusedPairsTest, LoopStepsConditionsAndElementUpdatesRunAsTheirInstructionsDo) {
  ImageBuilder b = FusedSequences(false);
  ExpectSameAsSingleSteps(b);
  ExpectSameStopsAsSingleSteps(b);
  ExpectSameStopsAsSingleSteps(LocalGroups(false));
  auto yields = [&](bool stepped) { return StatesAtYields(FusedSequences(true), stepped); };
  const auto stepped = yields(true);
  EXPECT_GT(stepped.size(), 40u);
  EXPECT_TRUE(yields(false) == stepped);
  Outcome o = Run(b, 0);
  EXPECT_EQ(o.state, 0);
  // t[7]: the first, second and last loops pass over key 7.
  EXPECT_EQ(Global(1).i, 70 + 1 - 300 + 5);
  EXPECT_EQ(Global(3).i, 10);
  ASSERT_EQ(Global(4).type, T::Array);
  EXPECT_EQ(sys().arrays.arrays[Global(4).u].data[0].key, -5);
}

// The general paths the interpreter runs inline: division and modulo (by zero, by -1, of the
// smallest Int), multiplication, division and modulo by a constant, every comparison of a
// local with a constant, comparisons of strings and texts (the same text on both sides, a
// text freed by the comparison, a String and a Text, an Int and a text through the table),
// copies and drops of texts and arrays (pushed, stored over, loaded from an element). Each
// result goes into element k of the array in local 0, so that the pools compared hold every
// one. `yields`: a ThreadNext after each result.
ImageBuilder GeneralPaths(bool yields) {
  ImageBuilder b;
  int key = 0;
  // Locals: 0 the results, 1 and 2 Ints, 3 and 4 texts, 5 an array of texts and arrays.
  auto result = [&] {  // the value on top stored as results[key]
    b.Local(kOpStoreLocal, 7);
    b.PushInt(key++).Local(kOpPushLocal, 7).Local(kOpStoreLocalElement, 0);
    if (yields) b.Sys("ThreadNext", 0);
  };
  b.Enter(0, 12);
  b.PushInt(-1).PushInt(0).Local(kOpStoreLocalElement, 0);
  const int32_t pairs[][2] = {{17, 5}, {-17, 5}, {17, -5}, {INT32_MIN, -1}, {7, 0}, {0, 3}, {-7, -1}, {INT32_MAX, 2},
                              {-17, 4}, {INT32_MIN, 2}, {-1, 8}, {7, 1}, {INT32_MIN, 64}, {-64, 64}, {100, -4}};
  for (const auto& p : pairs) {
    b.PushInt(p[0]).Local(kOpStoreLocal, 1).PushInt(p[1]).Local(kOpStoreLocal, 2);
    for (HOpcode op : {kOpDiv, kOpMod, kOpMul}) {
      b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 2).Op(op);  // the operator's own handler
      result();
      b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 2).Op(op).Local(kOpStoreLocal, 3);  // an assignment
      b.Local(kOpPushLocal, 3);
      result();
      b.Local(kOpPushLocal, 1).PushInt(p[1]).Op(op);  // by a constant
      result();
      b.Local(kOpPushLocal, 1).PushInt(p[1]).Op(op).Local(kOpStoreLocal, 3);
      b.Local(kOpPushLocal, 3);
      result();
      if (p[1] >= -128 && p[1] <= 127) {
        b.Local(kOpPushLocal, 1).Op(kOpPushByte).S8(static_cast<int8_t>(p[1])).Op(op);
        result();
      }
      b.Local(kOpPushLocal, 1).Op(kOpPushShort).S16(static_cast<int16_t>(p[1])).Op(op);
      uint32_t j = b.Jump(kOpJumpIfFalse);  // the result as a condition (always true)
      b.Patch(j, b.Here());
    }
    // Every comparison with a constant, kept and as a condition.
    for (HOpcode op : {kOpEqual, kOpNotEqual, kOpGreater, kOpGreaterEqual, kOpLess, kOpLessEqual}) {
      b.Local(kOpPushLocal, 1).PushInt(p[1]).Op(op);
      result();
      b.Local(kOpPushLocal, 1).Op(kOpPushShort).S16(static_cast<int16_t>(p[1])).Op(op);
      uint32_t j = b.Jump(kOpJumpIfFalse);
      b.PushInt(1);
      result();
      b.Patch(j, b.Here());
    }
  }
  // Operands that are no plain Ints: the operators' own paths.
  b.PushFloat(7.5f).PushInt(2).Op(kOpDiv);
  result();
  b.PushFloat(7.5f).PushInt(2).Op(kOpMod);
  result();
  b.Op(kOpPushTrue).PushInt(2).Op(kOpDiv);
  result();
  // Texts: "5" in local 3, "012" in local 4.
  b.PushInt(5).PushInt(1).Sys("IntToText", 2).Op(kOpPushResult).Local(kOpStoreLocal, 3);
  b.PushInt(12).PushInt(3).Sys("IntToText", 2).Op(kOpPushResult).Local(kOpStoreLocal, 4);
  auto pushOperand = [&](int which) {
    switch (which) {
      case 0: b.Local(kOpPushLocal, 3); break;
      case 1: b.Local(kOpPushLocal, 4); break;
      case 2: b.PushString("5"); break;
      case 3: b.PushString("a-b"); break;
      case 4: b.PushString("ab"); break;
      case 5: b.PushString("B"); break;
      case 6: b.PushInt(5).PushInt(1).Sys("IntToText", 2).Op(kOpPushResult); break;  // freed by the comparison
      default: b.PushInt(5); break;
    }
  };
  const int textPairs[][2] = {{0, 1}, {1, 0}, {0, 0}, {2, 0}, {0, 2}, {3, 4}, {4, 3}, {5, 4}, {4, 5}, {6, 2}, {2, 6}, {6, 6}, {7, 0}, {0, 7}, {1, 5}};
  for (HOpcode op : {kOpEqual, kOpNotEqual, kOpGreater, kOpGreaterEqual, kOpLess, kOpLessEqual}) {
    for (const auto& p : textPairs) {
      pushOperand(p[0]);
      pushOperand(p[1]);
      b.Op(op);
      result();
      pushOperand(p[0]);
      pushOperand(p[1]);
      b.Op(op);
      uint32_t j = b.Jump(kOpJumpIfFalse);
      b.PushInt(1);
      result();
      b.Patch(j, b.Here());
    }
  }
  // Texts and arrays as elements: loaded (copied), stored over (dropped), pushed.
  b.PushInt(0).Local(kOpPushLocal, 3).Local(kOpStoreLocalElement, 5);
  b.PushInt(1).Local(kOpPushLocal, 4).Local(kOpStoreLocalElement, 5);
  b.PushInt(2).Local(kOpPushLocal, 0).Local(kOpStoreLocalElement, 5);
  for (int k : {0, 1, 2, 1, 0, 5}) {
    b.PushInt(k).Local(kOpIndexLocal, 5).Local(kOpStoreLocal, 2);
    b.Local(kOpPushLocal, 2).Local(kOpPushLocal, 2).Op(kOpEqual);
    result();
  }
  b.Local(kOpPushLocal, 4).Local(kOpStoreLocal, 3);  // "5" dropped by its last local: only the element keeps it
  b.PushInt(0).Local(kOpIndexLocal, 5).PushString("5").Op(kOpEqual);
  result();
  b.PushInt(0).Op(kOpPushFalse).Local(kOpStoreLocalElement, 5);  // "5" freed
  // Texts compared from two locals as a condition (the same text in both, a string, a text
  // and an Int through the table).
  b.PushString("ab").Local(kOpStoreLocal, 10);
  b.PushInt(7).PushInt(2).Sys("IntToText", 2).Op(kOpPushResult).Local(kOpStoreLocal, 2);  // "07"
  const int localPairs[][2] = {{3, 2}, {2, 3}, {3, 4}, {3, 3}, {10, 3}, {4, 10}, {10, 10}, {1, 3}, {3, 1}};
  for (HOpcode op : {kOpEqual, kOpNotEqual, kOpGreater, kOpGreaterEqual, kOpLess, kOpLessEqual}) {
    for (const auto& p : localPairs) {
      b.Local(kOpPushLocal, static_cast<int8_t>(p[0])).Local(kOpPushLocal, static_cast<int8_t>(p[1])).Op(op);
      uint32_t j = b.Jump(kOpJumpIfFalse);
      b.PushInt(1);
      result();
      b.Patch(j, b.Here());
    }
  }
  // Loops stepping by a local, up and down, storing false and true into elements (keys in
  // the run, appended, inserted below the others, over a counted value, into a local that is
  // no array yet) and branching on elements (in the run, missing, a text, no array).
  b.PushInt(3).Local(kOpStoreLocal, 11);
  b.PushInt(0).Local(kOpStoreLocal, 9);
  uint32_t top = b.Here();
  b.Local(kOpPushLocal, 9).Op(kOpPushByte).S8(20).Op(kOpLess);
  uint32_t exit = b.Jump(kOpJumpIfFalse);
  b.Local(kOpPushLocal, 9).Op(kOpPushTrue).Local(kOpStoreLocalElement, 8);
  b.Local(kOpPushLocal, 9).Local(kOpIndexLocal, 8);
  uint32_t j = b.Jump(kOpJumpIfFalse);
  b.Local(kOpPushLocal, 9).Op(kOpPushFalse).Local(kOpStoreLocalElement, 8);
  b.Patch(j, b.Here());
  b.Local(kOpPushLocal, 9).Local(kOpPushLocal, 11).Op(kOpAdd).Local(kOpStoreLocal, 9).Jump(kOpJump, top);
  b.Patch(exit, b.Here());
  for (int k : {4, 5, -2, 1000, 3}) {  // in the run, missing, below, far above, in the run
    b.PushInt(k).Local(kOpStoreLocal, 9);
    b.Local(kOpPushLocal, 9).Local(kOpIndexLocal, 8);
    uint32_t no = b.Jump(kOpJumpIfFalse);
    b.Local(kOpPushLocal, 9).Op(kOpPushFalse).Local(kOpStoreLocalElement, 8);
    b.Patch(no, b.Here());
    b.Local(kOpPushLocal, 9).Op(kOpPushTrue).Local(kOpStoreLocalElement, 8);
  }
  b.PushInt(1).Local(kOpStoreLocal, 9);
  b.Local(kOpPushLocal, 9).Local(kOpIndexLocal, 5);  // a text element: true, released
  uint32_t textBranch = b.Jump(kOpJumpIfFalse);
  b.Patch(textBranch, b.Here());
  b.Local(kOpPushLocal, 9).Op(kOpPushTrue).Local(kOpStoreLocalElement, 5);  // over a text
  b.Local(kOpPushLocal, 9).Local(kOpIndexLocal, 1);  // no array
  uint32_t noArray = b.Jump(kOpJumpIfFalse);
  b.Patch(noArray, b.Here());
  b.Local(kOpPushLocal, 9).Op(kOpPushFalse).Local(kOpStoreLocalElement, 6);  // makes local 6 an array
  b.PushInt(40).Local(kOpStoreLocal, 9);
  uint32_t down = b.Here();
  b.Local(kOpPushLocal, 9).Op(kOpPushByte).S8(0).Op(kOpGreater);
  uint32_t downExit = b.Jump(kOpJumpIfFalse);
  b.Local(kOpPushLocal, 9).Op(kOpPushTrue).Local(kOpStoreLocalElement, 6);  // below all others: inserted
  b.Local(kOpPushLocal, 9).Local(kOpPushLocal, 11).Op(kOpSub).Local(kOpStoreLocal, 9).Jump(kOpJump, down);
  b.Patch(downExit, b.Here());
  b.Local(kOpPushLocal, 8).Global(kOpStoreGlobal, 2);
  b.Local(kOpPushLocal, 6).Global(kOpStoreGlobal, 3);
  b.Local(kOpPushLocal, 0).Global(kOpStoreGlobal, 0);
  b.Local(kOpPushLocal, 5).Global(kOpStoreGlobal, 1);
  b.Op(kOpReturn);
  return b;
}

TEST_F(FusedPairsTest, GeneralPathsRunAsTheirInstructionsDo) {
  ExpectSameAsSingleSteps(GeneralPaths(false));
  ExpectSameStopsAsSingleSteps(GeneralPaths(false));
  auto yields = [&](bool stepped) { return StatesAtYields(GeneralPaths(true), stepped); };
  const auto stepped = yields(true);
  EXPECT_GT(stepped.size(), 300u);
  EXPECT_TRUE(yields(false) == stepped);
  // The values themselves, as the operators define them.
  Outcome o = Run(GeneralPaths(false), 0);
  EXPECT_EQ(o.state, 0);
  ASSERT_EQ(Global(0).type, T::Array);
  HArray& r = sys().arrays.arrays[Global(0).u];
  auto at = [&](int k) { return r.Find(k)->value; };
  // 17 / 5, 17 mod 5, 17 * 5 in each of their forms; then -2147483648 / -1 and mod -1, 7 / 0.
  EXPECT_EQ(at(0).i, 3);
  EXPECT_EQ(at(4).i, 3);
  EXPECT_EQ(at(5).i, 2);
  EXPECT_EQ(at(10).i, 85);
  const int perPair = 3 * 5 + 6 * 2;  // five results per operator (the byte form fits), two per comparison
  EXPECT_EQ(at(perPair).i, -3);           // -17 / 5
  EXPECT_EQ(at(perPair + 5).i, -2);       // -17 mod 5
  EXPECT_EQ(at(2 * perPair + 5).i, 2);    // 17 mod -5
  EXPECT_EQ(at(3 * perPair).i, INT32_MIN);     // -2147483648 / -1
  EXPECT_EQ(at(3 * perPair + 5).i, 0);         // -2147483648 mod -1
  EXPECT_EQ(at(4 * perPair).i, 0);             // 7 / 0
  EXPECT_EQ(at(4 * perPair + 5).i, 0);         // 7 mod 0
  // The comparisons of strings and texts as the tables give them: equality byte-exact, order
  // the script's (an Int and a text: only NotEqual, GreaterEqual and LessEqual are true).
  const char* const operands[] = {"5", "012", "5", "a-b", "ab", "B", "5", nullptr};
  const int textPairs[][2] = {{0, 1}, {1, 0}, {0, 0}, {2, 0}, {0, 2}, {3, 4}, {4, 3}, {5, 4}, {4, 5}, {6, 2}, {2, 6}, {6, 6}, {7, 0}, {0, 7}, {1, 5}};
  // Every form of every pair, as the operators define them on Ints.
  const int32_t pairs[][2] = {{17, 5}, {-17, 5}, {17, -5}, {INT32_MIN, -1}, {7, 0}, {0, 3}, {-7, -1}, {INT32_MAX, 2},
                              {-17, 4}, {INT32_MIN, 2}, {-1, 8}, {7, 1}, {INT32_MIN, 64}, {-64, 64}, {100, -4}};
  const int pairCount = static_cast<int>(sizeof pairs / sizeof pairs[0]);
  for (int p = 0; p < pairCount; ++p) {
    const int32_t a = pairs[p][0], b = pairs[p][1];
    const int32_t want[3] = {b == 0 ? 0 : b == -1 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a / b,
                             b == 0 || b == -1 ? 0 : a % b,
                             static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b))};
    for (int op = 0; op < 3; ++op)
      for (int form = 0; form < 5; ++form) EXPECT_EQ(at(p * perPair + op * 5 + form).i, want[op]) << a << " " << b << " " << op;
  }
  int k = pairCount * perPair + 3;
  for (int op = 0; op < 6; ++op) {
    for (const auto& p : textPairs) {
      const char *x = operands[p[0]], *y = operands[p[1]];
      bool want;
      if (!x || !y) {
        want = op == 1 || op == 3 || op == 5;
      } else {
        const int order = CompareScriptText(x, y);
        const bool same = std::strcmp(x, y) == 0;
        const bool truths[] = {same, !same, order > 0, order >= 0, order < 0, order <= 0};
        want = truths[op];
      }
      SCOPED_TRACE(k);
      EXPECT_EQ(at(k).type, want ? T::True : T::False);
      EXPECT_EQ(r.Find(k + 1) != nullptr, want);  // the condition's branch
      k += 2;
    }
  }
  // Every text is freed: "5" with its element, "012" (the locals' and an element's) when its
  // element was stored over and the locals let go.
  EXPECT_EQ(o.texts, 0);
}

// The operand forms of the operators (a local or a constant pushed and taken at once: the
// right operand a local over the left on the stack, two locals, a local and a constant of
// each width), for each of the eleven operators that have them, on Int pairs (by zero, the
// smallest Int by -1, wrapping) and on operands that are no plain Ints (a float, a text, a
// string, True), with nothing after the operator, an assignment, or a condition. Local 6 is
// the first temporary: pushed as the right operand of a form whose left is that very copy.
// Each result goes into element k of the array in local 0. `yields`: a ThreadNext after each.
// One image per operator, so that the runs at every budget stay short.
const HOpcode kFormOperators[] = {kOpAdd, kOpSub, kOpMul, kOpDiv, kOpMod, kOpEqual,
                                  kOpNotEqual, kOpGreater, kOpGreaterEqual, kOpLess, kOpLessEqual};
const int32_t kFormPairs[][2] = {{17, 5}, {-17, 4}, {INT32_MIN, -1}, {7, 0}, {3, 3}, {INT32_MAX, 1}, {-300, 40000}};
constexpr int kFormsPerPair = 5 * 3 + 2;  // five forms, each kept, assigned, and as a condition; then x op x twice

ImageBuilder OperandForms(HOpcode op, bool yields) {
  ImageBuilder b;
  int key = 0;
  auto result = [&] {  // the value on top stored as results[key]
    b.Local(kOpStoreLocal, 5);
    b.PushInt(key++).Local(kOpPushLocal, 5).Local(kOpStoreLocalElement, 0);
    if (yields) b.Sys("ThreadNext", 0);
  };
  // After the form: kept, assigned to local 3, or a condition (the true branch stores 1 at
  // the next key, which stays missing otherwise).
  auto ending = [&](int how) {
    if (how == 1) b.Local(kOpStoreLocal, 3).Local(kOpPushLocal, 3);
    if (how == 2) {
      uint32_t j = b.Jump(kOpJumpIfFalse);
      b.PushInt(1);
      ++key;
      result();
      b.Patch(j, b.Here());
      return;
    }
    result();
    ++key;
  };
  auto constant = [&](int width, int32_t v) {
    if (width == 0) b.Op(kOpPushByte).S8(static_cast<int8_t>(v));
    else if (width == 1) b.Op(kOpPushShort).S16(static_cast<int16_t>(v));
    else b.PushInt(v);
  };
  b.Enter(0, 6);
  b.PushInt(-1).PushInt(0).Local(kOpStoreLocalElement, 0);
  for (const auto& p : kFormPairs) {
    b.PushInt(p[0]).Local(kOpStoreLocal, 1).PushInt(p[1]).Local(kOpStoreLocal, 2);
    const int width = p[1] >= -128 && p[1] <= 127 ? 0 : p[1] >= -32768 && p[1] <= 32767 ? 1 : 2;
    for (int how = 0; how < 3; ++how) {
      b.Local(kOpPushLocal, 1).Op(kOpNop).Local(kOpPushLocal, 2).Op(op);  // the right operand a local
      ending(how);
      b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 2).Op(op);  // two locals
      ending(how);
      b.Local(kOpPushLocal, 1);  // a local and a constant, the narrowest push it fits
      constant(width, p[1]);
      b.Op(op);
      ending(how);
      b.Local(kOpPushLocal, 1);  // the same constant in the next wider push
      constant(width == 2 ? 2 : width + 1, p[1]);
      b.Op(op);
      ending(how);
      b.Local(kOpPushLocal, 1).Op(kOpNop);  // the right operand a constant over the left
      constant(width, p[1]);
      b.Op(op);
      ending(how);
    }
    b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 6).Op(op);  // x op x: the second push copies the first
    ending(0);
    b.Local(kOpPushLocal, 2).Op(kOpNop).Local(kOpPushLocal, 6).Op(op);
    ending(0);
  }
  // Operands that are no plain Ints, on either side: a float, a text, a string, True.
  b.PushFloat(2.5f).Local(kOpStoreLocal, 1);
  b.PushInt(5).PushInt(1).Sys("IntToText", 2).Op(kOpPushResult).Local(kOpStoreLocal, 2);
  b.PushString("ab").Local(kOpStoreLocal, 4);
  const int mixed[][2] = {{1, 3}, {3, 1}, {2, 3}, {3, 2}, {2, 2}, {2, 4}, {4, 2}, {4, 4}, {1, 1}};
  for (const auto& p : mixed) {
    b.PushInt(7).Local(kOpStoreLocal, 3);
    b.Local(kOpPushLocal, static_cast<int8_t>(p[0])).Op(kOpNop).Local(kOpPushLocal, static_cast<int8_t>(p[1])).Op(op);
    ending(0);
    b.Local(kOpPushLocal, static_cast<int8_t>(p[0])).Local(kOpPushLocal, static_cast<int8_t>(p[1])).Op(op);
    ending(1);
    b.Local(kOpPushLocal, static_cast<int8_t>(p[0])).Op(kOpPushByte).S8(2).Op(op);
    ending(0);
    b.Op(kOpPushTrue).Local(kOpPushLocal, 3).Op(op);
    ending(0);
    b.Local(kOpPushLocal, static_cast<int8_t>(p[0])).Op(kOpNop).Op(kOpPushByte).S8(3).Op(op);
    ending(2);
  }
  b.Local(kOpPushLocal, 0).Global(kOpStoreGlobal, 0);
  b.Op(kOpReturn);
  return b;
}

// What the operators give on two Ints; a comparison 1 for true.
int32_t FormResult(HOpcode op, int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case kOpAdd: return static_cast<int32_t>(ua + ub);
    case kOpSub: return static_cast<int32_t>(ua - ub);
    case kOpMul: return static_cast<int32_t>(ua * ub);
    case kOpDiv: return b == 0 ? 0 : b == -1 ? static_cast<int32_t>(0u - ua) : a / b;
    case kOpMod: return b == 0 || b == -1 ? 0 : a % b;
    case kOpEqual: return a == b;
    case kOpNotEqual: return a != b;
    case kOpGreater: return a > b;
    case kOpGreaterEqual: return a >= b;
    case kOpLess: return a < b;
    default: return a <= b;
  }
}

TEST_F(FusedPairsTest, OperandFormsRunAsTheirInstructionsDo) {
  for (HOpcode op : kFormOperators) {
    SCOPED_TRACE(testing::Message() << "operator " << op);
    ExpectSameAsSingleSteps(OperandForms(op, false));
    ExpectSameStopsAsSingleSteps(OperandForms(op, false));
    auto yields = [&](bool stepped) { return StatesAtYields(OperandForms(op, true), stepped); };
    const auto stepped = yields(true);
    EXPECT_GT(stepped.size(), 100u);
    EXPECT_TRUE(yields(false) == stepped);
    // Every form of every Int pair gives what the operator gives.
    Outcome o = Run(OperandForms(op, false), 0);
    EXPECT_EQ(o.state, 0);
    ASSERT_EQ(Global(0).type, T::Array);
    HArray& r = sys().arrays.arrays[Global(0).u];
    int k = 0;
    const bool comparison = op >= kOpEqual;
    for (const auto& p : kFormPairs) {
      SCOPED_TRACE(testing::Message() << op << " " << p[0] << " " << p[1]);
      const int32_t want = FormResult(op, p[0], p[1]);
      for (int how = 0; how < 3; ++how) {
        for (int form = 0; form < 5; ++form, k += 2) {
          const HArrayEntry* e = r.Find(how == 2 ? k + 1 : k);
          if (how == 2) {
            EXPECT_EQ(e != nullptr, want != 0 || !comparison);  // an Int result is true
          } else if (comparison) {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->value.type, want ? T::True : T::False);
          } else {
            ASSERT_TRUE(e);
            EXPECT_EQ(e->value.type, T::Int);
            EXPECT_EQ(e->value.i, want);
          }
        }
      }
      const int32_t self[2] = {FormResult(op, p[0], p[0]), FormResult(op, p[1], p[1])};
      for (int32_t v : self) {
        const HArrayEntry* e = r.Find(k);
        ASSERT_TRUE(e);
        if (comparison) EXPECT_EQ(e->value.type, v ? T::True : T::False);
        else EXPECT_EQ(e->value.i, v);
        k += 2;
      }
    }
    EXPECT_EQ(k, 7 * kFormsPerPair * 2);
  }
}

// Element loads with the key in a local (t[k]) and values taken by an assignment right after
// them (x = t[k], x = f()): keys in the run of keys, missing, below and above them, keys that
// are no Ints, a local that holds no array, elements that are texts and arrays (copied) stored
// over texts (released). `yields`: a ThreadNext after each load.
ImageBuilder ElementLoads(bool yields) {
  ImageBuilder b;
  b.Enter(0, 8);
  // Local 1: keys 4, 10, 20, 30 (not one run); local 0: keys 0-5 (Ints, a text at 2, the
  // array of local 1 at 4).
  for (int k : {10, 20, 30}) b.PushInt(k).PushInt(k * 2).Local(kOpStoreLocalElement, 1);
  b.PushInt(4).PushInt(7).Local(kOpStoreLocalElement, 1);  // below the others
  b.PushInt(5).PushInt(1).Sys("IntToText", 2).Op(kOpPushResult).Local(kOpStoreLocal, 6);
  for (int k = 0; k < 6; ++k) {
    b.PushInt(k);
    if (k == 2) b.Local(kOpPushLocal, 6);
    else if (k == 4) b.Local(kOpPushLocal, 1);
    else b.PushInt(100 + k);
    b.Local(kOpStoreLocalElement, 0);
  }
  int key = 0;
  auto keep = [&] {  // the value on top stored as element key of local 7
    b.Local(kOpStoreLocal, 5);
    b.PushInt(key++).Local(kOpPushLocal, 5).Local(kOpStoreLocalElement, 7);
    if (yields) b.Sys("ThreadNext", 0);
  };
  const int32_t keys[] = {0, 2, 4, 5, 6, -1, 10, 20, 25, 30, 31, 4};
  for (int source : {0, 1, 3}) {  // local 3 holds an Int: no array
    for (int32_t k : keys) {
      b.PushInt(k).Local(kOpStoreLocal, 2);
      b.Local(kOpPushLocal, 2).Local(kOpIndexLocal, static_cast<int8_t>(source));  // kept on the stack
      keep();
      b.Local(kOpPushLocal, 2).Local(kOpIndexLocal, static_cast<int8_t>(source)).Local(kOpStoreLocal, 4);  // assigned
      b.Local(kOpPushLocal, 4);
      keep();
      b.Local(kOpPushLocal, 2).Local(kOpIndexLocal, static_cast<int8_t>(source)).Local(kOpStoreLocal, 6);  // over the text
      b.Local(kOpPushLocal, 6);
      keep();
      b.PushInt(k).Local(kOpIndexLocal, static_cast<int8_t>(source)).Local(kOpStoreLocal, 4);  // the key a constant
      b.Local(kOpPushLocal, 4);
      keep();
    }
  }
  // Keys that are no Ints: a float, a text, True.
  b.PushFloat(2.0f).Local(kOpStoreLocal, 2);
  b.Local(kOpPushLocal, 2).Local(kOpIndexLocal, 0);
  keep();
  b.Local(kOpPushLocal, 0).Local(kOpStoreLocal, 2);  // the array itself as its key
  b.Local(kOpPushLocal, 2).Local(kOpIndexLocal, 0).Local(kOpStoreLocal, 4);
  b.Local(kOpPushLocal, 4);
  keep();
  b.Op(kOpPushTrue).Local(kOpStoreLocal, 2);
  b.Local(kOpPushLocal, 2).Local(kOpIndexLocal, 0);
  keep();
  // The key the copy just pushed (its slot the first temporary), and a call's result assigned.
  b.PushInt(1).Local(kOpStoreLocal, 2);
  b.Local(kOpPushLocal, 2).Local(kOpPushLocal, 8).Local(kOpIndexLocal, 0).Local(kOpStoreLocal, 4).Local(kOpStoreLocal, 3);
  b.Local(kOpPushLocal, 4);
  keep();
  b.PushInt(12).PushInt(3).Sys("IntToText", 2).Op(kOpPushResult).Local(kOpStoreLocal, 6);
  b.Local(kOpPushLocal, 6);
  keep();
  // Two locals pushed: a call's arguments (a text and an array, copied; the second push the
  // copy the first just made), a key and a value for an element store; the call's result
  // taken by the PushResult after the return, assigned or used in an expression.
  b.Local(kOpPushLocal, 6).Local(kOpPushLocal, 0);
  const uint32_t c1 = b.Jump(kOpCall);
  b.Op(kOpPushResult).Local(kOpStoreLocal, 4);
  b.Local(kOpPushLocal, 4);
  keep();
  b.Local(kOpPushLocal, 2).Local(kOpPushLocal, 2);
  const uint32_t c2 = b.Jump(kOpCall);
  b.Op(kOpPushResult).Op(kOpPushByte).S8(1).Op(kOpAdd);
  keep();
  b.Local(kOpPushLocal, 2).Local(kOpPushLocal, 8);
  const uint32_t c3 = b.Jump(kOpCall);
  b.Op(kOpPushResult);
  keep();
  b.Local(kOpPushLocal, 2).Local(kOpPushLocal, 6).Local(kOpStoreLocalElement, 1);
  b.Op(kOpPushResult).Local(kOpStoreLocal, 6);  // False, over the text
  b.Local(kOpPushLocal, 7).Global(kOpStoreGlobal, 0);
  b.Local(kOpPushLocal, 1).Global(kOpStoreGlobal, 1);
  b.Op(kOpReturn);
  // f(a, b): returns a.
  const uint32_t f = b.Here();
  b.Enter(2, 0).Local(kOpPushLocal, -3).Op(kOpReturnValue);
  b.Patch(c1, f);
  b.Patch(c2, f);
  b.Patch(c3, f);
  return b;
}

TEST_F(FusedPairsTest, ElementLoadsAndTakenValuesRunAsTheirInstructionsDo) {
  ExpectSameAsSingleSteps(ElementLoads(false));
  ExpectSameStopsAsSingleSteps(ElementLoads(false));
  auto yields = [&](bool stepped) { return StatesAtYields(ElementLoads(true), stepped); };
  const auto stepped = yields(true);
  EXPECT_GT(stepped.size(), 100u);
  EXPECT_TRUE(yields(false) == stepped);
  Outcome o = Run(ElementLoads(false), 0);
  EXPECT_EQ(o.state, 0);
  ASSERT_EQ(Global(0).type, T::Array);
  HArray& r = sys().arrays.arrays[Global(0).u];
  auto at = [&](int k) { return r.Find(k)->value; };
  for (int form = 0; form < 4; ++form) {
    EXPECT_EQ(at(form).i, 100);                  // t[0]
    EXPECT_EQ(at(4 + form).type, T::Text);       // t[2]
    EXPECT_EQ(at(8 + form).type, T::Array);      // t[4]
    EXPECT_EQ(at(16 + form).type, T::False);     // t[6]: missing
    EXPECT_EQ(at(48 + form).type, T::False);     // u[0]: missing, below the keys
    EXPECT_EQ(at(48 + 8 + form).i, 7);           // u[4]
    EXPECT_EQ(at(48 + 28 + form).i, 40);         // u[20]
    EXPECT_EQ(at(48 + 32 + form).type, T::False);  // u[25]: missing, between the keys
    EXPECT_EQ(at(96 + 24 + form).type, T::False);  // no array
  }
  const int calls = 144 + 5;  // after the loads, the three keys that are no Ints and two more
  EXPECT_EQ(at(calls).type, T::Text);  // f("012", t)
  EXPECT_EQ(at(calls + 1).i, 2);      // f(1, 1) + 1
  EXPECT_EQ(at(calls + 2).i, 1);      // f(1, 1), the second argument the copy of the first
  ASSERT_EQ(Global(1).type, T::Array);
  EXPECT_EQ(sys().arrays.arrays[Global(1).u].Find(1)->value.type, T::Text);
}

// Two locals compared as a condition where one holds a text whose slot is not live, with a
// count on it (damaged data): pushing and releasing it change no count, so the condition runs
// as one step there too, and leaves what the instructions leave, at every budget.
TEST_F(FusedPairsTest, ATextWhoseSlotIsNotLiveComparesAsItsInstructionsDo) {
  ImageBuilder b;
  b.Enter(0, 2).Global(kOpPushGlobal, 0).Local(kOpStoreLocal, 0).PushString("abc").Local(kOpStoreLocal, 1);
  int key = 1;
  const int pairs[][2] = {{0, 1}, {1, 0}, {0, 0}};
  for (HOpcode op : {kOpEqual, kOpNotEqual, kOpGreater, kOpGreaterEqual, kOpLess, kOpLessEqual}) {
    for (const auto& p : pairs) {
      b.Local(kOpPushLocal, static_cast<int8_t>(p[0])).Local(kOpPushLocal, static_cast<int8_t>(p[1])).Op(op);
      uint32_t j = b.Jump(kOpJumpIfFalse);
      b.PushInt(key).Global(kOpStoreGlobal, 1);
      b.Patch(j, b.Here());
      ++key;
    }
  }
  b.Op(kOpReturn);
  auto run = [&](int64_t budget, bool stepped) {
    LoadOnCleanStack(b);
    const HValue dead = HValue::Ref(T::Text, 77);  // slot 77: free, its characters ""
    EXPECT_FALSE(sys().texts.live[77]);
    sys().texts.refCount[77] = 5;  // a count a damaged save can leave on a free slot
    Global(0) = dead;
    HThread& t = thread(0);
    t.yieldNow = false;
    int64_t executed = sys().Execute(t, stepped ? 1 : budget);
    while (t.state == HThread::Running && !t.yieldNow) executed += sys().Execute(t, 1);
    Outcome o = Capture(executed);
    o.bytes.push_back(static_cast<uint8_t>(Global(1).i));
    return o;
  };
  const Outcome steps = run(1, true);
  EXPECT_EQ(steps.state, 0);
  EXPECT_EQ(Global(1).i, 18);  // "" <= "" last: true
  Outcome unbounded = run(0, false);
  unbounded.executed = steps.executed;
  EXPECT_TRUE(unbounded == steps);
  for (int64_t budget = 2; budget <= steps.executed + 1; ++budget) {
    SCOPED_TRACE(budget);
    EXPECT_TRUE(run(budget, false) == steps);
  }
}

// A fault in a later instruction of a sequence, or the stack filling up inside one: the
// message names that instruction, and the run leaves the state the single steps leave, at
// every budget.
TEST_F(FusedPairsTest, FaultsInsideASequenceNameTheFaultyInstruction) {
  struct Case {
    const char* name;
    std::function<uint32_t(ImageBuilder&)> code;  // returns the faulty instruction's offset
  };
  const Case cases[] = {
      {"store after a constant", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 0).Op(kOpPushByte).S8(1).Op(kOpAdd);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocal, 100);
         return at;
       }},
      {"store before the jump back", [](ImageBuilder& b) {
         uint32_t top = b.Here();
         b.Local(kOpPushLocal, 0).Op(kOpPushShort).S16(1).Op(kOpSub);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocal, -100).Jump(kOpJump, top);
         return at;
       }},
      {"second local", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 0);
         uint32_t at = b.Here();
         b.Local(kOpPushLocal, 50).Op(kOpSub).Local(kOpStoreLocal, 0);
         return at;
       }},
      {"second local of a condition", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 1);
         uint32_t at = b.Here();
         b.Local(kOpPushLocal, -60).Op(kOpLess).Jump(kOpJumpIfFalse, 4);
         return at;
       }},
      {"condition jumping outside", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 0).PushInt(1).Op(kOpLess);
         uint32_t at = b.Here();
         b.Jump(kOpJumpIfFalse, 100000);
         return at;
       }},
      {"loop step jumping outside", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 0).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 0);
         uint32_t at = b.Here();
         b.Jump(kOpJump, 100000);
         return at;
       }},
      {"element source slot", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 1);
         uint32_t at = b.Here();
         b.Local(kOpIndexLocal, 90).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocalElement, 2);
         return at;
       }},
      {"element target slot", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 1).Local(kOpIndexLocal, 2).Op(kOpPushByte).S8(1).Op(kOpAdd);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocalElement, -100);
         return at;
       }},
      {"element target slot among the temporaries", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 1).Local(kOpIndexLocal, 2).Op(kOpPushInt).U32(1).Op(kOpAdd);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocalElement, 3);
         return at;
       }},
      {"store of a step by a local before its jump back", [](ImageBuilder& b) {
         uint32_t top = b.Here();
         b.Local(kOpPushLocal, 0).Local(kOpPushLocal, 1).Op(kOpAdd);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocal, 100).Jump(kOpJump, top);
         return at;
       }},
      {"element store of a constant into a temporary", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 1).Op(kOpPushFalse);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocalElement, 3);
         return at;
       }},
      {"element store of a constant, key slot", [](ImageBuilder& b) {
         uint32_t at = b.Here();
         b.Local(kOpPushLocal, 70).Op(kOpPushTrue).Local(kOpStoreLocalElement, 2);
         return at;
       }},
      {"element branch source slot", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 1);
         uint32_t at = b.Here();
         b.Local(kOpIndexLocal, 40).Jump(kOpJumpIfFalse, 4);
         return at;
       }},
      {"stack filling up at an element store's constant", [](ImageBuilder& b) {
         for (int i = 0; i < 252; ++i) b.Op(kOpPushTrue);
         b.Local(kOpPushLocal, 1);
         uint32_t at = b.Here();
         b.Op(kOpPushFalse).Local(kOpStoreLocalElement, 2);
         return at | 0x80000000u;
       }},
      {"stack filling up at the constant", [](ImageBuilder& b) {
         for (int i = 0; i < 252; ++i) b.Op(kOpPushTrue);
         b.Local(kOpPushLocal, 0);
         uint32_t at = b.Here();
         b.Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 0);
         return at | 0x80000000u;
       }},
      {"store after an operand form of two locals", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 0).Local(kOpPushLocal, 1).Op(kOpMul);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocal, 100);
         return at;
       }},
      {"store after a right operand from a local", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 0).Op(kOpNop).Local(kOpPushLocal, 1).Op(kOpDiv);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocal, -100);
         return at;
       }},
      {"condition after a constant's operand form jumping outside", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 0).Op(kOpPushByte).S8(4).Op(kOpEqual);
         uint32_t at = b.Here();
         b.Jump(kOpJumpIfFalse, 100000);
         return at;
       }},
      {"second local of an operand form", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 0);
         uint32_t at = b.Here();
         b.Local(kOpPushLocal, 60).Op(kOpMod);
         return at;
       }},
      {"right operand from a local outside the stack", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 0).Op(kOpNop);
         uint32_t at = b.Here();
         b.Local(kOpPushLocal, 70).Op(kOpGreater);
         return at;
       }},
      {"right operand from a local below the stack", [](ImageBuilder& b) {
         b.Op(kOpPushByte).S8(9);
         uint32_t at = b.Here();
         b.Local(kOpPushLocal, -100).Op(kOpLess);
         return at;
       }},
      {"stack filling up at an operand form's constant", [](ImageBuilder& b) {
         for (int i = 0; i < 252; ++i) b.Op(kOpPushTrue);
         b.Local(kOpPushLocal, 0);
         uint32_t at = b.Here();
         b.PushInt(7).Op(kOpMod);
         return at | 0x80000000u;
       }},
      {"stack filling up at an operand form's second local", [](ImageBuilder& b) {
         for (int i = 0; i < 252; ++i) b.Op(kOpPushTrue);
         b.Local(kOpPushLocal, 0);
         uint32_t at = b.Here();
         b.Local(kOpPushLocal, 1).Op(kOpSub);
         return at | 0x80000000u;
       }},
      {"element load's source slot", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 1);
         uint32_t at = b.Here();
         b.Local(kOpIndexLocal, 80).Local(kOpStoreLocal, 0);
         return at;
       }},
      {"store after an element load", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 1).Local(kOpIndexLocal, 2);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocal, 3);
         return at;
       }},
      {"store after an element load with a constant key", [](ImageBuilder& b) {
         b.PushInt(0).Local(kOpIndexLocal, 2);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocal, -90);
         return at;
       }},
      {"store after a call's result", [](ImageBuilder& b) {
         b.Op(kOpPushResult);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocal, 3);
         return at;
       }},
      {"second of two pushes", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 1);
         uint32_t at = b.Here();
         b.Local(kOpPushLocal, 90).Local(kOpStoreLocal, 0);
         return at;
       }},
      {"stack filling up at the second of two pushes", [](ImageBuilder& b) {
         for (int i = 0; i < 252; ++i) b.Op(kOpPushTrue);
         b.Local(kOpPushLocal, 0);
         uint32_t at = b.Here();
         b.Local(kOpPushLocal, 1).Local(kOpStoreLocal, 0);
         return at | 0x80000000u;
       }},
      {"stack filling up at an element load's key", [](ImageBuilder& b) {
         for (int i = 0; i < 253; ++i) b.Op(kOpPushTrue);
         uint32_t at = b.Here();
         b.Local(kOpPushLocal, 1).Local(kOpIndexLocal, 2);
         return at | 0x80000000u;
       }},
      {"store after a constant over the left operand", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 0).Op(kOpNop).Op(kOpPushShort).S16(3).Op(kOpMod);
         uint32_t at = b.Here();
         b.Local(kOpStoreLocal, 100);
         return at;
       }},
      {"condition after a constant over the left operand jumping outside", [](ImageBuilder& b) {
         b.Local(kOpPushLocal, 0).Op(kOpNop).PushInt(3).Op(kOpNotEqual);
         uint32_t at = b.Here();
         b.Jump(kOpJumpIfFalse, 100000);
         return at;
       }},
      {"stack filling up at a constant over the left operand", [](ImageBuilder& b) {
         for (int i = 0; i < 253; ++i) b.Op(kOpPushTrue);
         uint32_t at = b.Here();
         b.Op(kOpPushByte).S8(1).Op(kOpAdd);
         return at | 0x80000000u;
       }},
      {"stack filling up at a right operand from a local", [](ImageBuilder& b) {
         for (int i = 0; i < 253; ++i) b.Op(kOpPushTrue);
         uint32_t at = b.Here();
         b.Local(kOpPushLocal, 1).Op(kOpAdd);
         return at | 0x80000000u;
       }},
      {"stack filling up at the element's constant", [](ImageBuilder& b) {
         for (int i = 0; i < 251; ++i) b.Op(kOpPushTrue);
         b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 1).Local(kOpIndexLocal, 2);
         uint32_t at = b.Here();
         b.Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocalElement, 2);
         return at | 0x80000000u;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Locals: 0 = 3, 1 = 1, 2 = an array holding keys 0 and 1.
    ImageBuilder b;
    b.Enter(0, 3);
    b.PushInt(3).Local(kOpStoreLocal, 0).PushInt(1).Local(kOpStoreLocal, 1);
    b.PushInt(0).PushInt(5).Local(kOpStoreLocalElement, 2).PushInt(1).PushInt(6).Local(kOpStoreLocalElement, 2);
    const uint32_t at = c.code(b);
    b.Op(kOpReturn);
    Outcome steps = Run(b, 1);
    if (at & 0x80000000u) EXPECT_EQ(steps.message, kMsgStackExhausted);
    else EXPECT_EQ(steps.message, Format(kMsgScriptBadCode, static_cast<int>(at)));
    // A fault ends the game where it stands: the registers are not written back, the stack,
    // the pools and the counts are compared.
    Outcome unbounded = Run(b, 0);
    EXPECT_TRUE(unbounded.bytes == steps.bytes);
    EXPECT_EQ(unbounded.message, steps.message);
    for (int64_t budget = 2; budget <= 300; ++budget) {
      SCOPED_TRACE(budget);
      Outcome o = Run(b, budget);
      EXPECT_TRUE(o.bytes == steps.bytes);
      EXPECT_EQ(o.message, steps.message);
    }
  }
}

// The interpreter's copy of the code: each sequence starts with its internal opcode, every
// other byte is the image's own (a byte that is no instruction the padding byte), and a
// sequence cut short by the end of the code or jumping outside the image stays as it is.
TEST_F(FusedPairsTest, TheOpcodeCopyMarksOnlyWholeSequences) {
  ImageBuilder b;
  b.Enter(0, 4);
  std::vector<std::pair<uint32_t, int>> marked;  // offset, internal opcode (0: none)
  auto at = [&](int fused) { marked.push_back({b.Here(), fused}); };
  at(kFusedLocalLocalAddStore);
  b.Local(kOpPushLocal, 0);
  at(kFusedLocalAdd);  // inside: the right operand a local, taken by the operator
  b.Local(kOpPushLocal, 1).Op(kOpAdd).Local(kOpStoreLocal, 0);
  at(kFusedLocalShortSubStore);
  b.Local(kOpPushLocal, 0);
  at(kFusedShortSub);  // inside: the constant taken by the operator
  b.Op(kOpPushShort).S16(9).Op(kOpSub).Local(kOpStoreLocal, 0);
  uint32_t top = b.Here();
  at(kFusedLocalIntGreaterEqualBranch);
  b.Local(kOpPushLocal, 0);
  at(kFusedIntGreaterEqual);
  b.PushInt(9).Op(kOpGreaterEqual).Jump(kOpJumpIfFalse, 4);
  at(kFusedLocalLocalNotEqualBranch);
  b.Local(kOpPushLocal, 0);
  at(kFusedLocalNotEqual);
  b.Local(kOpPushLocal, 2).Op(kOpNotEqual).Jump(kOpJumpIfFalse, 4);
  at(kFusedElementShortSub);
  b.Local(kOpPushLocal, 0);
  at(kFusedLocalIndex);  // inside: the element load
  b.Local(kOpPushLocal, 1).Local(kOpIndexLocal, 3);
  at(kFusedShortSub);
  b.Op(kOpPushShort).S16(2).Op(kOpSub);
  b.Local(kOpStoreLocalElement, 3);
  at(kFusedLocalByteAddStoreJump);
  b.Local(kOpPushLocal, 0);
  at(kFusedByteAdd);
  b.Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 0).Jump(kOpJump, top);
  at(kFusedLocalLocalSubStoreJump);
  b.Local(kOpPushLocal, 0);
  at(kFusedLocalSub);
  b.Local(kOpPushLocal, 1).Op(kOpSub).Local(kOpStoreLocal, 0).Jump(kOpJump, top);
  at(kFusedElementStoreTrue);
  b.Local(kOpPushLocal, 0).Op(kOpPushTrue).Local(kOpStoreLocalElement, 3);
  at(kFusedElementStoreFalse);
  b.Local(kOpPushLocal, 0).Op(kOpPushFalse).Local(kOpStoreLocalElement, 3);
  at(kFusedElementBranch);
  b.Local(kOpPushLocal, 0).Local(kOpIndexLocal, 3).Jump(kOpJumpIfFalse, 4);
  at(kFusedLocalIndex);  // its jump goes outside: the element load alone
  b.Local(kOpPushLocal, 0).Local(kOpIndexLocal, 3).Jump(kOpJumpIfFalse, 0x10000);
  at(kFusedLocalByteLess);  // its jump goes outside the image: the comparison alone
  b.Local(kOpPushLocal, 0);
  at(kFusedByteLess);
  b.Op(kOpPushByte).S8(1).Op(kOpLess).Jump(kOpJumpIfFalse, 0x10000);
  at(kFusedLocalByteAddStore);  // its jump goes outside: the assignment alone
  b.Local(kOpPushLocal, 0);
  at(kFusedByteAdd);
  b.Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 0).Jump(kOpJump, 0x10000);
  at(kFusedLocalByteAdd);  // a different store: the operation alone
  b.Local(kOpPushLocal, 0);
  at(kFusedByteAdd);
  b.Op(kOpPushByte).S8(1).Op(kOpAdd).Global(kOpStoreGlobal, 0);
  at(kFusedLocalLocalMul);  // the operand forms of the other operators
  b.Local(kOpPushLocal, 0);
  at(kFusedLocalMul);
  b.Local(kOpPushLocal, 1).Op(kOpMul).Global(kOpStoreGlobal, 0);
  at(kFusedLocalIntMod);
  b.Local(kOpPushLocal, 0);
  at(kFusedIntMod);
  b.PushInt(7).Op(kOpMod).Global(kOpStoreGlobal, 0);
  at(kFusedLocalShortDiv);
  b.Local(kOpPushLocal, 0);
  at(kFusedShortDiv);
  b.Op(kOpPushShort).S16(300).Op(kOpDiv).Global(kOpStoreGlobal, 0);
  b.Op(kOpPushTrue);
  at(kFusedLocalGreaterEqual);
  b.Local(kOpPushLocal, 1).Op(kOpGreaterEqual).Global(kOpStoreGlobal, 0);
  at(0);  // no sequence: BitTest, And and Or have no operand forms
  b.Local(kOpPushLocal, 0).Op(kOpPushByte).S8(1).Op(kOpBitTest).Global(kOpStoreGlobal, 0);
  at(kFusedLocalLocalPushes);  // And has none: the two pushes
  b.Local(kOpPushLocal, 0).Local(kOpPushLocal, 1).Op(kOpAnd).Global(kOpStoreGlobal, 0);
  at(0);  // the second push starts an operand form: the first stays alone
  b.Local(kOpPushLocal, 0);
  at(kFusedLocalByteAdd);
  b.Local(kOpPushLocal, 1);
  at(kFusedByteAdd);
  b.Op(kOpPushByte).S8(2).Op(kOpAdd).Global(kOpStoreGlobal, 0);
  b.Op(kOpPushTrue);
  at(kFusedIntNotEqual);  // a constant after any left operand
  b.PushInt(-5).Op(kOpNotEqual).Global(kOpStoreGlobal, 0);
  b.Op(kOpPushTrue);
  b.PushInt(-5).Op(kOpBitTest).Global(kOpStoreGlobal, 0);  // no operand form: unmarked
  b.Op(kOpPushTrue);
  at(0);
  b.Local(kOpPushLocal, 0).Op(kOpOr).Global(kOpStoreGlobal, 0);
  b.U8(kFusedLocalLocalAddStore);  // the image's own byte of that value: no instruction
  at(0);  // cut short by the header: the operator would lie in it
  b.Local(kOpPushLocal, 0).Op(kOpPushByte).S8(1);
  Load(b);
  const std::vector<uint8_t> bytes = b.Build();
  const uint8_t* image = sys().image.Bytes();
  const uint8_t* ops = sys().image.Ops();
  ASSERT_EQ(sys().image.size, bytes.size());
  EXPECT_EQ(std::memcmp(image, bytes.data(), bytes.size()), 0);  // the image unchanged
  for (const auto& [offset, fused] : marked) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(ops[offset], fused ? fused : kOpPushLocal);
  }
  for (uint32_t i = 0; i < bytes.size() + HScriptImage::kImagePadding; ++i) {
    bool start = false;
    for (const auto& [offset, fused] : marked) start |= offset == i && fused;
    if (!start) {
      EXPECT_EQ(ops[i], image[i] < kOpcodeCount ? image[i] : kInvalidOpcodeByte) << i;
    }
  }
}

}  // namespace
