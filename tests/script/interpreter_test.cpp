// The interpreter: instructions, frames, the result register, the stack's bounds, and the
// run-time refusal of code no valid image holds.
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

}  // namespace
