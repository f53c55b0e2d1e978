// Motions: the curves at their sample points, each table through its system functions, the
// skip signal and noSkip, full tables, frame and lip animation, the 3D view, and the saved
// forms (bytes, refusals, and motions carrying on after a restore).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx/motion.h"
#include "motion_fixture.h"
#include "res/heap.h"
#include "res/messages.h"

namespace {

// ---- curves ----

struct CurveCase {
  int curve;
  int64_t a, b, t, T, expected;
};

TEST(Curves, SamplePoints) {
  const CurveCase cases[] = {
      {1, 0, 100, 250, 1000, 25},       {1, 0, 50, 250, 1000, 12},      {1, 0, 50, 750, 1000, 37},
      {1, 100, 0, 250, 1000, 75},       {2, 0, 100, 250, 1000, 6},      {2, 100, 0, 250, 1000, 94},
      {3, 0, 100, 250, 1000, 44},       {3, 0, 100, 0, 1000, 0},        {4, 0, 100, 500, 1001, 50},
      {4, 0, 100, 501, 1001, 51},       {4, 0, 100, 250, 1000, 12},     {4, 0, 100, 750, 1000, 88},
      {5, 0, 100, 250, 1000, 38},       {5, 0, 100, 750, 1000, 62},     {5, 0, 100, 500, 1000, 50},
      // Odd differences: dh and de differ, each half ends where the other begins.
      {4, 0, 101, 500, 1000, 50},       {4, 0, 101, 501, 1000, 51},     {5, 0, -101, 999, 1000, -100},
      // Duration 1: the empty first half gives way to the second at t = 0.
      {4, 0, 100, 0, 1, 50},            {5, 0, 100, 0, 1, 50},          {4, -7, 9, 0, 1, 1},
      {1, 0, 100, 0, 1, 0},             {2, 0, 100, 0, 1, 0},           {3, 0, 100, 0, 1, 0},
      // The widest 16-bit ranges over the longest duration stay exact in 64 bits.
      {2, -32768, 32767, 29999, 30000, 32762}, {3, 32767, -32768, 1, 30000, 32762},
      {5, -32768, 32767, 29999, 30000, 32762},
  };
  for (const CurveCase& c : cases)
    EXPECT_EQ(CurveValue(c.curve, c.a, c.b, c.t, c.T), c.expected)
        << "curve " << c.curve << " " << c.a << "→" << c.b << " t=" << c.t << "/" << c.T;
}

TEST(Curves, NoDivisionByZeroAnywhere) {
  for (int curve = 0; curve <= 6; ++curve)
    for (int T = -1; T <= 3; ++T)
      for (int t = 0; t < 3; ++t) (void)CurveValue(curve, -5, 5, t, T);
  EXPECT_EQ(CurveValue(3, 1, 9, 0, 0), 9);
}

// ---- the slot model ----

TEST(FreeSlots, TakesAndFreesAsAStack) {
  HFreeSlots<3> s;
  EXPECT_EQ(s.Take(), 0);
  EXPECT_EQ(s.Take(), 1);
  s.Free(0);
  EXPECT_EQ(s.Take(), 0);
  EXPECT_EQ(s.Take(), 2);
  EXPECT_EQ(s.Take(), -1);
  s.Free(1);
  EXPECT_EQ(s.Take(), 1);
}

class Motions : public MotionFixture {
 protected:
  void SetUp() override {
    MotionFixture::SetUp();
    for (int p = 1; p < 40; ++p) Call(&HSystem::PrimSetSprt, I(p), I(0), I(0), I(0));
  }
  void Step(int ms) { sys().AdvanceMotions(ms); }
};

TEST_F(Motions, MoveOnCurveOneAtQuarterSteps) {
  Call(&HSystem::MotionMove, I(3), I(0), I(0), I(100), I(50), I(1000), I(1));
  EXPECT_TRUE(IsTrue(Call(&HSystem::MotionMoveTest, I(3))));
  const int expected[4][2] = {{25, 12}, {50, 25}, {75, 37}, {100, 50}};
  for (const auto& e : expected) {
    Step(250);
    EXPECT_EQ(P(3).x, e[0]);
    EXPECT_EQ(P(3).y, e[1]);
  }
  EXPECT_FALSE(IsTrue(Call(&HSystem::MotionMoveTest, I(3))));
  EXPECT_EQ(sys().motions.move.stack.activeCount, 0);
}

TEST_F(Motions, MoveArgumentsAndDefaults) {
  P(4).x = 7, P(4).y = 9;
  Call(&HSystem::MotionMove, I(4), kFalse, kFalse, I(107), kFalse, I(100), I(2));
  Step(50);
  EXPECT_EQ(P(4).x, 7 + 100 * 50 * 50 / 100 / 100);
  EXPECT_EQ(P(4).y, 9);
  // Required arguments: duration 1–30000, curve 1–5, prim 1–1023.
  Call(&HSystem::MotionMove, I(5), I(0), I(0), I(9), I(9), I(0), I(1));
  Call(&HSystem::MotionMove, I(5), I(0), I(0), I(9), I(9), I(30001), I(1));
  Call(&HSystem::MotionMove, I(5), I(0), I(0), I(9), I(9), I(10), I(6));
  Call(&HSystem::MotionMove, I(5), I(0), I(0), I(9), I(9), I(10), kFalse);
  Call(&HSystem::MotionMove, I(0), I(0), I(0), I(9), I(9), I(10), I(1));
  Call(&HSystem::MotionMove, I(1024), I(0), I(0), I(9), I(9), I(10), I(1));
  EXPECT_FALSE(IsTrue(Call(&HSystem::MotionMoveTest, I(5))));
  EXPECT_EQ(sys().motions.move.stack.activeCount, 1);
}

TEST_F(Motions, SkipEndsMovesUnlessNoSkip) {
  Call(&HSystem::MotionMove, I(1), I(0), I(0), I(100), I(200), I(1000), I(1));
  Call(&HSystem::MotionMove, I(2), I(0), I(0), I(100), I(200), I(1000), I(1), kTrue);
  Call(&HSystem::MotionMoveR, I(1), I(0), I(900), I(1000), I(1));
  Call(&HSystem::MotionMoveR, I(2), I(0), I(900), I(1000), I(1), I(0));  // not false: no skip
  Call(&HSystem::MotionMoveZ, I(1), I(1000), I(2000), I(1000), I(1));
  Call(&HSystem::MotionMoveZ, I(2), I(1000), I(2000), I(1000), I(1), kTrue);
  Step(-100);
  EXPECT_EQ(P(1).x, 100);
  EXPECT_EQ(P(1).y, 200);
  EXPECT_EQ(P(1).rotation, 900);
  EXPECT_EQ(P(1).z, 2000);
  EXPECT_FALSE(IsTrue(Call(&HSystem::MotionMoveTest, I(1))));
  EXPECT_EQ(P(2).x, 10);  // advanced by the step's magnitude
  EXPECT_EQ(P(2).y, 20);
  EXPECT_EQ(P(2).rotation, 90);
  EXPECT_EQ(P(2).z, 1100);
  EXPECT_TRUE(IsTrue(Call(&HSystem::MotionMoveTest, I(2))));
  EXPECT_TRUE(IsTrue(Call(&HSystem::MotionMoveRTest, I(2))));
  EXPECT_TRUE(IsTrue(Call(&HSystem::MotionMoveZTest, I(2))));
  // The longest skip step there is: a motion that may not be skipped runs by its magnitude.
  Step(-2147483647 - 1);
  EXPECT_EQ(P(2).x, 100);
  EXPECT_FALSE(IsTrue(Call(&HSystem::MotionMoveTest, I(2))));
}

TEST_F(Motions, RotationAndDepthAreNeitherNormalisedNorClamped) {
  Call(&HSystem::MotionMoveR, I(6), kFalse, I(7200), I(100), I(1));
  Call(&HSystem::MotionMoveZ, I(6), I(-500), I(-900), I(100), I(1));
  Step(50);
  EXPECT_EQ(P(6).rotation, 3600);
  EXPECT_EQ(P(6).z, -700);
  Call(&HSystem::MotionMoveRStop, I(6));
  Call(&HSystem::MotionMoveZStop, I(6));
  Step(50);
  EXPECT_EQ(P(6).rotation, 3600);  // stopped where it was
  EXPECT_EQ(P(6).z, -700);
}

TEST_F(Motions, AFullTableDropsTheNextStart) {
  for (int p = 1; p <= 16; ++p) Call(&HSystem::MotionMove, I(p), I(0), I(0), I(p), I(p), I(1000), I(1));
  Call(&HSystem::MotionMove, I(17), I(0), I(0), I(5), I(5), I(1000), I(1));
  EXPECT_FALSE(IsTrue(Call(&HSystem::MotionMoveTest, I(17))));
  // A prim that already moves gets its slot back: its old motion is stopped first.
  Call(&HSystem::MotionMove, I(3), I(0), I(0), I(90), I(90), I(100), I(1));
  Step(100);
  EXPECT_EQ(P(3).x, 90);
  EXPECT_EQ(P(17).x, 0);
  for (int p = 1; p <= 32; ++p) Call(&HSystem::MotionAlpha, I(p), I(0), I(255), I(1000));
  Call(&HSystem::MotionAlpha, I(33), I(0), I(255), I(1000));
  EXPECT_TRUE(IsTrue(Call(&HSystem::MotionAlphaTest, I(32))));
  EXPECT_FALSE(IsTrue(Call(&HSystem::MotionAlphaTest, I(33))));
  for (int p = 1; p <= 8; ++p) Call(&HSystem::MotionMoveZ, I(p), I(0), I(10), I(1000), I(1));
  Call(&HSystem::MotionMoveZ, I(9), I(0), I(10), I(1000), I(1));
  EXPECT_FALSE(IsTrue(Call(&HSystem::MotionMoveZTest, I(9))));
}

TEST_F(Motions, AlphaFadesHoldsAndEndsOnSkip) {
  P(1).alpha = 200;
  Call(&HSystem::MotionAlpha, I(1), kFalse, I(0), I(1000), I(0));
  Step(250);
  EXPECT_EQ(P(1).alpha, 200 + 250 * (0 - 200) / 1000);
  P(2).alpha = 90;
  Call(&HSystem::MotionAlpha, I(2), kFalse, I(0), I(1000), I(1));
  Step(999);
  EXPECT_EQ(P(2).alpha, 90);
  Step(1);
  EXPECT_EQ(P(2).alpha, 0);
  EXPECT_FALSE(IsTrue(Call(&HSystem::MotionAlphaTest, I(2))));
  Call(&HSystem::MotionAlpha, I(3), I(10), I(250), I(1000), I(7));  // mode out of range: fade
  Step(500);
  EXPECT_EQ(P(3).alpha, 130);
  Step(-16);
  EXPECT_EQ(P(3).alpha, 250);
  EXPECT_EQ(P(1).alpha, 0);
  EXPECT_EQ(sys().motions.alpha.stack.activeCount, 0);
  Call(&HSystem::MotionAlpha, I(4), I(10), I(250), I(1000));
  Call(&HSystem::MotionAlphaStop, I(4));
  Step(500);
  EXPECT_EQ(P(4).alpha, 255);
}

TEST_F(Motions, LoopingAnimationCyclesAndRefusesASeventeenthFrame) {
  Call(&HSystem::MotionAnim, I(1), I(10), I(100), I(1));
  Call(&HSystem::MotionAnim, I(1), I(11), I(100));
  Call(&HSystem::MotionAnim, I(1), I(12), I(100));
  EXPECT_EQ(P(1).link, -1);  // first set by the next step
  std::vector<int> shown;
  Step(0);
  shown.push_back(P(1).link);
  for (int i = 0; i < 6; ++i) {
    Step(100);
    shown.push_back(P(1).link);
  }
  EXPECT_EQ(shown, (std::vector<int>{10, 11, 12, 10, 11, 12, 10}));
  for (int f = 0; f < 20; ++f) Call(&HSystem::MotionAnim, I(1), I(100 + f), I(5), kFalse);
  EXPECT_EQ(sys().motions.anim.Find(1)->frameCount, 16);
  // Appending to a prim without a running animation does nothing.
  Call(&HSystem::MotionAnim, I(2), I(10), I(100), I(3));
  EXPECT_FALSE(IsTrue(Call(&HSystem::MotionAnimTest, I(2))));
}

TEST_F(Motions, OnceOnlyAnimationStopsOnItsLastFrame) {
  Call(&HSystem::MotionAnim, I(1), I(10), I(100), I(2));
  Call(&HSystem::MotionAnim, I(1), I(11), I(100));
  Call(&HSystem::MotionAnim, I(1), I(12), I(100));
  Step(250);
  EXPECT_EQ(P(1).link, 12);
  EXPECT_TRUE(IsTrue(Call(&HSystem::MotionAnimTest, I(1))));
  Step(50);
  EXPECT_EQ(P(1).link, 12);
  EXPECT_FALSE(IsTrue(Call(&HSystem::MotionAnimTest, I(1))));
  // A skip does not end animations: time runs forward by its magnitude.
  Call(&HSystem::MotionAnim, I(2), I(20), I(100), I(0));
  Call(&HSystem::MotionAnim, I(2), I(21), I(100));
  Step(-150);
  EXPECT_EQ(P(2).link, 21);
  Call(&HSystem::MotionAnimStop, I(2));
  Step(100);
  EXPECT_EQ(P(2).link, 21);  // stays linked to the frame it showed
}

TEST_F(Motions, AStepLongerThanTheFrames) {
  Call(&HSystem::MotionAnim, I(1), I(10), I(100), I(1));
  Call(&HSystem::MotionAnim, I(1), I(11), I(100));
  Call(&HSystem::MotionAnim, I(1), I(12), I(100));
  Step(250);
  EXPECT_EQ(P(1).link, 12);
  EXPECT_EQ(sys().motions.anim.Find(1)->remaining, 50);
}

// The frame a looping animation shows after any step equals the frame-by-frame rule, also for
// steps of many whole loops (which the table shortens).
TEST_F(Motions, LongStepsMatchTheFrameByFrameRule) {
  const int times[3] = {7, 30, 13};
  const int64_t steps[] = {0, 6, 7, 1, 49, 50, 51, 1000003, 2147483647, -2147483647 - 1, 12};
  Call(&HSystem::MotionAnim, I(1), I(10), I(times[0]), I(0));
  Call(&HSystem::MotionAnim, I(1), I(11), I(times[1]));
  Call(&HSystem::MotionAnim, I(1), I(12), I(times[2]));
  int current = 0, remaining = times[0];
  for (int64_t step : steps) {
    int64_t s = step < 0 ? -step : step;
    s %= 50 * 1000;  // whole loops of 50 ms change nothing in the reference either
    if (s >= remaining) {
      do {
        s -= remaining;
        current = (current + 1) % 3;
        remaining = times[current];
      } while (s >= remaining);
    }
    remaining -= int(s);
    Step(int(step));
    EXPECT_EQ(P(1).link, 10 + current) << step;
    EXPECT_EQ(sys().motions.anim.Find(1)->remaining, remaining) << step;
  }
}

// ---- lip animation ----

struct FakeVoices : HVoiceState {
  bool playing[4] = {};
  bool IsSlotPlaying(int slot) const override { return slot >= 0 && slot < 4 && playing[slot]; }
};

TEST_F(Motions, LipAnimationIdleSyncingAndSilent) {
  FakeVoices voices;
  sys().motions.SetVoiceState(&voices);
  Call(&HSystem::LipAnim, I(5), I(2), I(10), I(100), I(11), I(100), I(12), I(100));
  voices.playing[2] = true;
  Step(100);
  EXPECT_EQ(P(5).link, -1);  // idle: does not move
  Call(&HSystem::LipSync, I(5), kTrue);
  std::vector<int> shown;
  for (int i = 0; i < 6; ++i) {
    Step(100);
    shown.push_back(P(5).link);
  }
  EXPECT_EQ(shown, (std::vector<int>{11, 12, 11, 10, 11, 12}));
  voices.playing[2] = false;
  Step(30);
  EXPECT_EQ(P(5).link, 10);  // the voice ended: mouth closed
  EXPECT_EQ(sys().motions.lips.Find(5)->syncState, HLipAnim::Syncing);
  voices.playing[2] = true;
  Step(30);
  EXPECT_EQ(P(5).link, 11);  // starts again: the closed mouth has no time left, B follows
  Step(80);
  EXPECT_EQ(P(5).link, 12);
  Step(-16);
  EXPECT_EQ(P(5).link, 10);  // a skip shows the first frame
  // Without C the cycle is A, B, A, B; another audio slot does not move this mouth.
  Call(&HSystem::LipAnim, I(6), I(1), I(20), I(50), I(21), I(50), kFalse, I(50));
  Call(&HSystem::LipSync, I(6), kTrue);
  Step(0);
  EXPECT_EQ(P(6).link, 20);
  voices.playing[1] = true;
  shown.clear();
  for (int i = 0; i < 4; ++i) {
    Step(50);
    shown.push_back(P(6).link);
  }
  EXPECT_EQ(shown, (std::vector<int>{20, 21, 20, 21}));  // from the closed mouth: A is used up at once
  // Sync off closes a syncing mouth; stopping frees the slot.
  Step(50);
  Call(&HSystem::LipSync, I(6), kFalse);
  EXPECT_EQ(P(6).link, 20);
  EXPECT_EQ(sys().motions.lips.Find(6)->syncState, HLipAnim::Idle);
  Call(&HSystem::LipAnim, I(6), kFalse);
  EXPECT_EQ(sys().motions.lips.Find(6), nullptr);
}

TEST_F(Motions, LipAnimationWithoutAnAudioSideStaysClosed) {
  Call(&HSystem::LipAnim, I(5), I(0), I(10), I(100), I(11), I(100));
  Call(&HSystem::LipSync, I(5), I(1));
  Step(500);
  EXPECT_EQ(P(5).link, 10);
  // Invalid required arguments start nothing.
  Call(&HSystem::LipAnim, I(7), I(4), I(10), I(100), I(11), I(100));
  Call(&HSystem::LipAnim, I(7), I(0), I(10), I(0), I(11), I(100));
  Call(&HSystem::LipAnim, I(7), I(0), I(10), I(100), I(0), I(100));
  EXPECT_EQ(sys().motions.lips.Find(7), nullptr);
  for (int p = 1; p <= 5; ++p) Call(&HSystem::LipAnim, I(10 + p), I(0), I(10), I(100), I(11), I(100));
  EXPECT_EQ(sys().motions.lips.Find(15), nullptr);  // four slots: the fifth start is dropped
}

// ---- the 3D view ----

TEST_F(Motions, ViewMotionStopAndSet) {
  HView& v = scene().view;
  Call(&HSystem::V3DMotion, I(100), I(200), I(300), I(1000), I(1));
  EXPECT_TRUE(IsTrue(Call(&HSystem::V3DMotionTest)));
  Step(500);
  EXPECT_EQ(v.viewX, 50);
  EXPECT_EQ(v.viewY, 100);
  EXPECT_EQ(v.viewZ, 150);
  Call(&HSystem::V3DSet, I(-5), kFalse, I(7));
  EXPECT_EQ(v.viewX, -5);
  EXPECT_EQ(v.viewY, 100);
  Step(250);  // the running motion overwrites the view
  EXPECT_EQ(v.viewX, 75);
  EXPECT_EQ(v.viewZ, 225);
  Call(&HSystem::V3DMotionStop);
  EXPECT_EQ(v.viewX, 100);
  EXPECT_EQ(v.viewY, 200);
  EXPECT_EQ(v.viewZ, 300);
  EXPECT_FALSE(IsTrue(Call(&HSystem::V3DMotionTest)));
}

TEST_F(Motions, ViewMotionRestartFinishesTheRunningOne) {
  HView& v = scene().view;
  Call(&HSystem::V3DMotion, I(100), I(0), I(0), I(1000), I(1));
  Step(500);
  // y not given: the view position at the call.
  Call(&HSystem::V3DMotion, I(300), kFalse, I(40), I(100), I(1), kTrue);
  EXPECT_EQ(v.viewX, 100);  // the old motion finished first
  Step(50);
  EXPECT_EQ(v.viewX, 200);
  EXPECT_EQ(v.viewZ, 20);
  Step(-10);  // noSkip: 10 ms on
  EXPECT_EQ(v.viewX, 220);
  Call(&HSystem::V3DMotion, I(0), I(0), I(0), I(100), I(3));
  Step(-10);
  EXPECT_EQ(v.viewX, 0);
  EXPECT_FALSE(IsTrue(Call(&HSystem::V3DMotionTest)));
  Call(&HSystem::V3DMotion, I(0), I(0), I(0), I(100), I(0));  // curve required
  EXPECT_FALSE(IsTrue(Call(&HSystem::V3DMotionTest)));
}

// ---- saved forms ----

std::vector<uint8_t> Bytes(const HByteBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.position); }

