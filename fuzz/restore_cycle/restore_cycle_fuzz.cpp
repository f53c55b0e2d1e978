// Fuzz target of the pools across restores: the input is read as a little program of pool
// operations (fill an array with ascending keys, insert a key, store texts and concatenate,
// share, nest and drop values) mixed with quick saves and loads, title snapshots, copies of
// quick slots, operations done only the first time through (flags outlive a restore, so a
// load can be followed by more work) and damage to a saved image (a refused restore). It is
// written as a script image and run tick by tick on one machine: each tick carries out the
// save and load requests as the frame does, then runs the script. After each step the pools
// must be consistent (every array's storage at least its capacity, that at least its count,
// keys ascending), and at the end the memory budget must have moved by exactly what the
// pools and the save blocks hold: storage given back with another size than it was counted
// with shows here, and a write past it under the address sanitiser.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "res/exception.h"
#include "res/memory.h"
#include "save/save_game.h"
#include "save_target.h"

namespace {

constexpr int kValueGlobals = 8;  // globals 0-7 hold the values the operations work on
constexpr int16_t kCounter = 8;   // global 8: the counter of fill loops
constexpr int16_t kScratch = 9;   // global 9: where a result is emptied to
constexpr int kMaxTicks = 96;
constexpr int64_t kInstructionsPerTick = 200000;

// Damage to a quick slot's image, done by the harness before tick `tick`.
struct Damage {
  int tick;
  int slot;
  uint32_t at;
  uint8_t bits;
};

struct Program {
  ImageBuilder b;
  std::vector<Damage> damage;
  int ticks = 0;      // ThreadNext calls written
  int onceFlags = 0;  // flags used by "once" operations
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

int16_t GlobalOf(uint8_t b) { return static_cast<int16_t>(b % kValueGlobals); }

// g[key] = key for key = start, start + 1, ... below start + n, as a loop over the counter.
void WriteFill(ImageBuilder& b, int16_t g, int32_t start, int32_t n) {
  b.PushInt(start).Global(kOpStoreGlobal, kCounter);
  const uint32_t loop = b.Here();
  b.Global(kOpPushGlobal, kCounter).PushInt(start + n).Op(kOpLess);
  const uint32_t exit = b.Jump(kOpJumpIfFalse);
  b.Global(kOpPushGlobal, kCounter).Global(kOpPushGlobal, kCounter).Global(kOpStoreGlobalElement, g);
  b.Global(kOpPushGlobal, kCounter).PushInt(1).Op(kOpAdd).Global(kOpStoreGlobal, kCounter);
  b.Jump(kOpJump, loop);
  b.Patch(exit, b.Here());
}

// A string constant of `length` characters cycling through the alphabet from `first`.
std::string Letters(uint8_t first, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>('a' + (first + i) % 26);
  return s;
}

void WriteNext(Program& p) {
  p.b.Sys("ThreadNext", 0);
  ++p.ticks;
}

void WriteOperation(Program& p, Reader& in) {
  ImageBuilder& b = p.b;
  const uint8_t op = in.Byte();
  switch (op % 16) {
    case 0: {  // fill
      const int16_t g = GlobalOf(in.Byte());
      const int32_t start = static_cast<int8_t>(in.Byte()) * 4;
      WriteFill(b, g, start, in.Byte());
      break;
    }
    case 1: {  // one key, anywhere in the order
      const int16_t g = GlobalOf(in.Byte());
      const int32_t key = static_cast<int8_t>(in.Byte()) * 3;
      b.PushInt(key).PushInt(key).Global(kOpStoreGlobalElement, g);
      break;
    }
    case 2: {  // a text element: "<letters>" + "<letters>"
      const int16_t g = GlobalOf(in.Byte());
      const int32_t key = static_cast<int8_t>(in.Byte());
      const uint8_t shape = in.Byte();
      b.PushInt(key).PushString(Letters(shape, shape % 7)).PushString(Letters(shape / 7, shape % 40)).Op(kOpAdd);
      b.Global(kOpStoreGlobalElement, g);
      break;
    }
    case 3: {  // g = g + "<letters>"
      const int16_t g = GlobalOf(in.Byte());
      const uint8_t shape = in.Byte();
      b.Global(kOpPushGlobal, g).PushString(Letters(shape, shape % 24)).Op(kOpAdd).Global(kOpStoreGlobal, g);
      break;
    }
    case 4:  // drop
      b.Op(kOpPushFalse).Global(kOpStoreGlobal, GlobalOf(in.Byte()));
      break;
    case 5: {  // share: g1 = g2
      const int16_t to = GlobalOf(in.Byte());
      b.Global(kOpPushGlobal, GlobalOf(in.Byte())).Global(kOpStoreGlobal, to);
      break;
    }
    case 6: {  // nest: g1[key] = g2
      const int16_t to = GlobalOf(in.Byte());
      const int16_t from = GlobalOf(in.Byte());
      b.PushInt(static_cast<int8_t>(in.Byte())).Global(kOpPushGlobal, from).Global(kOpStoreGlobalElement, to);
      break;
    }
    case 7: {  // g2 = g1[key]
      const int16_t from = GlobalOf(in.Byte());
      const int16_t to = GlobalOf(in.Byte());
      b.PushInt(static_cast<int8_t>(in.Byte())).Global(kOpIndexGlobal, from).Global(kOpStoreGlobal, to);
      break;
    }
    case 8: b.PushInt(in.Byte() % kQuickSlotCount).Sys("SaveQuick", 1); break;
    case 9: b.PushInt(in.Byte() % kQuickSlotCount).Sys("LoadQuick", 1); break;
    case 10: b.Sys("SaveTitle", 0); break;
    case 11: b.Sys("LoadTitle", 0); break;
    case 12: {
      // QuickCopy(from, to); from False empties the slot.
      const uint8_t from = in.Byte();
      if (from & 0x80) b.Op(kOpPushFalse);
      else b.PushInt(from % kQuickSlotCount);
      b.PushInt(in.Byte() % kQuickSlotCount).Sys("QuickCopy", 2);
      break;
    }
    case 13: WriteNext(p); break;
    case 14: {  // damage a quick slot before the next tick: a restore of it is refused or not
      Damage d;
      d.tick = p.ticks;
      d.slot = in.Byte() % kQuickSlotCount;
      d.at = static_cast<uint32_t>(in.Byte()) << 8;
      d.at |= in.Byte();
      d.bits = static_cast<uint8_t>(in.Byte() | 1);
      p.damage.push_back(d);
      break;
    }
    case 15: {  // once: the next operation runs only the first time the code passes here
      // (flags are not part of a game save, so a load that returns before this point finds
      // the flag set and goes on past the operation: a load followed by more work)
      const int32_t flag = 1 + p.onceFlags++ % (kFlagCount - 1);
      // FlagGet leaves the result as it was for a clear flag: the result is emptied first.
      b.Op(kOpPushResult).Global(kOpStoreGlobal, kScratch);
      b.PushInt(flag).Sys("FlagGet", 1).Op(kOpPushResult);
      const uint32_t run = b.Jump(kOpJumpIfFalse);
      const uint32_t skip = b.Jump(kOpJump);
      b.Patch(run, b.Here());
      b.PushInt(flag).Op(kOpPushTrue).Sys("FlagSet", 2);
      if (in.More()) WriteOperation(p, in);
      b.Patch(skip, b.Here());
      break;
    }
  }
}

Program Build(const uint8_t* data, size_t size) {
  Program p;
  p.b.gameVariables = 10;
  p.b.systemVariables = 17;
  p.b.Enter(0, 0);
  Reader in(data, size);
  while (in.More() && p.ticks < kMaxTicks) WriteOperation(p, in);
  const uint32_t idle = p.b.Here();
  p.b.Sys("ThreadNext", 0).Jump(kOpJump, idle);
  return p;
}

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "restore cycle: %s\n", what);
  std::abort();
}

