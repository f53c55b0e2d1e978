// Layout of characters: wrapping, hyphenation characters, line breaks, the page limits, the
// text limits, pages and history, and the choices made where the rules leave one.
#include <cstdio>
#include <string>

#include "res/messages.h"
#include "text_fixture.h"

namespace {

using Layout = TextTest;

// The newest record of the current page. The page must hold at least one glyph, as a count of 0
// would give index -1.
const HGlyphRecord& Last(HTextStyler& s) { return s.glyphs[s.currentPage][s.glyphCount[s.currentPage] - 1]; }

TEST_F(Layout, WrapsAtLineWidthUnlessAHyphenationCharacterHangsPastIt) {
  // Size 13: a full-width character advances 12 pixels. The pen at 90 of a 100-pixel line.
  struct Case {
    int surfaceWidth;
    bool hyphen;
    int x, y;  // where the 12-pixel glyph lands
  };
  // The glyph would end at 90 + 12 = 102, past the line width of 100. Without hyphenation it wraps
  // to 0,13. With it, the glyph may hang over the line but not over the surface: 102 pixels just
  // hold it, 101 do not, so there it wraps after all.
  for (const Case c : {Case{200, false, 0, 13}, Case{102, true, 90, 0}, Case{101, true, 0, 13}, Case{200, true, 90, 0}}) {
    SCOPED_TRACE(std::to_string(c.surfaceWidth) + (c.hyphen ? " hyphen" : ""));
    HTextStyler& s = Ready(c.surfaceWidth, 64);
    s.fontSize = 13;
    const int32_t width = 100;
    // The joined string is a temporary that lives until the end of this call, so c_str() is valid
    // throughout it.
    s.SetHyphenation(&width, c.hyphen ? (kI + kComma).c_str() : nullptr);
    if (!c.hyphen) s.SetHyphenation(nullptr, "");
    EXPECT_EQ(s.lineWidth, 100);
    s.penX = 90;
    PrintNow(s, kComma);
    ASSERT_EQ(s.glyphCount[0], 1);
    // This confirms the 12-pixel advance on which the cases rest.
    EXPECT_EQ(s.RenderGlyph(0x8141), 12);
    EXPECT_EQ(Last(s).x, c.x);
    EXPECT_EQ(Last(s).y, c.y);
  }
}

TEST_F(Layout, AGlyphWiderThanTheLineStaysOnIt) {
  HTextStyler& s = Ready(200, 64);
  // Even an empty line of 10 pixels cannot hold the glyph, so wrapping would gain nothing. It
  // stays at the pen, although that is not the line's start.
  const int32_t width = 10;
  s.SetHyphenation(&width, nullptr);
  s.penX = 5;
  PrintNow(s, kA);
  EXPECT_EQ(Last(s).x, 5);
  EXPECT_EQ(Last(s).y, 0);
}

TEST_F(Layout, LineBreaksAndTwoPrintsOnOnePage) {
  HTextStyler& s = Ready();
  s.fontSize = 20;
  s.lineSpacing = 4;
  s.charSpacing = 2;
  PrintNow(s, kA + kI + "~" + kA);
  PrintNow(s, kI);
  ASSERT_EQ(s.glyphCount[0], 4);
  const int advance = s.RenderGlyph(0x82A0);
  EXPECT_EQ(s.glyphs[0][0].x, 0);
  // Character spacing is added after the glyph's own advance.
  EXPECT_EQ(s.glyphs[0][1].x, advance + 2);
  EXPECT_EQ(s.glyphs[0][1].y, 0);
  EXPECT_EQ(s.glyphs[0][2].x, 0) << "~ starts a new line without drawing";
  // A line step is the font size plus the line spacing, 20 + 4 = 24. The three lines used start at
  // 0, 24 and 48, which leaves the pen at 72.
  EXPECT_EQ(s.glyphs[0][2].y, 24);
  EXPECT_EQ(s.glyphs[0][3].x, 0) << "the end of a print moves to the next line";
  EXPECT_EQ(s.glyphs[0][3].y, 48);
  EXPECT_EQ(s.penY, 72);
  EXPECT_EQ(s.penX, 0);
  // The new line holds no glyph yet, so its height starts again from 0.
  EXPECT_EQ(s.lineHeight, 0);
  // The records hold everything a redraw needs.
  EXPECT_EQ(s.glyphs[0][0].code, 0x82A0);
  EXPECT_EQ(s.glyphs[0][0].fontSize, 20);
  EXPECT_EQ(s.glyphs[0][0].bodyColour, 1);
  EXPECT_EQ(s.glyphs[0][0].edgeColour, 2);
}

TEST_F(Layout, The129thGlyphOfAPageRaisesItsMessage) {
  HTextStyler& s = Ready(2000, 64);
  s.fontSize = 8;
  PrintNow(s, std::string(128, 'a'));
  EXPECT_EQ(s.glyphCount[0], 128);
  // The limit counts glyphs on one page: 128 fit and the next one raises. A new page starts again
  // from 0, so the same print then succeeds.
  EXPECT_EQ(RaisedMessage([&] { PrintNow(s, "b"); }), Format(kMsgStylerCharLimit, 128));
  s.NewPage();
  PrintNow(s, "b");
  EXPECT_EQ(s.glyphCount[0], 1);
}

class LongTexts : public TextTest {
 protected:
  // The tests refer to these strings by index, 0 to 2 in the order they are added.
  LongTexts() {
    // Line breaks fill the text up because they draw no glyph. Only 100 glyphs result, so the
    // 128-glyph limit cannot be what a test meets first.
    AddString(std::string(100, 'x') + std::string(411, '~'));  // 511 bytes
    AddString(std::string(512, '~'));
    AddString("\x82");  // a lead byte without its second byte
  }
};

TEST_F(LongTexts, A511ByteTextPrintsAnd512RaisesTheMessage) {
  HTextStyler& s = Ready(2000, 64);
  s.fontSize = 8;
  HValue args[2] = {HValue::Int(3), StringValue(0)};
  HTextStyler& three = Ready(2000, 64, 3);
  three.fontSize = 8;
  sys().TextPrint(args);
  EXPECT_EQ(three.glyphCount[0], 100);
  EXPECT_EQ(three.printing, 0);
  // The 411 breaks and the end of the print make 412 line steps of 8 pixels each.
  EXPECT_EQ(three.penY, 412 * 8);
  args[1] = StringValue(1);
  char want[128];
  const std::string text(512, '~');
  // The 512-byte text does not fit in the buffer, so snprintf cuts the expected message to 127
  // characters. The raised one has to be cut at the same place.
  std::snprintf(want, sizeof want, kMsgStylerTextTooLong, 3, 511, text.c_str());
  EXPECT_EQ(RaisedMessage([&] { sys().TextPrint(args); }), want);
  EXPECT_EQ(s.printing, 0);
}

TEST_F(LongTexts, ALeadByteWithoutItsSecondByteEndsTheText) {
  HTextStyler& s = Ready();
  // With old text behind the new one, reading on past the lone lead byte would find more
  // characters and leave glyphs on the page.
  std::memset(s.text, 'x', sizeof s.text);  // an earlier, longer text
  HValue args[2] = {HValue::Int(0), StringValue(2)};
  sys().TextPrint(args);
  EXPECT_EQ(s.printing, 0);
  EXPECT_EQ(s.glyphCount[0], 0);
  EXPECT_LE(s.readIndex, 2);
}

TEST_F(Layout, PagesWithAndWithoutHistory) {
  HTextStyler& s = Ready();
  PrintNow(s, kA);
  // Without history there is a single page, and NewPage empties it in place.
  s.NewPage();
  EXPECT_EQ(s.pageCount, 1);
  EXPECT_EQ(s.currentPage, 0);
  EXPECT_EQ(s.glyphCount[0], 0);
  EXPECT_EQ(PaintedPixels(s.surface), 0);
  s.historyOn = 1;
  for (int k = 0; k < 104; ++k) {
    s.NewPage();
    // The tag k shows later which page a slot of the ring holds. The first new page, k = 0, goes
    // into slot 1.
    s.pageData[s.currentPage][0] = k;
  }
  EXPECT_EQ(s.pageCount, 100);
  // The ring has 100 slots. After 104 new pages the current slot is 104 % 100 = 4, holding k =
  // 103. Slot 5 still holds k = 4 and is the next to be overwritten.
  EXPECT_EQ(s.currentPage, 4);
  EXPECT_EQ(s.shownPage, 4);
  EXPECT_EQ(s.pageData[4][0], 103);
  EXPECT_EQ(s.pageData[5][0], 4) << "the oldest page is page 5 of the ring";
}

TEST_F(Layout, ShowPageRedrawsInOwnOrHistoryColours) {
  HTextStyler& s = Ready();
  s.historyOn = 1;
  s.historyBodyColour = 3;
  s.historyEdgeColour = 4;
  PrintNow(s, kA + kI);
  const std::vector<uint32_t> first = Pixels(s.surface);
  for (int k = 0; k < 3; ++k) {
    s.NewPage();
    PrintNow(s, kBlock);
  }
  const std::vector<uint32_t> current = Pixels(s.surface);
  // The argument counts back from the current page: three pages were added after page 0, so 3
  // reaches it.
  s.ShowPage(3);
  EXPECT_EQ(s.shownBack, 3);
  EXPECT_EQ(s.shownPage, 0);
  // The same shapes in grey and black.
  uint32_t ramp[kRampSize];
  MakeRamp(sys().scene.colors[3], sys().scene.colors[4], ramp);
  const std::vector<uint32_t> shown = Pixels(s.surface);
  int differ = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    // Painted and empty pixels must match exactly, which proves the same shapes in the same
    // places. The count of differing pixels then shows that the colours did change.
    ASSERT_EQ(first[i] == 0, shown[i] == 0) << i;
    differ += first[i] != shown[i];
  }
  EXPECT_GT(differ, 100);
  // A fully white pixel of the first picture is one whose four samples were all body. The same
  // pixel must now have the history body colour.
  EXPECT_EQ(shown[std::find(first.begin(), first.end(), 0xFFFFFFFF) - first.begin()], ramp[RampEntry(4, 0)]);
  s.ShowPage(0);
  EXPECT_EQ(Pixels(s.surface), current);
  EXPECT_EQ(s.bodyColour, 1) << "the styler's own colours come back";
  uint32_t own[kRampSize];
  MakeRamp(sys().scene.colors[1], sys().scene.colors[2], own);
  // The ramp has to be rebuilt too, or the next print would still use the history colours.
  EXPECT_EQ(std::vector<uint32_t>(s.ramp, s.ramp + kRampSize), std::vector<uint32_t>(own, own + kRampSize));
}

