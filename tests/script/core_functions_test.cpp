// The core system functions: flags, IntToText, Debmess, Rand, SysProjFolder.
#include "res/heap.h"
#include "script/random.h"
#include "script_fixture.h"

namespace {

using T = HValueType;

// Calls the system functions directly with hand-made argument arrays instead of running byte code.
// The loaded image supplies one string for String arguments to point at, and each outcome is read
// from thread 0's result register.
class CoreFunctionsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ImageBuilder b;
    b.Enter(0, 0).Op(kOpReturn);
    // The string lies behind the Return, so it is data that execution does not reach. Four
    // header-offset bytes, three for Enter and one for Return put it at offset 8.
    label_ = b.Here();
    for (char c : std::string("label")) b.U8(static_cast<uint8_t>(c));
    b.U8(0);
    Load(b);
    sys().currentThread = 0;
  }
  HValue& Result() { return thread(0).result; }
  // The reference must be released before the slot is overwritten, or the pool would still count a
  // text nobody holds.
  void ClearResult() {
    sys().Release(Result());
    Result() = HValue();
  }
  uint32_t label_ = 0;
};

TEST_F(CoreFunctionsTest, FlagSetAndFlagGet) {
  HValue set0[2] = {HValue::Int(5), HValue::Int(0)};
  sys().FlagSet(set0);  // an Int 0 sets the flag too
  HValue get[1] = {HValue::Int(5)};
  sys().FlagGet(get);
  EXPECT_EQ(Result().type, T::True);
  // A default HValue is False, the value that clears a flag.
  HValue clear[2] = {HValue::Int(5), HValue()};
  sys().FlagSet(clear);
  ClearResult();
  sys().FlagGet(get);
  EXPECT_EQ(Result().type, T::False);
  // The 256 flag bytes hold flags 0 to 2047, so 2048 is the first index past the end. Setting
  // either index must write nothing, and reading it gives False.
  for (int32_t bad : {2048, -1}) {
    HValue outside[2] = {HValue::Int(bad), HValue::True()};
    sys().FlagSet(outside);
    HValue g[1] = {HValue::Int(bad)};
    sys().FlagGet(g);
    EXPECT_EQ(Result().type, T::False);
  }
  for (uint8_t byte : sys().flags) EXPECT_EQ(byte, 0);
  HValue nine[2] = {HValue::Int(9), HValue::True()};
  sys().FlagSet(nine);
  HByteBuffer out;
  sys().SaveFlags(out);
  ASSERT_EQ(out.position, 256);
  EXPECT_EQ(out.data[1], 0x02);  // flag 9: bit 1 of byte 1
}

TEST_F(CoreFunctionsTest, IntToTextPaddingAndSigns) {
  struct Case {
    HValue number, digits;
    const char* want;
  };
  // The second argument is a minimum width that includes the sign: -7 at width 3 gives "-07".
  // Longer numbers are not cut, and a width of 0, 11 or False means no padding.
  const Case cases[] = {
      {HValue::Int(7), HValue::Int(3), "007"},
      {HValue::Int(-7), HValue::Int(3), "-07"},
      {HValue::Int(1234), HValue::Int(2), "1234"},
      {HValue::Int(7), HValue::Int(0), "7"},
      {HValue::Int(7), HValue::Int(11), "7"},
      {HValue::Int(7), HValue(), "7"},
      {HValue::Int(42), HValue::Int(10), "0000000042"},
      {HValue::Int(-2147483647 - 1), HValue::Int(10), "-2147483648"},
      {HValue::Int(-5), HValue::Int(1), "-5"},
  };
  for (const Case& c : cases) {
    HValue args[2] = {c.number, c.digits};
    sys().IntToText(args);
    ASSERT_EQ(Result().type, T::Text);
    EXPECT_STREQ(sys().AsString(Result()), c.want);
    EXPECT_EQ(thread(0).textRefs[Result().u], 1);
    // Releases this round's text; the final check for zero texts in use relies on it.
    ClearResult();
  }
  HValue notInt[2] = {HValue::Float(7.0f), HValue::Int(3)};
  sys().IntToText(notInt);
  EXPECT_EQ(Result().type, T::False);
  EXPECT_EQ(sys().texts.inUse, 0);
}

TEST_F(CoreFunctionsTest, DebmessShowsTheLabelAndTheValueByType) {
  HValue text = sys().NewText("a text");
  struct Case {
    HValue value;
    std::string want;
  };
  // String and text values appear in quotes, the label without them. The array reference is made
  // by hand with no array behind it, so its line is fixed wording, not contents.
  const Case cases[] = {
      {HValue(), "label\nfalse"},
      {HValue::True(), "label\ntrue"},
      {HValue::Int(42), "label\n42"},
      {HValue::Float(1.5f), "label\n1.500000"},
      {HValue::String(label_), "label\n\"label\""},
      {text, "label\n\"a text\""},
      {HValue::Ref(T::Array, 0), "label\narray {\x96\xA2\x83T\x83|\x81[\x83g}"},
  };
  for (const Case& c : cases) {
    HValue args[2] = {HValue::String(label_), c.value};
    sys().Debmess(args);
    EXPECT_EQ(Shown().back(), c.want);
  }
  HValue textLabel[2] = {text, HValue::Int(42)};
  sys().Debmess(textLabel);
  EXPECT_EQ(Shown().back(), "a text\n42");
  // An Int is not accepted as a label: the label part stays empty but the newline is kept.
  HValue noLabel[2] = {HValue::Int(1), HValue::Int(2)};
  sys().Debmess(noLabel);
  EXPECT_EQ(Shown().back(), "\n2");
}

TEST_F(CoreFunctionsTest, DebmessCutsAVeryLongTextAtItsBuffer) {
  std::string longText(5000, 'x');
  HValue args[2] = {sys().NewText(longText.c_str()), HValue::Int(1)};
  sys().Debmess(args);
  // The 5000-character label alone fills the buffer, so the newline and the value are lost too.
  EXPECT_EQ(Shown().back().size(), 4095u);
}

TEST_F(CoreFunctionsTest, RandReproducesTheOriginalSequence) {
  SeedRandom(1);
  // The exact numbers and their order matter, so one extra draw between seeding and this loop
  // would shift them all.
  const int32_t want[] = {41, 18467, 6334, 26500, 19169, 15724};
  for (int32_t w : want) {
    sys().Rand(nullptr);
    EXPECT_EQ(Result().i, w);
  }
  SeedRandom(12345);
  sys().Rand(nullptr);
  int32_t first = Result().i;
  SeedRandom(12345);
  sys().Rand(nullptr);
  EXPECT_EQ(Result().i, first);
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 32767);
}

TEST_F(CoreFunctionsTest, SysProjFolderAndBreakpoint) {
  HValue args[1] = {HValue::String(label_)};
  sys().SysProjFolder(args);
  EXPECT_STREQ(app().projectFolder.Text(), "label");
  // An Int argument leaves the folder set before unchanged.
  HValue ignored[1] = {HValue::Int(3)};
  sys().SysProjFolder(ignored);
  EXPECT_STREQ(app().projectFolder.Text(), "label");
  sys().BREAKPOINT(nullptr);
  EXPECT_EQ(Result().type, T::False);
}

}  // namespace
