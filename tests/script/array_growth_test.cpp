// Arrays grown key by key: the work they do is counted (reallocations, entries copied into new
// storage, entries moved to open a place), and what their saved form records — capacity,
// count, step, lastMid and the entries — is byte for byte what the plain rules give: storage of
// exactly count + 1 entries for each new key, and a bisection for every search.
#include <algorithm>
#include <vector>

#include "res/exception.h"
#include "res/heap.h"
#include "res/memory.h"
#include "script_fixture.h"

namespace {

// The plain rules, kept apart from the engine's storage: `capacity` as exact-size growth
// leaves it, `lastMid` as the bisection leaves it.
struct ReferenceArray {
  int32_t capacity = 0;
  int32_t lastMid = 0;
  std::vector<HArrayEntry> entries;

  int32_t Count() const { return static_cast<int32_t>(entries.size()); }
  HArrayEntry* Find(int32_t key) {
    int32_t lo = 0, hi = Count() - 1;
    lastMid = 0;
    while (hi >= lo) {
      int32_t mid = (lo + hi) / 2;
      lastMid = mid;
      if (entries[mid].key == key) return &entries[mid];
      if (entries[mid].key < key) lo = mid + 1;
      else hi = mid - 1;
    }
    return nullptr;
  }
  HArrayEntry* FindOrInsert(int32_t key) {
    if (HArrayEntry* e = Find(key)) return e;
    if (Count() + 1 > capacity) capacity = Count() + 1;
    // After every entry with a smaller key.
    auto at = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const HArrayEntry& e, int32_t k) { return e.key < k; });
    HArrayEntry fresh;
    fresh.key = key;
    return &*entries.insert(at, fresh);
  }
};

// The saved array pool with slot `slot` holding `r` and every other slot empty.
std::vector<uint8_t> ReferencePool(const HArrayPool& pool, int slot, const ReferenceArray& r) {
  HByteBuffer out;
  out.WriteValue<int32_t>(pool.inUse);
  for (int s = 0; s < 256; ++s) {
    const bool filled = s == slot;
    out.WriteValue<int32_t>(filled ? r.capacity : 0);
    out.WriteValue<int32_t>(filled ? r.Count() : 0);
    out.WriteValue<int32_t>(16);
    out.WriteValue<int32_t>(filled ? r.lastMid : 0);
    if (!filled) continue;
    for (const HArrayEntry& e : r.entries) {
      uint8_t bytes[8];
      e.value.ToBytes(bytes);
      out.Write(bytes, 8);
      out.WriteValue<int32_t>(e.key);
    }
  }
  out.Write(pool.freeList, sizeof pool.freeList);
  out.Write(pool.refCount, sizeof pool.refCount);
  return std::vector<uint8_t>(out.data, out.data + out.position);
}

std::vector<uint8_t> Saved(const HArrayPool& pool) {
  HByteBuffer out;
  pool.Save(out);
  return std::vector<uint8_t>(out.data, out.data + out.position);
}

class ArrayGrowthTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ImageBuilder b;
    b.Enter(0, 0).Op(kOpReturn);
    Load(b);
    sys().currentThread = 0;
  }
};

TEST_F(ArrayGrowthTest, FillingOneHundredThousandKeysCopiesEachEntryAFewTimes) {
  constexpr int32_t kKeys = 100000;
  HValue v = sys().NewArray();
  HArray& a = sys().arrays.arrays[v.u];
  ReferenceArray r;
  gArrayGrowthCounts = {};
  for (int32_t i = 0; i < kKeys; ++i) {
    a.FindOrInsert(i)->value = HValue::Int(i * 7);
    r.FindOrInsert(i)->value = HValue::Int(i * 7);
  }
  // Geometric growth: a few dozen reallocations, each entry copied at most about twice.
  EXPECT_LE(gArrayGrowthCounts.reallocations, 40);
  EXPECT_LE(gArrayGrowthCounts.entriesCopied, 3 * kKeys);
  EXPECT_EQ(gArrayGrowthCounts.entriesMoved, 0);  // every key landed at the end
  EXPECT_EQ(a.count, kKeys);
  EXPECT_EQ(a.capacity, kKeys);
  EXPECT_EQ(a.lastMid, r.lastMid);
  EXPECT_EQ(Saved(sys().arrays), ReferencePool(sys().arrays, static_cast<int>(v.u), r));
  sys().Release(v);
  EXPECT_EQ(sys().arrays.inUse, 0);
}

