// The storage behind texts: the blocks of freed texts kept for the next text of their length,
// which must never be a block a live text still uses, and must leave the pool's counts, the
// texts and the memory budget exactly as freeing and allocating afresh would; and a
// concatenation assigned to a local, which runs without a dispatch in between, against the
// same code run one instruction at a time.
#include <cstring>
#include <string>
#include <vector>

#include "res/heap.h"
#include "res/memory.h"
#include "script/script_messages.h"
#include "script_fixture.h"

namespace {

using T = HValueType;

TEST(TextBlocks, AKeptBlockGoesOnlyToATextOfItsLengthAndOnlyOnce) {
  HTextBlocks blocks;
  char* five = static_cast<char*>(std::malloc(6));
  char* seven = static_cast<char*>(std::malloc(8));
  EXPECT_TRUE(blocks.Keep(five, 5));
  EXPECT_TRUE(blocks.Keep(seven, 7));
  EXPECT_EQ(blocks.Take(6), nullptr);
  EXPECT_EQ(blocks.Take(5), five);
  EXPECT_EQ(blocks.Take(5), nullptr);  // handed out once
  EXPECT_EQ(blocks.KeptCount(), 1);
  std::free(five);
  // Too long to keep: refused, the caller still owns it.
  char* long_ = static_cast<char*>(std::malloc(HTextBlocks::kMaxLength + 2));
  EXPECT_FALSE(blocks.Keep(long_, HTextBlocks::kMaxLength + 1));
  std::free(long_);
  EXPECT_TRUE(blocks.Keep(static_cast<char*>(std::malloc(HTextBlocks::kMaxLength + 1)), HTextBlocks::kMaxLength));
  // More blocks than kept: the oldest are freed (the leak checker sees the rest freed by the
  // destructor).
  for (int i = 0; i < HTextBlocks::kBlocks + 2; ++i) blocks.Keep(static_cast<char*>(std::malloc(3)), 2);
  EXPECT_EQ(blocks.KeptCount(), HTextBlocks::kBlocks);
  EXPECT_EQ(blocks.Take(7), nullptr);  // seven was among the oldest
  // A copy of a pool starts with no kept blocks; the original keeps its own.
  HTextBlocks copy(blocks);
  EXPECT_EQ(copy.KeptCount(), 0);
  copy = blocks;
  EXPECT_EQ(copy.KeptCount(), 0);
  EXPECT_EQ(blocks.KeptCount(), HTextBlocks::kBlocks);
}

TEST(ConstantLengths, AnEntryIsUsedOnlyWhereItsStringStillEndsThere) {
  // The file: "abcdef\0xy\0", then the block's NUL.
  char file[] = "abcdef\0xy\0";
  const uint32_t size = 10;
  HConstantLengths lengths;
  EXPECT_EQ(lengths.Of(file, 0, size), 6u);
  EXPECT_EQ(lengths.Of(file, 0, size), 6u);
  EXPECT_EQ(lengths.Of(file + 7, 7, size), 2u);
  // Other bytes at the same offset (an entry no longer good): measured again, never read
  // past the NUL that ends the new string, nor past the file.
  char other[] = "abcdefgh\0\0";
  EXPECT_EQ(lengths.Of(other, 0, size), 8u);
  EXPECT_EQ(lengths.Of(other, 0, size), 8u);
  char shorter[] = "abc\0";
  EXPECT_EQ(lengths.Of(shorter, 0, 4), 3u);  // the entry (8) lies past this file
  lengths.Clear();
  EXPECT_EQ(lengths.Of(file, 0, size), 6u);
}

class TextStorageTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ImageBuilder b;
    b.Enter(0, 0).Op(kOpReturn);
    Load(b);
    sys().currentThread = 0;
  }
  HValue Text(const std::string& s) { return sys().NewText(s.c_str()); }
  // l + r, as the Add instruction does it (both operands consumed).
  HValue Join(HValue l, HValue r) {
    sys().OpAdd(thread(0), l, r);
    return l;
  }
  const char* Chars(const HValue& v) { return sys().texts.texts[v.u].Text(); }
};

