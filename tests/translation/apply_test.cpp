// A catalog matched against the image and the constants the script then reads.
#include <cstring>

#include "res/exception.h"
#include "text/player_text.h"
#include "translation_fixture.h"

namespace {

class ApplyTest : public TranslationTest {
 protected:
  // 0 "hello", 1 "あ", 2 "bg/room", 3 "x", 4 "~"
  ApplyTest() : TranslationTest({"hello", "\x82\xA0", "bg/room", "x", "a~b"}) {}

  std::string Chars(const HValue& v) {
    const char* c = sys().AsString(v);
    return c ? c : "(null)";
  }
};

TEST_F(ApplyTest, MatchingEntriesReplaceTheirConstantsOthersAreCounted) {
  HCatalogEntry wrongOffset = Entry(0, "hello", "hallo");
  wrongOffset.context = "0x00000005";  // inside the code, no constant there
  HCatalogEntry noContext = Entry(0, "hello", "hallo");
  noContext.hasContext = false;
  const HTranslationCounts c = Apply({
      Entry(0, "hello", "hallo"),
      Entry(1, "あ", "い"),
      Entry(2, "bg/room", ""),           // empty: the original stays
      Entry(3, "x", "y", true),          // fuzzy: the original stays
      Entry(4, "a~c", "other"),          // made for another original
      wrongOffset,
      noContext,
  });
  EXPECT_EQ(c.applied, 2);
  EXPECT_EQ(c.kept, 2);
  EXPECT_EQ(c.mismatched, 3);
  EXPECT_EQ(Chars(Constant(0)), "hallo");
  EXPECT_EQ(Chars(Constant(1)), "\x82\xA2");
  EXPECT_EQ(Chars(Constant(2)), "bg/room");
  EXPECT_EQ(Chars(Constant(3)), "x");
  EXPECT_EQ(Chars(Constant(4)), "a~b");
  EXPECT_TRUE(sys().IsTranslated(Constant(0)));
  EXPECT_FALSE(sys().IsTranslated(Constant(2)));
}

TEST_F(ApplyTest, ConcatenationAndComparisonSeeTheTranslation) {
  Apply({Entry(0, "hello", "hallo"), Entry(3, "x", "hallo")});
  HThread& t = sys().threads[0];
  HValue l = Constant(0), r = Constant(4);
  sys().OpAdd(t, l, r);
  ASSERT_EQ(l.type, HValueType::Text);
  EXPECT_EQ(Chars(l), "halloa~b");
  EXPECT_TRUE(sys().IsTranslated(l));  // a text made from a translation is translated
  HValue a = Constant(0), b = Constant(3);
  EXPECT_EQ(sys().CompareEqual(t, a, b), 1);  // both read "hallo"
  HValue plain = sys().NewText("hallo");
  EXPECT_FALSE(sys().IsTranslated(plain));
  HValue c = Constant(0);
  EXPECT_EQ(sys().CompareEqual(t, c, plain), 1);
  sys().Release(l);
}

TEST_F(ApplyTest, CharactersOutsideCp932BecomeExtendedCodesAndComeBackInUtf8) {
  const HTranslationCounts c = Apply({Entry(0, "hello", "Grüße, Łódź\n한국어 简体")});
  EXPECT_EQ(c.applied, 1);
  const std::string engine = Chars(Constant(0));
  // ü, ß, Ł, ó, ź, 한, 국, 어, 简 are not cp932; "e", ",", " ", 体 are; the line break is "~".
  EXPECT_EQ(ExtendedCharacters().Count(), 9);
  EXPECT_NE(engine.find('~'), std::string::npos);
  EXPECT_EQ(PlayerTextUtf8(engine), "Grüße, Łódź\n한국어 简体");
  uint16_t code = 0;
  ASSERT_TRUE(ExtendedCharacters().CodeOf(0xDF, code));  // ß, the lowest code point: the first code
  EXPECT_EQ(code, 0x8540);
  EXPECT_EQ(ExtendedCharacters().CodePointOf(0x8540), 0xDFu);
  ASSERT_TRUE(ExtendedCharacters().CodeOf(0xF3, code));  // ó, the next
  EXPECT_EQ(code, 0x8541);
}

TEST_F(ApplyTest, WithoutATranslationNothingIsReplacedOrExtended) {
  Apply({Entry(0, "hello", "")});
  EXPECT_TRUE(sys().stringOverrides.Empty());
  EXPECT_FALSE(ExtendedCharacters().translationActive);
  EXPECT_EQ(ExtendedCharacters().CodePointOf(0x8540), 0u);
  EXPECT_EQ(Chars(Constant(0)), "hello");
}

TEST_F(ApplyTest, ALoadRefusesADamagedFileAndLeavesTheGameUntranslated) {
  const std::string po = testing::TempDir() + "/damaged.po";
  FILE* f = std::fopen(po.c_str(), "wb");
  ASSERT_TRUE(f);
  const std::string text = "msgctxt \"" + Context(0) + "\"\nmsgid \"hello\"\nmsgstr \"hallo\n";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  const std::string line =
      LoadTranslation(po, sys().image.Bytes(), sys().image.size, sys().stringOverrides, ExtendedCharacters());
  EXPECT_EQ(line, "translation " + po + ": line 3: a quoted string is expected; the file is refused and the game runs untranslated");
  EXPECT_TRUE(sys().stringOverrides.Empty());
  EXPECT_EQ(Chars(Constant(0)), "hello");
}

}  // namespace