HByteBuffer BufferOf(const std::vector<uint8_t>& bytes) {
  HByteBuffer b;
  b.Write(bytes.data(), int32_t(bytes.size()));
  b.position = 0;
  return b;
}

class MotionSaves : public Motions {
 protected:
  // The sections in game-save order (the prim table first, as it is restored before them).
  std::vector<uint8_t> Save() {
    HByteBuffer b;
    scene().SavePrims(b);
    HSavedMotions::Save(b, sys().motions, scene().view);
    return Bytes(b);
  }
  // Two phases: every section into a scratch copy, then the live tables replaced.
  void Restore(const std::vector<uint8_t>& bytes) {
    HByteBuffer b = BufferOf(bytes);
    scene().RestorePrims(b);
    const auto scratch = std::make_unique<HSavedMotions>();
    scratch->Restore(b);
    EXPECT_EQ(b.position, int32_t(bytes.size()));
    scratch->Apply(sys().motions, scene().view);
  }
  void StartEverything() {
    Call(&HSystem::MotionAlpha, I(1), I(0), I(255), I(900), I(0));
    Call(&HSystem::MotionAlpha, I(2), I(0), I(255), I(300), I(1));
    Call(&HSystem::MotionAnim, I(3), I(20), I(70), I(1));
    Call(&HSystem::MotionAnim, I(3), I(21), I(40));
    Call(&HSystem::MotionAnim, I(4), I(22), I(90), I(2));
    Call(&HSystem::MotionAnim, I(4), I(23), I(90));
    Call(&HSystem::MotionMove, I(5), I(0), I(0), I(300), I(-200), I(1200), I(4));
    Call(&HSystem::MotionMove, I(6), I(10), I(10), I(-300), I(20), I(800), I(5), kTrue);
    Call(&HSystem::MotionMoveZ, I(7), I(500), I(3000), I(1000), I(3));
    Call(&HSystem::LipAnim, I(8), I(0), I(24), I(60), I(25), I(40), I(26), I(50));
    Call(&HSystem::LipSync, I(8), kTrue);
    Call(&HSystem::V3DMotion, I(40), I(-40), I(400), I(700), I(2));
    // Free some slots again so the stacks are not in their first order.
    Call(&HSystem::MotionAlpha, I(9), I(0), I(255), I(100));
    Call(&HSystem::MotionAlphaStop, I(9));
    Call(&HSystem::MotionMove, I(9), I(0), I(0), I(1), I(1), I(100), I(1));
    Call(&HSystem::MotionMoveStop, I(9));
  }
  // Prim fields and view after each of n steps of 48 ms (a skip at the sixth).
  std::vector<int> Frames(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      Step(i == 5 ? -48 : 48);
      for (int p = 1; p <= 8; ++p) out.insert(out.end(), {P(p).alpha, P(p).link, P(p).x, P(p).y, P(p).z});
      out.insert(out.end(), {scene().view.viewX, scene().view.viewY, scene().view.viewZ});
    }
    return out;
  }
};

