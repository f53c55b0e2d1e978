// `tpx --headless --step 16 --ticks N` on small games written by the test: the Debmess lines
// the script's computations lead to, the same on every run; normal and fatal ends.
#include <gtest/gtest.h>

#include "game_folder.h"

namespace {

using Lines = std::vector<std::string>;

// Pushes the label that goes under a value; Debmess then prints both as one line, label first.
void Say(ImageBuilder& b, const std::string& label) { b.PushString(label); }

// factorial(10), a loop summing 1..100, a text, Rand, and a count of ticks while thread 0
// waits 200 ms; then ThreadExit.
ImageBuilder ComputingGame() {
  ImageBuilder b;
  b.Enter(0, 0);
  Say(b, "fact");
  b.PushInt(10);
  // The target is not known yet. Jump returns the operand's position, which Patch fills in once
  // fact has been laid down.
  uint32_t callFact = b.Jump(kOpCall);
  b.Op(kOpPushResult).Debmess();
  // Global 0 holds the sum and global 1 the next number to add.
  b.PushInt(0).Global(kOpStoreGlobal, 0).PushInt(1).Global(kOpStoreGlobal, 1);
  uint32_t loop = b.Here();
  b.Global(kOpPushGlobal, 0).Global(kOpPushGlobal, 1).Op(kOpAdd).Global(kOpStoreGlobal, 0);
  b.Global(kOpPushGlobal, 1).Op(kOpPushByte).S8(1).Op(kOpAdd).Global(kOpStoreGlobal, 1);
  // The test follows the increment, so 100 is still added and the loop ends with the counter at
  // 101, giving 5050.
  b.Global(kOpPushGlobal, 1).PushInt(100).Op(kOpLessEqual);
  uint32_t done = b.Jump(kOpJumpIfFalse);
  b.Jump(kOpJump, loop);
  b.Patch(done, b.Here());
  Say(b, "sum");
  b.Global(kOpPushGlobal, 0).Debmess();
  Say(b, "text");
  // IntToText pads 7 to three digits, and Add joins "ab" and "007". Debmess shows a text value in
  // quotes.
  b.PushString("ab").PushInt(7).PushInt(3).Sys("IntToText", 2).Op(kOpPushResult).Op(kOpAdd).Debmess();
  Say(b, "rand");
  b.Sys("Rand", 0).Op(kOpPushResult).Debmess();
  b.PushInt(0).Global(kOpStoreGlobal, 2);
  // The opcode and its operand are written separately so that the operand's position can be kept
  // and patched with the waiter's address.
  b.PushInt(1).Op(kOpPushInt);
  uint32_t waiterLabel = b.Here();
  b.U32(0).Sys("ThreadStart", 2);
  // At 16 ms a tick, 12 ticks make 192 ms and 13 make 208, so the wait ends with the waiter's
  // count at 13.
  b.PushInt(200).Sys("ThreadWait", 1);
  Say(b, "ticks");
  b.Global(kOpPushGlobal, 2).Debmess();
  b.Op(kOpPushFalse).Sys("ThreadExit", 1);
  uint32_t waiter = b.Here();
  b.Enter(0, 0);
  uint32_t count = b.Here();
  b.Global(kOpPushGlobal, 2).Op(kOpPushByte).S8(1).Op(kOpAdd).Global(kOpStoreGlobal, 2);
  // ThreadNext gives up the rest of the tick, so global 2 grows by one per tick. Without it this
  // endless loop would not yield.
  b.Sys("ThreadNext", 0).Jump(kOpJump, count);
  uint32_t fact = b.Here();
  // The argument is read from local slot -2; values of 1 or less return 1 and end the recursion.
  b.Enter(1, 0).Local(kOpPushLocal, -2).Op(kOpPushByte).S8(1).Op(kOpLessEqual);
  uint32_t recurse = b.Jump(kOpJumpIfFalse);
  b.Op(kOpPushByte).S8(1).Op(kOpReturnValue);
  b.Patch(recurse, b.Here());
  // The argument is pushed twice: one copy waits for the Mul after the call, the other becomes n -
  // 1 for the call itself.
  b.Local(kOpPushLocal, -2).Local(kOpPushLocal, -2).Op(kOpPushByte).S8(1).Op(kOpSub);
  uint32_t callSelf = b.Jump(kOpCall);
  b.Op(kOpPushResult).Op(kOpMul).Op(kOpReturnValue);
  // Both calls get the same entry address, one from the main code and one from within fact.
  b.Patch(callFact, fact);
  b.Patch(callSelf, fact);
  b.Patch(waiterLabel, waiter);
  return b;
}

TEST(HeadlessRun, PrintsTheComputedLinesTheSameOnEveryRun) {
  GameFolder game;
  game.Write("game.bch", ComputingGame());
  const Lines want = {
      "[info] fact\\n3628800", "[info] sum\\n5050", "[info] text\\n\"ab007\"",
      "[info] rand\\n38",  // the generator seeded with the virtual clock's 0
      "[info] ticks\\n13",
  };
  RunResult first = RunTpx("--headless --step 16 --ticks 1000 " + Quoted(game.path()));
  EXPECT_EQ(first.status, 0);  // ThreadExit of thread 0: a normal end
  EXPECT_EQ(first.lines, want);
  RunResult second = RunTpx("--headless --step 16 --ticks 1000 " + Quoted(game.path()));
  // Comparing the raw output shows that the random number and the tick count repeat too.
  EXPECT_EQ(second.out, first.out);
}

TEST(HeadlessRun, TicksEndsTheRunNormallyAfterTickN) {
  ImageBuilder b;
  b.Enter(0, 0).PushInt(0).Global(kOpStoreGlobal, 0);
  uint32_t loop = b.Here();
  b.Global(kOpPushGlobal, 0).Op(kOpPushByte).S8(1).Op(kOpAdd).Global(kOpStoreGlobal, 0);
  Say(b, "tick");
  // Yielding after each Debmess gives one line per tick, so the tick limit alone decides how many
  // lines appear.
  b.Global(kOpPushGlobal, 0).Debmess().Sys("ThreadNext", 0).Jump(kOpJump, loop);
  GameFolder game;
  game.Write("loop.bch", b);
  RunResult r = RunTpx("--headless --step 16 --ticks 3 " + Quoted(game.path()));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.lines, (Lines{"[info] tick\\n1", "[info] tick\\n2", "[info] tick\\n3"}));
  // With a limit of 0 the script prints nothing, not even its first line.
  RunResult none = RunTpx("--headless --ticks 0 " + Quoted(game.path()));
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.lines, Lines{});
}