TEST_F(TextStorageTest, AFreedTextsBlockGoesToTheNextTextOfItsLengthAndNeverToALiveOne) {
  HValue a = Join(Text("abc"), Text("def"));
  const char* aChars = Chars(a);
  // A second reference keeps the text alive when the first is let go: its block stays its own.
  HValue aCopy = a;
  sys().Copy(aCopy);
  sys().Release(a);
  HValue b = Join(Text("ghi"), Text("jkl"));
  EXPECT_NE(Chars(b), aChars);
  EXPECT_STREQ(Chars(aCopy), "abcdef");
  // Now the last reference: the next text of six characters takes the block over, and a
  // text of another length does not.
  sys().Release(aCopy);
  HValue c = Join(Text("mno"), Text("pqr"));
  EXPECT_EQ(Chars(c), aChars);
  EXPECT_STREQ(Chars(c), "mnopqr");
  sys().Release(c);
  HValue shorter = Join(Text("x"), Text("y"));
  EXPECT_NE(Chars(shorter), aChars);
  c = Join(Text("stu"), Text("vwx"));
  EXPECT_EQ(Chars(c), aChars);
  EXPECT_STREQ(Chars(c), "stuvwx");
  EXPECT_STREQ(Chars(b), "ghijkl");
  EXPECT_STREQ(Chars(shorter), "xy");
  // An empty concatenation is a private empty copy, as without kept blocks.
  HValue empty = Join(Text(""), Text(""));
  EXPECT_FALSE(sys().texts.texts[empty.u].IsSharedEmpty());
  for (HValue* v : {&b, &shorter, &c, &empty}) sys().Release(*v);
  EXPECT_EQ(sys().texts.inUse, 0);
  for (int s = 0; s < 128; ++s) EXPECT_TRUE(sys().texts.texts[s].IsSharedEmpty()) << s;
}

// A new image resets what is known of the old one's constants: the same offset holding a
// shorter constant in the second image, with a NUL where the first one's ended, still joins
// to the right text.
TEST_F(TextStorageTest, ConstantsOfANewImageAreMeasuredAfresh) {
  auto program = [](const char* left) {
    ImageBuilder b;
    b.Enter(0, 0).PushString(left).PushString("12345").Op(kOpAdd).Global(kOpStoreGlobal, 0);
    b.Sys("ThreadNext", 0).Op(kOpReturn);
    return b;
  };
  Load(program("abcdefghij"));
  Ticks(1);
  EXPECT_STREQ(sys().AsString(sys().variables[0]), "abcdefghij12345");
  Load(program("ab"));
  Ticks(1);
  EXPECT_STREQ(sys().AsString(sys().variables[0]), "ab12345");
}

// Many texts of many lengths (some too long to keep) built, kept and replaced at random: at
// every step the counts, the characters and the memory budget are what a model of the plain
// rules says, and when all are let go the budget is back where it started.
TEST_F(TextStorageTest, ManyConcatenationsLeaveTheCountsTextsAndBudgetAsThePlainRulesDo) {
  constexpr int kLive = 8;
  const int64_t base = MemoryInUse();
  HValue live[kLive];
  std::string model[kLive];
  for (int i = 0; i < kLive; ++i) {
    live[i] = Text("");
    model[i] = "";
  }
  uint32_t seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  auto counted = [&] {
    int64_t bytes = 0;
    for (const std::string& m : model) bytes += static_cast<int64_t>(m.size()) + 1;
    return bytes;
  };
  for (int step = 0; step < 100000; ++step) {
    const int into = static_cast<int>(next() % kLive), from = static_cast<int>(next() % kLive);
    std::string piece(next() % 40, static_cast<char>('a' + step % 26));
    // Long texts now and then, and texts cut back to short ones, so that lengths repeat.
    if (next() % 50 == 0) model[from].clear(), sys().Release(live[from]), live[from] = Text("");
    HValue left = live[from];
    sys().Copy(left);
    HValue joined = Join(left, Text(piece));
    const std::string expected = model[from] + piece;
    sys().Release(live[into]);
    live[into] = joined;
    model[into] = expected.size() > 600 ? std::string() : expected;
    if (expected.size() > 600) {
      sys().Release(live[into]);
      live[into] = Text("");
    }
    if (step % 997 == 0 || step > 99990) {
      SCOPED_TRACE(step);
      ASSERT_EQ(sys().texts.inUse, kLive);
      for (int i = 0; i < kLive; ++i) {
        ASSERT_EQ(live[i].type, T::Text);
        ASSERT_STREQ(Chars(live[i]), model[i].c_str());
        ASSERT_EQ(sys().texts.refCount[live[i].u], 1);
        ASSERT_EQ(thread(0).textRefs[live[i].u], 1);
      }
      ASSERT_EQ(MemoryInUse(), base + counted());
    }
  }
  for (HValue& v : live) sys().Release(v);
  EXPECT_EQ(sys().texts.inUse, 0);
  EXPECT_EQ(MemoryInUse(), base);
  for (int s = 0; s < 128; ++s) EXPECT_EQ(thread(0).textRefs[s], 0) << s;
}