TEST_F(MotionSaves, SectionSizes) {
  HByteBuffer b;
  HMotionTables& m = sys().motions;
  const int sizes[] = {513, 1169, 385, 161, 101, 34, 105};
  int at = 0, i = 0;
  auto check = [&] {
    EXPECT_EQ(b.position - at, sizes[i++]);
    at = b.position;
  };
  m.alpha.Save(b), check();
  m.anim.Save(b), check();
  m.move.Save(b), check();
  m.depth.Save(b), check();
  m.lips.Save(b), check();
  HSavedView::Save(b, m.view, scene().view), check();
  sys().partsMotions.Save(b), check();
}

TEST_F(MotionSaves, FieldOrderOfAMoveSlot) {
  Call(&HSystem::MotionMove, I(0x123), I(1), I(-2), I(3), I(4), I(1000), I(2), kTrue);
  Step(7);
  HByteBuffer b;
  sys().motions.move.Save(b);
  const std::vector<uint8_t> slot(b.data, b.data + 23);
  EXPECT_EQ(slot, (std::vector<uint8_t>{2, 1, 0, 0x23, 1, 0, 0, 1, 0, 0xFE, 0xFF, 3, 0, 4, 0, 7, 0, 0, 0, 0xE8, 3, 0, 0}));
  EXPECT_EQ(b.data[16 * 23 + 16], 1);  // activeCount
}