TEST(HeadlessRun, AFatalErrorPrintsTheMessageAndExitsWithOne) {
  // 129 texts alive at once.
  ImageBuilder b;
  b.Enter(0, 0);
  // Each Add makes a new text, and storing it in its own element, 0 to 128, keeps the earlier ones
  // alive.
  for (int i = 0; i < 129; ++i) b.PushInt(i).PushString("t").PushString("x").Op(kOpAdd).Global(kOpStoreGlobalElement, 0);
  Say(b, "not reached");
  b.PushInt(0).Debmess();
  GameFolder game;
  game.Write("full.bch", b);
  RunResult r = RunTpx("--headless --step 16 --ticks 10 " + Quoted(game.path()));
  EXPECT_EQ(r.status, 1);
  // The error is the only line, which shows that the Debmess after the loop did not run.
  EXPECT_EQ(r.lines, Lines{"[error] 128個以上のテキストを使用しました"});
}

TEST(HeadlessRun, DamagedCodeStopsWithAClearMessage) {
  ImageBuilder b;
  // Add runs straight after Enter, with no operands pushed for it.
  b.Enter(0, 0).Op(kOpAdd);
  GameFolder game;
  game.Write("bad.bch", b);
  // No tick limit is given: the error itself has to end the run.
  RunResult r = RunTpx("--headless " + Quoted(game.path()));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines, Lines{"[error] スクリプトの不正なコードを実行しました(7)"});
}

}  // namespace