// Keys that fall between others, searches that hit and miss, from the first key on and
// inside and outside a dense run: after every step the saved form is the reference's.
TEST_F(ArrayGrowthTest, SavedFormMatchesThePlainRulesAfterMixedInsertsAndSearches) {
  HValue v = sys().NewArray();
  HArray& a = sys().arrays.arrays[v.u];
  ReferenceArray r;
  const int slot = static_cast<int>(v.u);
  auto same = [&](const char* what, int32_t key) {
    SCOPED_TRACE(std::string(what) + " " + std::to_string(key));
    ASSERT_EQ(a.lastMid, r.lastMid);
    ASSERT_EQ(a.capacity, r.capacity);
    ASSERT_EQ(Saved(sys().arrays), ReferencePool(sys().arrays, slot, r));
  };
  same("empty", 0);
  EXPECT_EQ(a.Find(3), nullptr);
  r.Find(3);
  same("miss on empty", 3);
  std::vector<int32_t> keys;
  for (int32_t k = 1; k <= 300; ++k) keys.push_back(k);   // dense from 1
  for (int32_t k = 600; k > 400; k -= 3) keys.push_back(k);  // falling, with gaps
  for (int32_t k : {0, -5, 350, 2147483647, -2147483647 - 1, 301, 150}) keys.push_back(k);
  for (int32_t k : keys) {
    a.FindOrInsert(k)->value = HValue::Int(k);
    r.FindOrInsert(k)->value = HValue::Int(k);
    same("insert", k);
  }
  for (int32_t k : {1, 0, 299, 300, 301, 302, 450, 451, 600, 601, -5, -6, 2147483647, -2147483647 - 1, 77}) {
    HArrayEntry* e = a.Find(k);
    HArrayEntry* re = r.Find(k);
    ASSERT_EQ(e != nullptr, re != nullptr) << k;
    if (e) {
      EXPECT_EQ(e->value.i, re->value.i);
    }
    same("find", k);
  }
  // Resize beyond the count, then inserts within that room: capacity stays as set.
  a.Resize(a.count + 50);
  r.capacity = r.Count() + 50;
  a.FindOrInsert(1000);
  r.FindOrInsert(1000);
  same("insert within room", 1000);
  // A restored array saves the same bytes again.
  std::vector<uint8_t> saved = Saved(sys().arrays);
  HByteBuffer in;
  in.Write(saved.data(), static_cast<int32_t>(saved.size()));
  in.position = 0;
  sys().arrays.Restore(in, 1 << 20);
  EXPECT_EQ(Saved(sys().arrays), saved);
  sys().Release(v);
}