TEST_F(MotionSaves, MotionsCarryOnAfterARestore) {
  FakeVoices voices;
  voices.playing[0] = true;
  sys().motions.SetVoiceState(&voices);
  StartEverything();
  Frames(4);
  const std::vector<uint8_t> saved = Save();
  const std::vector<int> expected = Frames(20);
  // The scene moves on and changes, then the save comes back.
  Call(&HSystem::MotionMove, I(5), I(0), I(0), I(1), I(1), I(100), I(1));
  Call(&HSystem::LipAnim, I(8), kFalse);
  Frames(3);
  Restore(saved);
  EXPECT_EQ(Save(), saved);
  EXPECT_EQ(Frames(20), expected);
}

// A damaged last section refuses the whole restore; nothing live has changed.
TEST_F(MotionSaves, ADamagedViewLeavesEveryTableAsItWas) {
  StartEverything();
  Step(48);
  std::vector<uint8_t> saved = Save();
  saved[saved.size() - 34] = 9;  // the view motion's curve
  Step(48);
  auto tables = [&] {
    HByteBuffer b;
    HSavedMotions::Save(b, sys().motions, scene().view);
    return Bytes(b);
  };
  const std::vector<uint8_t> before = tables();
  EXPECT_EQ(MessageOf([&] { Restore(saved); }), kMsgDataTruncated);
  EXPECT_EQ(tables(), before);
}

