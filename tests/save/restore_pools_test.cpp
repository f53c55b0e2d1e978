// The pools after a restore: a script fills an array and a few texts, saves, loads what it
// saved (or has the load refused) and then goes on growing the same array past its old
// length and replacing the same texts. Every way of saving and loading is tried: a file
// through the dialog, a quick slot, the title snapshot, and a quick slot whose image is
// refused at its end or half-way through the array section. The storage behind each array
// must be the storage its bookkeeping describes (a sanitised build sees any write past it),
// the contents must be what the script wrote, and the memory budget must come back to where
// it started once the machine is gone.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "res/memory.h"
#include "save_fixture.h"

namespace savetest {
namespace {

// Globals: 0 the array, 1 the texts, 2 set once the growth after the load has run.
// Flag 1 survives the restore (flags are not part of a game save), so the code after the
// save point knows whether the load has been asked for already.
const char kScript[] = R"(
title "pools";
global a, b, done;
function main() {
  var i = 0;
  while (i < 100) {
    a[i] = i;
    if (i < 50) b[i] = "k" + IntToText(i, 3);
    i += 1;
  }
  SAVE;
  ThreadNext();
  if (!FlagGet(1)) {
    FlagSet(1, true);
    LOAD;
    ThreadNext();
  }
  while (i < 1000) {
    a[i] = i;
    i += 1;
  }
  var k = 0;
  while (k < 100) {
    if (k < 50) b[k] = b[k] + "!";
    else b[k] = "n" + IntToText(k, 3);
    k += 1;
  }
  done = 1;
  while (true) ThreadNext();
}
)";

enum class Damage { None, EndMarker, ArrayKeys };

struct Route {
  const char* name;
  const char* save;
  const char* load;
  Damage damage;
};

const Route kRoutes[] = {
    {"file", "SaveFile()", "LoadFile()", Damage::None},
    {"quick", "SaveQuick(2)", "LoadQuick(2)", Damage::None},
    {"title", "SaveTitle()", "LoadTitle()", Damage::None},
    {"refused at the end", "SaveQuick(2)", "LoadQuick(2)", Damage::EndMarker},
    {"refused in the arrays", "SaveQuick(2)", "LoadQuick(2)", Damage::ArrayKeys},
};

void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

std::string ScriptFor(const Route& r) {
  std::string s = kScript;
  s.replace(s.find("SAVE"), 4, r.save);
  s.replace(s.find("LOAD"), 4, r.load);
  return s;
}

// The saved entry of a[50] followed by the value of a[51]: the second key lies between them.
void BreakKeyOrder(HHeapBlock& image) {
  uint8_t pattern[20];
  HValue::Int(50).ToBytes(pattern);
  const int32_t key = 50;
  std::memcpy(pattern + 8, &key, 4);
  HValue::Int(51).ToBytes(pattern + 12);
  for (int32_t at = 0; at + 24 <= image.size; ++at) {
    if (std::memcmp(image.data + at, pattern, sizeof pattern) == 0) {
      const int32_t zero = 0;
      std::memcpy(image.data + at + 20, &zero, 4);
      return;
    }
  }
  ADD_FAILURE() << "no saved entry of a[50]";
}

void DamageQuickSlot(HSystem& sys, Damage damage) {
  HHeapBlock& image = sys.quickSlots[2];
  ASSERT_TRUE(sys.quickSlotValid[2]);
  if (damage == Damage::EndMarker) image.data[image.size - 3] ^= 0x20;  // "SaveEnd" -> "SaveEnD"
  if (damage == Damage::ArrayKeys) BreakKeyOrder(image);
}

HArray& ArrayOf(HSystem& sys, int variable) {
  const HValue& v = sys.variables[variable];
  EXPECT_TRUE(v.Is(HValueType::Array)) << variable;
  return sys.arrays.arrays[v.u < 256 ? v.u : 0];
}

void ExpectGrown(HSystem& sys) {
  HArray& a = ArrayOf(sys, 0);
  ASSERT_EQ(a.count, 1000);
  EXPECT_LE(a.count, a.capacity);
  EXPECT_LE(a.capacity, a.allocated);
  for (int32_t i = 0; i < a.count; ++i) {
    ASSERT_EQ(a.data[i].key, i);
    ASSERT_TRUE(a.data[i].value.Is(HValueType::Int) && a.data[i].value.i == i) << i;
  }
  HArray& b = ArrayOf(sys, 1);
  ASSERT_EQ(b.count, 100);
  for (int32_t k = 0; k < b.count; ++k) {
    char want[16];
    std::snprintf(want, sizeof want, k < 50 ? "k%03d!" : "n%03d", k);
    const HValue& v = b.data[k].value;
    ASSERT_TRUE(v.Is(HValueType::Text)) << k;
    EXPECT_STREQ(sys.texts.texts[v.u].Text(), want) << k;
  }
}

class RestorePools : public ::testing::TestWithParam<Route> {};

TEST_P(RestorePools, TheArrayGrowsPastItsSavedLengthAfterTheLoad) {
  const Route& route = GetParam();
  const int64_t before = MemoryInUse();
  {
    TempDir dir("pools");
    Machine m(dir.path(), Compile(dir.path(), ScriptFor(route)));
    m.Answers({"slot:1", "slot:1"});  // the save dialog and the load dialog of the file route
    m.Ticks(2);                        // filled; the save is made at the start of tick 2
    if (route.damage != Damage::None) DamageQuickSlot(m.sys(), route.damage);
    m.Ticks(3);
    EXPECT_TRUE(m.sys().variables[2].Is(HValueType::Int)) << "the growth after the load did not run";
    ExpectGrown(m.sys());
    EXPECT_EQ(m.box->errors.size(), route.damage == Damage::None ? 0u : 1u);
  }
  theApp = nullptr;
  EXPECT_EQ(MemoryInUse(), before) << "the budget lost or gained bytes";
}

INSTANTIATE_TEST_SUITE_P(Routes, RestorePools, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route>& info) {
                           std::string n;
                           for (const char* c = info.param.name; *c; ++c) n += std::isalnum(uint8_t(*c)) ? *c : '_';
                           return n;
                         });

}  // namespace
}  // namespace savetest
