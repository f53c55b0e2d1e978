// Threads within a tick, the thread functions, timers and the tick's time step.
#include "script_fixture.h"

namespace {

using T = HValueType;
using Lines = std::vector<std::string>;

class ThreadsTest : public ScriptTest {
 protected:
  // Debmess(label, n).
  static void Say(ImageBuilder& b, const std::string& label, int n) { b.PushString(label).PushInt(n).Debmess(); }
  // ThreadStart(thread, label): the label operand's position, for Patch.
  static uint32_t Start(ImageBuilder& b, int thread) {
    b.PushInt(thread).Op(kOpPushInt);
    uint32_t at = b.Here();
    b.U32(0).Sys("ThreadStart", 2);
    return at;
  }
  // An endless loop yielding every tick.
  static void Idle(ImageBuilder& b) {
    uint32_t top = b.Here();
    b.Sys("ThreadNext", 0).Jump(kOpJump, top);
  }
};

TEST_F(ThreadsTest, ALaterThreadStartedRunsInTheSameTickAnEarlierOneFromTheNext) {
  ImageBuilder b;
  b.Enter(0, 0);
  uint32_t s5 = Start(b, 5);
  Say(b, "t0", 0);
  Idle(b);
  uint32_t l5 = b.Here();
  b.Enter(0, 0);
  uint32_t s3 = Start(b, 3);  // thread 5 starts thread 3: an earlier number
  Say(b, "t5", 5);
  Idle(b);
  uint32_t l3 = b.Here();
  b.Enter(0, 0);
  Say(b, "t3", 3);
  Idle(b);
  b.Patch(s5, l5);
  b.Patch(s3, l3);
  Load(b);
  Ticks(1);
  EXPECT_EQ(Shown(), (Lines{"t0\n0", "t5\n5"}));
  Ticks(1);
  EXPECT_EQ(Shown(), (Lines{"t0\n0", "t5\n5", "t3\n3"}));
}

TEST_F(ThreadsTest, ThreadStartOfThreadZeroFromALaterThreadResetsAllAndRestartsNextTick) {
  ImageBuilder b;
  b.Enter(0, 0);
  uint32_t s4 = Start(b, 4);
  Idle(b);
  uint32_t l4 = b.Here();
  b.Enter(0, 0).PushString("keep").PushString("me").Op(kOpAdd).Global(kOpStoreGlobal, 0);
  uint32_t s0 = Start(b, 0);
  Say(b, "not reached", 4);
  uint32_t l0 = b.Here();
  b.Enter(0, 0);
  Say(b, "restarted", 0);
  Idle(b);
  b.Patch(s4, l4);
  b.Patch(s0, l0);
  Load(b);
  Ticks(1);
  EXPECT_EQ(Shown(), Lines{});
  EXPECT_EQ(thread(4).state, 0);
  // The reset gave back thread 4's counts: the text it moved into g0 is freed.
  EXPECT_EQ(sys().texts.inUse, 0);
  Ticks(1);
  EXPECT_EQ(Shown(), Lines{"restarted\n0"});
}

// ThreadStart naming the calling thread: the call completes without popping its two
// arguments from the rebuilt stack, which is exactly the one StartThread builds.
TEST_F(ThreadsTest, ThreadStartOfTheCallingThreadKeepsTheRebuiltStack) {
  for (int self : {0, 2}) {
    SCOPED_TRACE(self);
    ImageBuilder b;
    b.Enter(0, 0);
    uint32_t toBody;
    if (self == 2) {
      toBody = Start(b, 2);
      Idle(b);
    } else {
      toBody = b.Jump(kOpJump);
    }
    uint32_t body = b.Here();
    b.Enter(0, 1).PushString("a").PushString("b").Op(kOpAdd).Local(kOpStoreLocal, 0);
    uint32_t again = Start(b, self);
    Say(b, "not reached", 1);
    uint32_t restart = b.Here();
    b.Enter(3, 0);
    Say(b, "restarted", self);
    Idle(b);
    b.Patch(toBody, body);
    b.Patch(again, restart);
    Load(b);
    dialogs.lines.clear();
    Ticks(1);
    HThread& t = thread(self);
    EXPECT_EQ(t.state, HThread::Running);
    EXPECT_EQ(t.pc, static_cast<int32_t>(restart));
    EXPECT_EQ(t.sp, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.stack[i].type, T::False);
    EXPECT_EQ(sys().texts.inUse, 0);
    Ticks(1);
    EXPECT_EQ(Shown().back(), "restarted\n" + std::to_string(self));
  }
}

TEST_F(ThreadsTest, ThreadWaitOfZeroOrLessDoesNothingAndAPositiveWaitCountsTime) {
  ImageBuilder b;
  b.Enter(0, 0);
  b.PushInt(0).Sys("ThreadWait", 1);
  Say(b, "a", 0);
  b.PushInt(-5).Sys("ThreadWait", 1);
  Say(b, "b", 0);
  b.PushInt(40).Sys("ThreadWait", 1);
  Say(b, "c", 0);
  Idle(b);
  Load(b);
  Ticks(1);  // step 0 for the first tick
  EXPECT_EQ(Shown(), (Lines{"a\n0", "b\n0"}));
  Ticks(2);  // 16 and 32 ms waited
  EXPECT_EQ(Shown().size(), 2u);
  Ticks(1);  // 48 ms
  EXPECT_EQ(Shown().back(), "c\n0");
}

TEST_F(ThreadsTest, ASleeperRaisedByALaterThreadRunsFromTheNextTick) {
  ImageBuilder b;
  b.Enter(0, 0);
  uint32_t s1 = Start(b, 1);
  b.PushInt(7).Sys("ThreadSleep", 1);
  Say(b, "woke", 0);
  Idle(b);
  uint32_t l1 = b.Here();
  b.Enter(0, 0);
  b.PushInt(8).Sys("ThreadRaise", 1);  // nobody sleeps on 8
  b.PushInt(7).Sys("ThreadRaise", 1);
  Say(b, "raised", 1);
  Idle(b);
  b.Patch(s1, l1);
  Load(b);
  Ticks(1);
  EXPECT_EQ(Shown(), Lines{"raised\n1"});
  EXPECT_EQ(thread(0).state, HThread::Running);
  Ticks(1);
  EXPECT_EQ(Shown(), (Lines{"raised\n1", "woke\n0"}));
}

TEST_F(ThreadsTest, ThreadExitOfThreadZeroRequestsTheEndAfterTheTick) {
  ImageBuilder b;
  b.Enter(0, 0);
  uint32_t s1 = Start(b, 1);
  b.Op(kOpPushFalse).Sys("ThreadExit", 1);
  uint32_t l1 = b.Here();
  b.Enter(0, 0);
  Say(b, "thread 1 not run", 1);
  b.Op(kOpReturn);
  b.Patch(s1, l1);
  Load(b);
  Ticks(1);
  EXPECT_TRUE(sys().quitRequested);
  EXPECT_EQ(Shown(), Lines{});
  for (const HThread& t : sys().threads) EXPECT_EQ(t.state, 0);
}

TEST_F(ThreadsTest, TimersCountTheTimeStepAndStopAtTheirDuration) {
  ImageBuilder b;
  b.Enter(0, 0);
  b.Sys("ThreadNext", 0);  // tick 1 has step 0
  b.PushInt(1).PushInt(1000).Sys("TimerSet", 2);
  b.PushInt(2).PushInt(0).Sys("TimerSet", 2);       // duration out of range: nothing
  b.PushInt(3).PushInt(100001).Sys("TimerSet", 2);  // likewise
  b.Sys("ThreadNext", 0);
  uint32_t loop = b.Here();
  b.PushString("t").PushInt(1).PushInt(100).Sys("TimerGet", 2).Op(kOpPushResult).Debmess();
  b.Sys("ThreadNext", 0).Jump(kOpJump, loop);
  Load(b);
  Ticks(2, 400);
  EXPECT_EQ(sys().timers[1].counted, 400);
  EXPECT_FALSE(sys().timers[2].running);
  EXPECT_FALSE(sys().timers[3].running);
  Ticks(1, 400);
  EXPECT_EQ(sys().timers[1].counted, 800);
  Ticks(1, 400);
  EXPECT_EQ(sys().timers[1].counted, 1000);
  EXPECT_FALSE(sys().timers[1].running);
  Ticks(1, 400);
  EXPECT_EQ(Shown(), (Lines{"t\n40", "t\n80", "t\n100"}));
}

TEST_F(ThreadsTest, TimerGetArgumentsOutOfRange) {
  ImageBuilder b;
  b.Enter(0, 0).Op(kOpReturn);
  Load(b);
  sys().currentThread = 0;
  HValue args[2] = {HValue::Int(16), HValue::Int(1)};
  sys().TimerGet(args);
  EXPECT_EQ(thread(0).result.type, T::False);
  // Never set: reads 0, scaled or not.
  args[0] = HValue::Int(4);
  sys().TimerGet(args);
  EXPECT_EQ(thread(0).result.i, 0);
  args[1] = HValue::Int(0);  // scale out of range: the raw count
  sys().timers[4].counted = 55;
  sys().TimerGet(args);
  EXPECT_EQ(thread(0).result.i, 55);
}

TEST_F(ThreadsTest, ATickAfterASaveRequestStartsWithAStepOfZero) {
  ImageBuilder b;
  b.Enter(0, 0);
  Idle(b);
  Load(b);
  Ticks(1, 30);
  EXPECT_EQ(app().elapsed, 30);
  sys().saveRequest = 1;
  sys().Tick();
  EXPECT_EQ(sys().saveRequest, 0);
  EXPECT_EQ(app().elapsed, 30);  // measured again at its end
  app().frameTimeValid = false;  // a pack was read: that tick is not measured
  app().elapsed = 5;
  sys().Tick();
  EXPECT_EQ(app().elapsed, 5);
  EXPECT_TRUE(app().frameTimeValid);
}

}  // namespace
