// The saved forms of values, pools, threads and timers: each writer read back by its
// reader gives the same state, and damaged or truncated data is refused.
#include "res/heap.h"
#include "res/messages.h"
#include "script_fixture.h"

namespace {

using T = HValueType;

class SavedFormsTest : public ScriptTest {
 protected:
  // A state with texts, nested arrays, a waiting thread, a timer and variables.
  ImageBuilder Program() {
    ImageBuilder b;
    b.gameVariables = 4;
    b.systemVariables = 2;
    b.Enter(0, 1);
    b.PushString("a").PushString("b").Op(kOpAdd).Global(kOpStoreGlobal, 0);
    for (int key : {3, 1, 2}) b.PushInt(key).PushInt(key * 11).Global(kOpStoreGlobalElement, 1);
    b.PushInt(9).Global(kOpPushGlobal, 0).Global(kOpStoreGlobalElement, 1);
    b.PushInt(0).PushFloat(2.5f).Local(kOpStoreLocalElement, 0);
    b.PushInt(4).Local(kOpPushLocal, 0).Global(kOpStoreGlobalElement, 1);
    b.PushInt(2).PushInt(700).Sys("TimerSet", 2);
    b.PushInt(1).PushInt(5).Sys("FlagSet", 2);
    b.PushInt(1000).Sys("ThreadWait", 1);
    b.Op(kOpReturn);
    return b;
  }
  std::vector<uint8_t> SaveAll() {
    HByteBuffer out;
    sys().SaveGameVariables(out);
    sys().SaveSystemVariables(out);
    sys().SaveFlags(out);
    sys().texts.Save(out);
    sys().arrays.Save(out);
    sys().SaveThreads(out);
    sys().SaveTimers(out);
    return std::vector<uint8_t>(out.data, out.data + out.position);
  }
  void RestoreAll(const std::vector<uint8_t>& bytes) {
    HByteBuffer in;
    in.Resize(static_cast<int32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(in.data, bytes.data(), bytes.size());
    sys().RestoreGameVariables(in);
    sys().RestoreSystemVariables(in);
    sys().RestoreFlags(in);
    sys().texts.Restore(in);
    sys().arrays.Restore(in, sys().image.size);
    sys().RestoreThreads(in);
    sys().RestoreTimers(in);
    EXPECT_EQ(in.position, in.size);
  }
};

TEST_F(SavedFormsTest, EveryBlockRoundTrips) {
  ImageBuilder b = Program();
  Load(b);
  sys().SetSystemVariable(1, 123);
  Ticks(2, 100);
  std::vector<uint8_t> saved = SaveAll();
  // Thread and timer records have their fixed sizes.
  HByteBuffer one;
  thread(0).Save(one);
  EXPECT_EQ(one.position, HThread::kSavedSize);
  HByteBuffer timer;
  sys().timers[0].Save(timer);
  EXPECT_EQ(timer.position, HTimer::kSavedSize);

  Load(b);  // a fresh machine on the same image
  RestoreAll(saved);
  EXPECT_EQ(SaveAll(), saved);
  EXPECT_STREQ(sys().AsString(sys().variables[0]), "ab");
  HArray& a = sys().arrays.arrays[sys().variables[1].u];
  ASSERT_NE(a.Find(2), nullptr);
  EXPECT_EQ(a.Find(2)->value.i, 22);
  EXPECT_EQ(a.Find(9)->value.type, T::Text);
  EXPECT_EQ(sys().GetSystemVariable(1), 123);
  EXPECT_TRUE(sys().GetFlag(1));
  EXPECT_TRUE(sys().timers[2].running);
  EXPECT_EQ(thread(0).state, HThread::Running | HThread::WaitTime);
  // The restored thread goes on: it finishes once its wait is over.
  Ticks(11, 100);
  EXPECT_EQ(thread(0).state, 0);
}

TEST_F(SavedFormsTest, TruncatedDataIsRefusedAtEveryLength) {
  ImageBuilder b = Program();
  Load(b);
  Ticks(1);
  std::vector<uint8_t> saved = SaveAll();
  // Cut inside each block (a sample of lengths, the block boundaries included).
  for (size_t n = 0; n < saved.size(); n += 97) {
    std::vector<uint8_t> cut(saved.begin(), saved.begin() + static_cast<long>(n));
    Load(b);
    EXPECT_EQ(RaisedMessage([&] { RestoreAll(cut); }), kMsgDataTruncated) << n;
  }
}

TEST_F(SavedFormsTest, DamagedRecordsAreRefused) {
  ImageBuilder b = Program();
  Load(b);
  Ticks(1);
  const uint32_t imageSize = sys().image.size;
  auto restoreArrays = [&](std::function<void(HByteBuffer&)> edit) {
    HByteBuffer out;
    sys().arrays.Save(out);
    edit(out);
    out.position = 0;
    HArrayPool pool;
    return RaisedMessage([&] { pool.Restore(out, imageSize); });
  };
  auto get = [](HByteBuffer& buf, int offset) {
    int32_t v;
    std::memcpy(&v, buf.data + offset, 4);
    return v;
  };
  auto set = [](HByteBuffer& buf, int offset, int32_t v) { std::memcpy(buf.data + offset, &v, 4); };
  // Array 0 (the first in use) starts at offset 4: capacity, count, step, lastMid, entries.
  EXPECT_EQ(restoreArrays([](HByteBuffer&) {}), "(none)");
  EXPECT_EQ(restoreArrays([&](HByteBuffer& o) { set(o, 8, -1); }), kMsgDataTruncated);          // count
  EXPECT_EQ(restoreArrays([&](HByteBuffer& o) { set(o, 4, 1 << 30); }), kMsgDataTruncated);     // capacity
  EXPECT_EQ(restoreArrays([&](HByteBuffer& o) { set(o, 8, 1 << 28), set(o, 4, 1 << 28); }), kMsgDataTruncated);
  EXPECT_EQ(restoreArrays([&](HByteBuffer& o) { o.data[20] = 9; }), kMsgDataTruncated);         // a type byte
  EXPECT_EQ(restoreArrays([&](HByteBuffer& o) { set(o, 20 + 8, get(o, 32 + 8)); }), kMsgDataTruncated);  // keys unsorted
  // A free list that hands one slot out twice (its free part starts at entry inUse).
  HByteBuffer texts;
  sys().texts.Save(texts);
  const int freeAt = texts.position - 512 + 2 * get(texts, 0);
  texts.data[freeAt] = texts.data[freeAt + 2];
  texts.data[freeAt + 1] = texts.data[freeAt + 3];
  texts.position = 0;
  EXPECT_EQ(RaisedMessage([&] { sys().texts.Restore(texts); }), kMsgDataTruncated);
  // Refused half-way, the pool is left reset, never with a free list pointing anywhere.
  EXPECT_EQ(sys().texts.inUse, 0);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(sys().NewText("t").u, static_cast<uint32_t>(i));
  // A thread whose stack pointer lies outside the stack.
  HByteBuffer thread0;
  thread(0).Save(thread0);
  set(thread0, 2048 + 8 + 4 + 4 + 1 + 4, 257);
  thread0.position = 0;
  HThread t;
  EXPECT_EQ(RaisedMessage([&] { t.Restore(thread0, imageSize); }), kMsgDataTruncated);
}

// Frees out of the order of allocation leave the entries below inUse repeating and missing
// slots: only the free part counts, so such pools are saved and restored whole.
TEST_F(SavedFormsTest, PoolsFreedOutOfOrderRoundTrip) {
  ImageBuilder b = Program();
  Load(b);
  HValue texts[4], arrays[4];
  for (int i = 0; i < 4; ++i) texts[i] = sys().NewText("t"), arrays[i] = sys().NewArray();
  for (int i : {0, 2}) sys().Release(texts[i]), sys().Release(arrays[i]);
  HByteBuffer out;
  sys().texts.Save(out);
  sys().arrays.Save(out);
  out.position = 0;
  HTextPool t;
  HArrayPool a;
  ASSERT_EQ(RaisedMessage([&] {
              t.Restore(out);
              a.Restore(out, sys().image.size);
            }),
            "(none)");
  EXPECT_EQ(t.inUse, sys().texts.inUse);
  EXPECT_EQ(a.inUse, sys().arrays.inUse);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(t.live[i], sys().texts.live[i]) << i;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(a.live[i], sys().arrays.live[i]) << i;
  // The restored pools hand out the same slots next.
  EXPECT_EQ(t.AllocateSlot(), sys().texts.AllocateSlot());
  EXPECT_EQ(a.AllocateSlot(), sys().arrays.AllocateSlot());
}

}  // namespace