TEST_F(MotionSaves, RotationMotionsAreLeftAsTheyAre) {
  Call(&HSystem::MotionMoveR, I(1), I(0), I(1000), I(1000), I(1));
  Step(100);
  const std::vector<uint8_t> saved = Save();
  Step(100);
  Restore(saved);
  EXPECT_TRUE(IsTrue(Call(&HSystem::MotionMoveRTest, I(1))));
  Step(100);
  EXPECT_EQ(P(1).rotation, 300);
}

// Every damaged section is refused before anything changes.
TEST_F(MotionSaves, DamagedSectionsAreRefused) {
  StartEverything();
  Step(48);
  HByteBuffer good;
  sys().motions.move.Save(good);
  const std::vector<uint8_t> bytes = Bytes(good);
  struct Damage {
    int offset;
    uint8_t value;
  };
  const Damage damages[] = {
      {2, 5},                // slot 0 says it is slot 5
      {0, 9},                // curve 9
      {3, 0},                // prim 0
      {22, 0x7F},            // duration beyond 30000
      {15, 0xFF},            // elapsed negative (with byte 18 of a negative int32)
      {16 * 23 + 16, 5},     // activeCount disagrees with the slots in use
      {16 * 23 + 15, 0},     // the free stack names slot 0 twice
      {16 * 23 + 3, 200},    // a slot number beyond the table
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = bytes;
    bad[size_t(d.offset)] = d.value;
    if (d.offset == 15) bad[18] = 0xFF;
    HByteBuffer in = BufferOf(bad);
    EXPECT_EQ(MessageOf([&] { sys().motions.move.Restore(in); }), kMsgDataTruncated) << d.offset;
    HByteBuffer after;
    sys().motions.move.Save(after);
    EXPECT_EQ(Bytes(after), bytes);
  }
  // A section cut short.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
  HByteBuffer in = BufferOf(cut);
  HMoveMotions scratch;
  EXPECT_EQ(MessageOf([&] { scratch.Restore(in); }), kMsgDataTruncated);
}