TEST_F(Layout, ShowPageKeepsTheRequestedFontKindAndSize) {
  HTextStyler& s = Ready();
  s.historyOn = 1;
  s.fontKind = 1;
  s.fontSize = 30;
  PrintNow(s, kA);
  s.NewPage();
  s.fontKind = -1;
  s.fontSize = 18;
  // Redrawing the old page needs kind 1 and size 30 from its records. The styler's own settings
  // must be back afterwards, and the print below shows that new records take them.
  s.ShowPage(1);
  EXPECT_EQ(s.fontKind, -1);
  EXPECT_EQ(s.fontSize, 18);
  PrintNow(s, kA);
  EXPECT_EQ(Last(s).fontKind, -1);
  EXPECT_EQ(Last(s).fontSize, 18);
}

TEST_F(Layout, TextPosOutsideTheSurfaceClipsAndKeepsTheRecord) {
  HTextStyler& s = Ready(64, 32);
  s.fontSize = 16;
  // Half above the top edge: the lower half is drawn.
  s.penX = 4;
  // A 16-pixel glyph at y -8 has its lower half in rows 0 to 7, the region counted below.
  s.penY = -8;
  PrintNow(s, kBlock);
  EXPECT_EQ(Last(s).y, -8);
  EXPECT_GT(PaintedPixels(s.surface, 0, 0, 64, 8), 20);
  // Entirely below: nothing drawn, nothing broken, the record kept.
  s.NewPage();
  s.penX = 0;
  s.penY = 1000;
  PrintNow(s, kBlock);
  EXPECT_EQ(s.glyphCount[0], 1);
  EXPECT_EQ(PaintedPixels(s.surface), 0);
  // Far right: a line that cannot hold the glyph wraps it to the start of the next line.
  s.NewPage();
  // Unlike a glyph wider than its line, this one fits on an empty line, so it wraps once: x
  // becomes 0 and y goes from 0 to 16.
  s.penX = 30000;
  s.penY = 0;
  PrintNow(s, kBlock);
  EXPECT_EQ(Last(s).x, 0);
  EXPECT_EQ(Last(s).y, 16);
}

