// A stop request reaches a thread that loops without yielding: the thread yields at its next
// backward jump or function entry, and no further thread runs.
#include "script/opcodes.h"
#include "script/stop_request.h"
#include "script_fixture.h"

namespace {

class StopRequestTest : public ScriptTest {
 protected:
  HValue& Global(int i) { return sys().variables[i]; }
  void TearDown() override {
    gStopRequested.store(false);
    ScriptTest::TearDown();
  }
};

TEST_F(StopRequestTest, AFrozenLoopYieldsAtItsBackwardJumpAndNoOtherThreadRuns) {
  // Thread 0 starts thread 1 (which would count global 1), then counts global 0 for ever.
  ImageBuilder b;
  b.Enter(0, 0).PushInt(0).Global(kOpStoreGlobal, 0).PushInt(1).Op(kOpPushInt);
  uint32_t label = b.Here();
  b.U32(0).Sys("ThreadStart", 2);
  uint32_t top = b.Here();
  b.Global(kOpPushGlobal, 0).Op(kOpPushByte).S8(1).Op(kOpAdd).Global(kOpStoreGlobal, 0);
  b.Jump(kOpJump, top);
  uint32_t other = b.Here();
  b.Enter(0, 0).PushInt(7).Global(kOpStoreGlobal, 1).Op(kOpReturn);
  b.Patch(label, other);
  Load(b);
  HThread& t = thread(0);
  t.yieldNow = false;
  sys().Execute(t, 1000);  // in the loop now
  ASSERT_GT(Global(0).i, 10);
  RequestStop();
  const int32_t before = Global(0).i;
  sys().Execute(t, 0);  // unbounded: returns only because of the request
  const int32_t after = Global(0).i;
  EXPECT_LE(after, before + 1);  // the pass under way finished, then the jump yielded
  EXPECT_EQ(t.state, HThread::Running);
  EXPECT_EQ(t.pc, static_cast<int32_t>(top));
  Ticks(1);
  EXPECT_EQ(Global(0).i, after);
  EXPECT_EQ(Global(1).type, HValueType::False);  // thread 1 never ran
}

TEST_F(StopRequestTest, ALoopRunAsFusedStepsYieldsAtItsBackwardJump) {
  // for (i = 0; i >= 0; i += 1) s += i; on locals: the condition, the assignment and the step
  // with its jump back each run as one step.
  ImageBuilder b;
  b.Enter(0, 2).Op(kOpPushByte).S8(0).Local(kOpStoreLocal, 0).Op(kOpPushByte).S8(0).Local(kOpStoreLocal, 1);
  uint32_t top = b.Here();
  b.Local(kOpPushLocal, 0).Op(kOpPushByte).S8(0).Op(kOpGreaterEqual);
  uint32_t exit = b.Jump(kOpJumpIfFalse);
  b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 0).Op(kOpAdd).Local(kOpStoreLocal, 1);
  uint32_t step = b.Here();
  b.Local(kOpPushLocal, 0).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 0).Jump(kOpJump, top);
  b.Patch(exit, b.Here());
  b.Op(kOpReturn);
  Load(b);
  ASSERT_GE(sys().image.Ops()[top], kOpcodeCount);
  ASSERT_GE(sys().image.Ops()[step], kOpcodeCount);
  HThread& t = thread(0);
  t.yieldNow = false;
  sys().Execute(t, 1000);
  const int32_t before = t.stack[t.fp].i;
  ASSERT_GT(before, 10);
  RequestStop();
  sys().Execute(t, 0);
  EXPECT_LE(t.stack[t.fp].i, before + 1);
  EXPECT_EQ(t.state, HThread::Running);
  EXPECT_EQ(t.pc, static_cast<int32_t>(top));
  EXPECT_EQ(t.sp, t.fp + 2);
}

TEST_F(StopRequestTest, RecursionWithoutALoopYieldsAtTheNextEntry) {
  // f() { f() }: no backward jump, a call after a call.
  ImageBuilder b;
  b.Enter(0, 0);
  uint32_t f = b.Here();
  b.Enter(0, 0);
  b.Jump(kOpCall, f);
  Load(b);
  RequestStop();
  HThread& t = thread(0);
  t.yieldNow = false;
  EXPECT_EQ(RaisedMessage([&] { sys().Execute(t, 0); }), "(none)");
  EXPECT_TRUE(t.yieldNow);
  EXPECT_EQ(t.state, HThread::Running);
}

}  // namespace