// Past the budget a kept block is not handed out either: the out-of-memory path, with the
// block still kept and the budget unchanged.
TEST_F(TextStorageTest, AKeptBlockPastTheBudgetIsTheOutOfMemoryPath) {
  const int64_t saved = MemoryLimit();
  HValue a = Join(Text("abc"), Text("def"));
  const char* aChars = Chars(a);
  sys().Release(a);
  HValue l = Text("ghi"), r = Text("jkl");
  const int kept = sys().texts.blocks.KeptCount();
  const int64_t before = MemoryInUse();
  SetMemoryLimit(before + 3);
  bool raised = false;
  try {
    sys().texts.TakeStorage(6);
  } catch (HAllocException* e) {
    raised = true;
    delete e;
  } catch (HException* e) {
    raised = true;
    delete e;
  }
  SetMemoryLimit(saved);
  EXPECT_TRUE(raised);
  EXPECT_EQ(MemoryInUse(), before);
  EXPECT_EQ(sys().texts.blocks.KeptCount(), kept);
  HValue c = Join(l, r);
  EXPECT_EQ(Chars(c), aChars);
  EXPECT_STREQ(Chars(c), "ghijkl");
  sys().Release(c);
}

// Concatenations assigned to locals in a loop (texts of a length seen before, growing ones,
// an operand that is the local itself), and a fault at the assignment: the unbounded run, the
// run one instruction at a time and runs stopped by every budget leave the same state.
class ConcatenationStepsTest : public TextStorageTest {
 protected:
  struct Outcome {
    std::vector<uint8_t> stack;
    std::vector<std::string> texts;
    std::vector<int16_t> lists;
    int32_t sp = 0, pc = 0, inUse = 0;
    int64_t executed = 0, memory = 0;
    std::string message;
    bool operator==(const Outcome&) const = default;
  };

  Outcome Run(const ImageBuilder& b, int64_t first) {
    Load(b);
    const int64_t base = MemoryInUse();
    HThread& t = thread(0);
    t.yieldNow = false;
    Outcome o;
    o.message = RaisedMessage([&] {
      o.executed = sys().Execute(t, first);
      while (t.state == HThread::Running && !t.yieldNow) o.executed += sys().Execute(t, 1);
    });
    o.stack.resize(sizeof t.stack);
    std::memcpy(o.stack.data(), static_cast<const void*>(t.stack), sizeof t.stack);
    for (const HString& s : sys().texts.texts) o.texts.push_back(s.IsSharedEmpty() ? "(shared)" : s.Text());
    o.lists.assign(sys().texts.freeList, sys().texts.freeList + 128);
    o.lists.insert(o.lists.end(), sys().texts.refCount, sys().texts.refCount + 128);
    o.lists.insert(o.lists.end(), t.textRefs, t.textRefs + 128);
    o.sp = t.sp, o.pc = t.pc, o.inUse = sys().texts.inUse;
    o.memory = MemoryInUse() - base;
    return o;
  }

  uint32_t faultAt = 0;  // the offset of the last assignment