TEST_F(Layout, PrintingIntoAStylerWithoutSurfaceIsSafe) {
  HTextStyler& s = styler(5);
  ASSERT_EQ(s.created, 0);
  HThread& t = sys().threads[0];
  t.state = HThread::Running;
  s.speed = 30;
  s.Print((kA + kI).c_str(), 0);
  EXPECT_TRUE(t.state & HThread::WaitText);
  // Text timing has to run on although nothing can be drawn. Otherwise the print would never end
  // and its thread would wait forever.
  for (int k = 0; k < 4; ++k) s.Advance(16);
  EXPECT_EQ(s.printing, 0);
  EXPECT_EQ(t.state, HThread::Running) << "the waiting thread goes on";
  EXPECT_EQ(s.surface.pixels, nullptr);
  s.ShowPage(0);  // and so do redraws
  s.Create(64, 32);
  EXPECT_EQ(s.glyphCount[0], 0) << "creating the surface starts an empty history";
}

TEST_F(Layout, SetHyphenationRules) {
  HTextStyler& s = Ready(300, 32);
  const int32_t zero = 0, wide = 1000, narrow = 120;
  s.SetHyphenation(&zero, nullptr);
  // The line width is kept between 1 and the surface width: 0 becomes 1, 1000 becomes 300 and 120
  // stays.
  EXPECT_EQ(s.lineWidth, 1);
  s.SetHyphenation(&wide, nullptr);
  EXPECT_EQ(s.lineWidth, 300);
  s.SetHyphenation(&narrow, (kComma + "." + kI + "abcdefghij").c_str());
  EXPECT_EQ(s.lineWidth, 120);
  // Of the 13 characters given, only the first 8 are kept. A two-byte character takes one place,
  // with its lead byte in the high half.
  const uint16_t want[8] = {0x8141, '.', 0x82A2, 'a', 'b', 'c', 'd', 'e'};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(s.hyphenChars[k], want[k]) << k;
  s.SetHyphenation(nullptr, kComma.c_str());
  EXPECT_EQ(s.hyphenChars[0], 0x8141);
  // A shorter list clears the places it does not fill, so no character of the earlier list stays
  // active. A null width leaves the width at 120.
  for (int k = 1; k < 8; ++k) EXPECT_EQ(s.hyphenChars[k], 0) << k;
  EXPECT_EQ(s.lineWidth, 120);
}

TEST_F(Layout, CreateResetsAndKeepsTheRest) {
  HTextStyler& s = Ready(100, 40);
  s.edgeWidth = 4;
  s.fontSize = 40;
  s.speed = 50;
  s.historyOn = 1;
  s.skipKeys = 3;
  PrintNow(s, kA);
  s.NewPage();
  // Creating the surface again resets the font size, speed, history and pages, and sets the line
  // width to the new surface width. The outline width and skip keys are left as they were.
  s.Create(200, 50);
  EXPECT_EQ(s.surface.width, 200);
  EXPECT_EQ(s.lineWidth, 200);
  EXPECT_EQ(s.fontSize, 16);
  EXPECT_EQ(s.speed, 0);
  EXPECT_EQ(s.historyOn, 0);
  EXPECT_EQ(s.pageCount, 1);
  EXPECT_EQ(s.currentPage, 0);
  EXPECT_EQ(s.glyphCount[0], 0);
  EXPECT_EQ(s.edgeWidth, 4);
  EXPECT_EQ(s.skipKeys, 3);
  EXPECT_EQ(PaintedPixels(s.surface), 0);
}

}  // namespace
