// The translated layout: words kept whole, the proportional face, no glyph limit, characters
// cp932 lacks drawn; and originals laid out exactly as before.
#include <cstring>
#include <string>
#include <vector>

#include "res/exception.h"
#include "translation_fixture.h"

namespace {

class TranslatedLayout : public TranslationTest {
 protected:
  TranslatedLayout() : TranslationTest({"x"}) {}

  // Turns the translation on (one applied entry), as a game with a translation runs.
  void TranslationOn(const std::string& utf8 = "y") { ASSERT_EQ(Apply({Entry(0, "x", utf8)}).applied, 1); }

  static std::vector<HGlyphRecord> Records(const HTextStyler& s) {
    return std::vector<HGlyphRecord>(s.glyphs[s.currentPage], s.glyphs[s.currentPage] + s.glyphCount[s.currentPage]);
  }
  // The records of the characters of `text` (one-byte text), in order.
  static int IndexOf(const std::vector<HGlyphRecord>& r, char c, int from = 0) {
    for (int k = from; k < int(r.size()); ++k)
      if (r[size_t(k)].code == uint8_t(c)) return k;
    return -1;
  }
};

TEST_F(TranslatedLayout, AWordThatWouldCrossTheLineStartsTheNextLineAtItsLeftEdge) {
  TranslationOn();
  HTextStyler& s = Ready(200, 120);
  s.fontSize = 20;
  const char* text = "She looked rather tired";
  s.Print(text, 0, true);
  const std::vector<HGlyphRecord> r = Records(s);
  // No record starts a line inside a word: every glyph on a line after the first whose x is 0
  // begins a word (the text before it is a space that ended the line).
  std::string lines[4];
  int line = -1, lastY = -1;
  for (const HGlyphRecord& g : r) {
    if (g.y != lastY) ++line, lastY = g.y;
    ASSERT_LT(line, 4);
    lines[line] += char(g.code);
  }
  ASSERT_GE(line, 1) << "the text must need two lines at this width";
  for (int k = 1; k <= line; ++k) {
    const size_t at = std::strstr(text, lines[k].c_str()) - text;
    EXPECT_EQ(text[at - 1], ' ') << "line " << k << " \"" << lines[k] << "\" starts inside a word";
  }
  // The first glyph of each later line lies at the left edge, one line below.
  int k = 0;
  for (size_t i = 1; i < r.size(); ++i)
    if (r[i].y != r[i - 1].y) {
      EXPECT_EQ(r[i].x, 0);
      EXPECT_EQ(r[i].y, r[i - 1].y + s.fontSizeMade + s.lineSpacing);
      ++k;
    }
  EXPECT_EQ(k, line);
}

TEST_F(TranslatedLayout, OriginalsBreakInsideWordsAsBefore) {
  HTextStyler& s = Ready(200, 120);
  s.fontSize = 20;
  s.Print("She looked rather tired", 0);
  const std::vector<HGlyphRecord> r = Records(s);
  bool insideWord = false;
  for (size_t i = 1; i < r.size(); ++i)
    if (r[i].y != r[i - 1].y && r[i].code != ' ' && r[i - 1].code != ' ') insideWord = true;
  EXPECT_TRUE(insideWord) << "the fixed-pitch original breaks where the width ends";
}

TEST_F(TranslatedLayout, AWordLongerThanALineStillBreaks) {
  TranslationOn();
  HTextStyler& s = Ready(100, 200);
  s.fontSize = 20;
  s.Print("a Pneumonoultramicroscopic b", 0, true);
  const std::vector<HGlyphRecord> r = Records(s);
  const int p = IndexOf(r, 'P');
  ASSERT_GE(p, 0);
  const int c = IndexOf(r, 'c', p);  // the word's last letter
  ASSERT_GT(c, p);
  EXPECT_GT(r[size_t(c)].y, r[size_t(p)].y);  // the word itself takes more than one line
  for (const HGlyphRecord& g : r) EXPECT_LE(g.x + 1, 100);
}

TEST_F(TranslatedLayout, AJapaneseTranslationIsLaidOutAndDrawnAsTheSameTextUntranslated) {
  TranslationOn("い");
  // ５０文字ほどの日本語と数字: no letter, no space.
  std::string text;
  for (int k = 0; k < 30; ++k) text += k % 7 == 3 ? "\x82\x52" : "\x82\xA0";  // ３ and あ
  text += "12\x81\x42";
  HTextStyler& s = Ready(240, 200);
  s.fontSize = 18;
  s.Print(text.c_str(), 0, true);
  const std::vector<HGlyphRecord> translated = Records(s);
  const std::vector<uint32_t> pixels(s.surface.pixels, s.surface.pixels + 240 * 200);
  HTextStyler& o = Ready(240, 200, 1);
  o.fontSize = 18;
  o.Print(text.c_str(), 0, false);
  const std::vector<HGlyphRecord> original = Records(o);
  ASSERT_EQ(translated.size(), original.size());
  for (size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(translated[i].x, original[i].x);
    EXPECT_EQ(translated[i].y, original[i].y);
  }
  EXPECT_EQ(std::vector<uint32_t>(o.surface.pixels, o.surface.pixels + 240 * 200), pixels);
}

TEST_F(TranslatedLayout, EnglishIsDrawnWithTheProportionalFace) {
  TranslationOn();
  HTextStyler& s = Ready(400, 60);
  s.fontSize = 20;
  s.Print("iiii", 0, true);
  const std::vector<HGlyphRecord> p = Records(s);
  HTextStyler& o = Ready(400, 60, 1);
  o.fontSize = 20;
  o.Print("iiii", 0, false);
  const std::vector<HGlyphRecord> f = Records(o);
  ASSERT_EQ(p.size(), 4u);
  // A fixed-pitch "i" is half an em; a proportional one much narrower.
  EXPECT_LT(p[3].x, f[3].x);
  EXPECT_TRUE(s.glyphProportional[s.currentPage][0]);
  EXPECT_FALSE(o.glyphProportional[o.currentPage][0]);
}

TEST_F(TranslatedLayout, GreekAndCyrillicLettersAreDrawnInAProportionalDesign) {
  TranslationOn("Привет Ωμέγα");
  const std::string engine = sys().AsString(Constant(0));
  EXPECT_EQ(engine.substr(0, 2), "\x84\x50");  // П stays cp932's own code
  HTextStyler& s = Ready(600, 60);
  s.fontSize = 20;
  s.Print(engine.c_str(), 0, true);
  const std::vector<HGlyphRecord> p = Records(s);
  HTextStyler& o = Ready(600, 60, 1);
  o.fontSize = 20;
  o.Print(engine.c_str(), 0, false);
  const std::vector<HGlyphRecord> f = Records(o);
  ASSERT_EQ(p.size(), f.size());
  // The full-width forms advance by the em; the proportional letters by much less.
  EXPECT_GE(f[1].x - f[0].x, 18);
  EXPECT_LT(p[1].x - p[0].x, 16);
  EXPECT_LT(p.back().x, f.back().x * 3 / 4);
}

TEST_F(TranslatedLayout, ATranslatedPagePastTheGlyphLimitGoesOnAndAnOriginalOneEndsTheGame) {
  TranslationOn();
  std::string text;
  for (int k = 0; k < 30; ++k) text += "Long text ";
  ASSERT_EQ(text.size(), 300u);
  HTextStyler& s = Ready(640, 480);
  s.fontSize = 16;
  s.Print(text.c_str(), 0, true);
  EXPECT_EQ(s.printing, 0);  // printed to its end
  EXPECT_EQ(s.glyphCount[s.currentPage], kGlyphsPerPage);
  // An original print on the same page goes on as well: the page holds translated text.
  s.Print("more", 0, false);
  EXPECT_EQ(s.printing, 0);
  // On a fresh page, an original text past the limit ends the game as it always has.
  s.NewPage();
  std::string original(200, 'a');
  bool raised = false;
  try {
    s.Print(original.c_str(), 0, false);
  } catch (HException* e) {
    raised = true;
    delete e;
  }
  EXPECT_TRUE(raised);
}

TEST_F(TranslatedLayout, CharactersCp932LacksAreDrawnByTheFaceFontconfigChooses) {
  TranslationOn("é 한 简 ł");
  const std::string engine = sys().AsString(Constant(0));
  HTextStyler& s = Ready(300, 40);
  s.fontSize = 24;
  s.Print(engine.c_str(), 0, true);
  const std::vector<HGlyphRecord> r = Records(s);
  ASSERT_EQ(r.size(), 7u);
  for (size_t i = 0; i < r.size(); i += 2) {
    EXPECT_GE(r[i].code, 0x8540) << i;  // extended codes
    EXPECT_GT(r[i + 1 < r.size() ? i + 1 : i].x, r[i].x - 1);
  }
  // Every extended glyph paints pixels in its cell.
  for (size_t i = 0; i < r.size(); i += 2) {
    int painted = 0;
    const int right = i + 1 < r.size() ? r[i + 1].x : 300;
    for (int y = 0; y < 24; ++y)
      for (int x = r[i].x; x < right; ++x) painted += s.surface.Row(y)[x] != 0;
    EXPECT_GT(painted, 20) << "glyph " << i << " (code " << std::hex << r[i].code << ") drew nothing";
  }
}

}  // namespace