TEST_F(MotionSaves, DamagedAnimationsAndLipsAreRefused) {
  Call(&HSystem::MotionAnim, I(3), I(20), I(70), I(1));
  Call(&HSystem::LipAnim, I(8), I(0), I(24), I(60), I(25), I(40));
  HByteBuffer a, l;
  sys().motions.anim.Save(a);
  sys().motions.lips.Save(l);
  auto refused = [&](auto table, std::vector<uint8_t> bytes, int offset, uint8_t value) {
    bytes[size_t(offset)] = value;
    HByteBuffer in = BufferOf(bytes);
    return MessageOf([&] { table.Restore(in); }) == kMsgDataTruncated;
  };
  EXPECT_TRUE(refused(HAnimMotions{}, Bytes(a), 2, 0));         // no frames
  EXPECT_TRUE(refused(HAnimMotions{}, Bytes(a), 2, 17));        // 17 frames
  EXPECT_TRUE(refused(HAnimMotions{}, Bytes(a), 3, 1));         // current beyond the frames
  EXPECT_TRUE(refused(HAnimMotions{}, Bytes(a), 40, 0));        // a frame time of 0
  EXPECT_TRUE(refused(HAnimMotions{}, Bytes(a), 0, 1));         // mode 1
  EXPECT_TRUE(refused(HLipAnims{}, Bytes(l), 3, 4));            // audio slot 4
  EXPECT_TRUE(refused(HLipAnims{}, Bytes(l), 16, 0));           // a frame time of 0
  EXPECT_TRUE(refused(HLipAnims{}, Bytes(l), 8, 0));            // frame prim 0
  EXPECT_FALSE(refused(HAnimMotions{}, Bytes(a), 72 + 5, 0x7F));  // a free slot's leftovers are not read
}

}  // namespace