void CheckPools(const HSystem& sys) {
  for (const HArray& a : sys.arrays.arrays) {
    if (a.count < 0 || a.count > a.capacity || a.capacity > a.allocated) Fault("an array's count, capacity and storage disagree");
    if ((a.data == nullptr) != (a.allocated == 0)) Fault("an array's storage and its size disagree");
    for (int32_t i = 1; i < a.count; ++i)
      if (a.data[i - 1].key >= a.data[i].key) Fault("an array's keys are out of order");
  }
}

// What the pools and the save blocks count against the budget now.
int64_t HeldBytes(const HSystem& sys) {
  int64_t n = 0;
  for (const HArray& a : sys.arrays.arrays) n += int64_t(sizeof(HArrayEntry)) * a.allocated;
  for (const HString& s : sys.texts.texts)
    if (!s.IsSharedEmpty()) n += s.Length() + 1;
  auto block = [](const HHeapBlock& b) { return b.data ? int64_t(b.size) : 0; };
  n += block(sys.saveBuffer) + block(sys.titleSnapshot);
  for (const HHeapBlock& q : sys.quickSlots) n += block(q);
  return n;
}

void ApplyDamage(HSystem& sys, const std::vector<Damage>& damage, int tick) {
  for (const Damage& d : damage) {
    if (d.tick != tick || !sys.quickSlotValid[d.slot]) continue;
    HHeapBlock& image = sys.quickSlots[d.slot];
    if (image.size > 0) image.data[d.at % uint32_t(image.size)] ^= d.bits;
  }
}

HSaveDate FixedDate() { return HSaveDate{2004, 7, 5, 9, 3}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const Program program = Build(data, size);
  const std::vector<uint8_t> image = program.b.Build();
  HApplication& app = savefuzz::App();
  HSystem& sys = app.system;
  SetSaveDateSource(FixedDate);
  app.input.KeyDown(kVkControl, 1);  // a restore's fade ends at once
  try {
    sys.InitWithImage(image.data(), static_cast<uint32_t>(image.size()));
  } catch (HException* e) {
    delete e;
    return 0;
  }
  const int64_t outside = MemoryInUse() - HeldBytes(sys);
  try {
    for (int tick = 0; tick < program.ticks + 2 && !sys.quitRequested; ++tick) {
      ApplyDamage(sys, program.damage, tick);
      if (sys.saveRequest != 0) sys.HandleSaveRequest();
      if (sys.loadRequest != 0) sys.HandleLoadRequest();
      CheckPools(sys);
      sys.RunThread(0, kInstructionsPerTick);
      CheckPools(sys);
    }
  } catch (HException* e) {
    delete e;  // the game would end here (a full pool, the budget): the pools stay consistent
    CheckPools(sys);
  }
  if (MemoryInUse() - HeldBytes(sys) != outside) Fault("the memory budget moved by more than the pools hold");
  return 0;
}