  ImageBuilder Program(int8_t lastSlot) {
    ImageBuilder b;
    b.Enter(0, 3);
    b.PushInt(0).Local(kOpStoreLocal, 2);
    b.PushString("").Local(kOpStoreLocal, 1);
    uint32_t top = b.Here();
    b.Local(kOpPushLocal, 2).Op(kOpPushByte).S8(12).Op(kOpLess);
    uint32_t exit = b.Jump(kOpJumpIfFalse);
    b.PushString("abcdefghij").PushString("0123456789").Op(kOpAdd).Local(kOpStoreLocal, 0);
    b.Local(kOpPushLocal, 1).PushString("xy").Op(kOpAdd).Local(kOpStoreLocal, 1);
    b.Local(kOpPushLocal, 0).Local(kOpPushLocal, 0).Op(kOpAdd).Global(kOpStoreGlobal, 0);
    b.Local(kOpPushLocal, 2).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 2);
    b.Jump(kOpJump, top);
    b.Patch(exit, b.Here());
    // A concatenation whose assignment names a slot outside the frame.
    b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 0).Op(kOpAdd);
    faultAt = b.Here();
    b.Local(kOpStoreLocal, lastSlot);
    b.Sys("ThreadNext", 0).Op(kOpReturn);
    return b;
  }
};

TEST_F(ConcatenationStepsTest, AnAssignedConcatenationRunsAsItsInstructionsDo) {
  const ImageBuilder b = Program(0);
  Outcome steps = Run(b, 1);
  ASSERT_GT(steps.executed, 100) << steps.message;
  EXPECT_EQ(steps.message, "(none)");
  EXPECT_EQ(steps.texts[static_cast<size_t>(sys().variables[0].u)], "abcdefghij0123456789abcdefghij0123456789");
  Outcome unbounded = Run(b, 0);
  unbounded.executed = steps.executed;  // not counted without a budget
  EXPECT_TRUE(unbounded == steps);
  for (int64_t budget = 2; budget <= steps.executed + 1; ++budget) {
    SCOPED_TRACE(budget);
    ASSERT_TRUE(Run(b, budget) == steps);
  }
}

// A fault ends the game: what must agree is the instruction the message names.
TEST_F(ConcatenationStepsTest, AFaultyAssignmentOfAConcatenationNamesTheAssignment) {
  const ImageBuilder b = Program(-100);
  const std::string expected = Format(kMsgScriptBadCode, static_cast<int>(faultAt));
  EXPECT_EQ(Run(b, 1).message, expected);
  EXPECT_EQ(Run(b, 0).message, expected);
  for (int64_t budget : {2, 50, 200}) EXPECT_EQ(Run(b, budget).message, expected) << budget;
}

// Each text's length as its pool keeps it (the comparisons read texts a word at a time up to
// it) is its strlen after every way a text's characters are set: made, joined, freed, a
// restore (also of a damaged field with a NUL inside), a swap and a reset.
TEST_F(TextStorageTest, EveryTextsKeptLengthIsItsLength) {
  auto expectLengths = [&](HTextPool& pool, const char* where) {
    SCOPED_TRACE(where);
    for (int s = 0; s < 128; ++s) ASSERT_EQ(pool.lengths[s], std::strlen(pool.texts[s].Text())) << s;
  };
  HValue a = Text("abcdefghijklmnopqrstuvwxyz"), b = Text("");
  HValue c = Join(Text("abc"), Text("de"));
  HValue d = Join(Text("\x82\xA0\x82\xA2"), Text("xyz"));
  expectLengths(sys().texts, "made and joined");
  sys().Release(c);
  HValue e = Join(Text("vw"), Text("xyz"));  // takes the freed block of five
  expectLengths(sys().texts, "freed and taken again");
  HByteBuffer out;
  sys().texts.Save(out);
  // A second pool restored from the saved form, one field damaged to hold a NUL inside.
  HTextPool restored;
  HByteBuffer in;
  in.Resize(out.position);
  std::memcpy(in.data, out.data, static_cast<size_t>(out.position));
  const std::string saved(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.position));
  const size_t at = saved.find("abcdefghij");
  ASSERT_NE(at, std::string::npos);
  in.data[at + 5] = 0;
  restored.Restore(in);
  expectLengths(restored, "restored");
  EXPECT_EQ(restored.lengths[a.u], 5u);
  restored.Swap(sys().texts);
  expectLengths(sys().texts, "swapped in");
  expectLengths(restored, "swapped out");
  EXPECT_EQ(restored.lengths[a.u], 26u);
  EXPECT_EQ(restored.lengths[d.u], 7u);
  restored.Reset();
  expectLengths(restored, "reset");
  for (HValue* v : {&a, &b, &d, &e}) sys().Release(*v);
  expectLengths(sys().texts, "all freed");
}

}  // namespace