// The same through the interpreter's element stores and loads: a script fills a local array
// with 100 000 keys (then one key below them all, and reads one back), and its saved form is
// the reference's.
TEST_F(ArrayGrowthTest, AScriptFillingAnArraySavesWhatThePlainRulesGive) {
  constexpr int32_t kKeys = 100000;
  ImageBuilder b;
  b.Enter(0, 2).PushInt(0).Local(kOpStoreLocal, 1);
  uint32_t top = b.Here();
  b.Local(kOpPushLocal, 1).PushInt(kKeys).Op(kOpLess);
  uint32_t exit = b.Jump(kOpJumpIfFalse);
  b.Local(kOpPushLocal, 1).Local(kOpPushLocal, 1).Local(kOpStoreLocalElement, 0);  // t[k] = k
  b.Local(kOpPushLocal, 1).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 1);
  b.Jump(kOpJump, top);
  b.Patch(exit, b.Here());
  b.PushInt(-5).PushInt(7).Local(kOpStoreLocalElement, 0);         // t[-5] = 7
  b.PushInt(1234).Local(kOpIndexLocal, 0).Global(kOpStoreGlobal, 1);  // g1 = t[1234]
  b.Local(kOpPushLocal, 0).Global(kOpStoreGlobal, 0).Op(kOpReturn);
  Load(b);
  gArrayGrowthCounts = {};
  HThread& t = thread(0);
  t.yieldNow = false;
  sys().Execute(t, 0);
  ASSERT_EQ(t.state, 0);
  EXPECT_EQ(sys().variables[1].i, 1234);
  EXPECT_LE(gArrayGrowthCounts.reallocations, 40);
  EXPECT_LE(gArrayGrowthCounts.entriesCopied, 3 * kKeys);
  EXPECT_EQ(gArrayGrowthCounts.entriesMoved, kKeys);  // the one key below them all
  ReferenceArray r;
  for (int32_t k = 0; k < kKeys; ++k) r.FindOrInsert(k)->value = HValue::Int(k);
  r.FindOrInsert(-5)->value = HValue::Int(7);
  r.Find(1234);
  const HValue v = sys().variables[0];
  ASSERT_EQ(v.type, HValueType::Array);
  EXPECT_EQ(Saved(sys().arrays), ReferencePool(sys().arrays, static_cast<int>(v.u), r));
}

// Growing an array's storage keeps every entry, counts the grown block while the old one is
// still counted (the budget's peak as a fresh block and a copy would make it), and past the
// budget raises the out-of-memory error with the array, its entries and the budget as they
// were.
TEST(ArrayStorage, GrowingKeepsTheEntriesAndTheBudgetsPeakAndFailsCleanly) {
  const int64_t saved = MemoryLimit();
  const int64_t base = MemoryInUse();
  HArray a;
  for (int32_t k = 0; k < 5000; ++k) {
    HArrayEntry* e = a.FindOrInsert(k * 3);
    e->value = HValue::Int(k);
  }
  EXPECT_EQ(MemoryInUse(), base + static_cast<int64_t>(sizeof(HArrayEntry)) * a.allocated);
  for (int32_t k = 0; k < 5000; ++k) {
    const HArrayEntry* e = a.Find(k * 3);
    ASSERT_TRUE(e) << k;
    ASSERT_EQ(e->value.i, k);
  }
  // Fill the storage, then allow one byte less than the old and the grown blocks together.
  while (a.count < a.allocated) a.FindOrInsert(a.data[a.count - 1].key + 1)->value = HValue::Int(-1);
  const int32_t allocated = a.allocated, count = a.count;
  const HArrayEntry* before = a.data;
  const int64_t grown = allocated + allocated / 2;
  const int64_t inUse = MemoryInUse();
  SetMemoryLimit(inUse + static_cast<int64_t>(sizeof(HArrayEntry)) * grown - 1);
  bool raised = false;
  try {
    a.FindOrInsert(1 << 30);
  } catch (HException* e) {
    raised = true;
    delete e;
  }
  EXPECT_TRUE(raised);
  EXPECT_EQ(MemoryInUse(), inUse);
  EXPECT_EQ(a.allocated, allocated);
  EXPECT_EQ(a.count, count);
  EXPECT_EQ(a.data, before);
  // With room for both blocks it grows, and only the grown block stays counted.
  SetMemoryLimit(inUse + static_cast<int64_t>(sizeof(HArrayEntry)) * grown);
  a.FindOrInsert(1 << 30)->value = HValue::Int(7);
  EXPECT_EQ(a.allocated, grown);
  EXPECT_EQ(MemoryInUse(), base + static_cast<int64_t>(sizeof(HArrayEntry)) * grown);
  EXPECT_EQ(a.Find(1 << 30)->value.i, 7);
  EXPECT_EQ(a.Find(2 * 3)->value.i, 2);
  SetMemoryLimit(saved);
  a.Resize(0);
  EXPECT_EQ(MemoryInUse(), base);
}

}  // namespace
