// The pixel rules of one glyph: the outline, the ramp, the reduction and a real glyph of the
// IPA faces reduced into its cell; the glyph cache gives the same pixels as rasterising.
#include <random>
#include <set>
#include <utility>

#include "res/heap.h"
#include "text_fixture.h"
#include "text/text_messages.h"

namespace {

using Pixel = std::pair<int, int>;

std::set<Pixel> EdgePixels(const GlyphMask& edge) {
  std::set<Pixel> out;
  for (int y = 0; y < GlyphMask::kSize; ++y)
    for (int x = 0; x < GlyphMask::kSize; ++x)
      if (edge.Get(x, y)) out.insert({x, y});
  return out;
}

std::set<Pixel> Diamond(int cx, int cy, int radius) {
  std::set<Pixel> out;
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx) {
      const int d = std::abs(dx) + std::abs(dy);
      if (d >= 1 && d <= radius) out.insert({cx + dx, cy + dy});
    }
  return out;
}

TEST(Outline, OnePixelDotAtWidthsOneAndTwo) {
  GlyphMask body, edge;
  body.Set(10, 20);
  GrowOutline(body, edge, 127, 127, 1);
  EXPECT_EQ(EdgePixels(edge), Diamond(10, 20, 1));
  EXPECT_EQ(EdgePixels(edge).size(), 4u);
  GrowOutline(body, edge, 127, 127, 2);
  EXPECT_EQ(EdgePixels(edge), Diamond(10, 20, 2));
  EXPECT_EQ(EdgePixels(edge).size(), 12u);
  EXPECT_FALSE(edge.Get(10, 20)) << "the body is never outline";
}

TEST(Outline, StaysInsideItsSquareAndAcrossTheWordBoundary) {
  GlyphMask body, edge;
  body.Set(63, 5);  // next to the 64-bit boundary
  body.Set(2, 0);   // on the top row
  GrowOutline(body, edge, 64, 127, 2);
  std::set<Pixel> want;
  for (const Pixel& p : Diamond(63, 5, 2))
    if (p.first <= 64) want.insert(p);
  for (const Pixel& p : Diamond(2, 0, 2))
    if (p.second >= 0) want.insert(p);
  EXPECT_EQ(EdgePixels(edge), want);
  // A body pixel outside the square grows nothing.
  GlyphMask far;
  far.Set(100, 100);
  GrowOutline(far, edge, 50, 50, 3);
  EXPECT_TRUE(EdgePixels(edge).empty());
}

TEST(Outline, WidthZeroLeavesOnlyBody) {
  GlyphMask body, edge;
  edge.Set(3, 3);
  body.Set(5, 5);
  GrowOutline(body, edge, 127, 127, 0);
  EXPECT_TRUE(EdgePixels(edge).empty());
}

TEST(Ramp, EveryEntryOfTheTable) {
  // Bytes chosen so that every fifth rounds down somewhere.
  const uint32_t B = 0xFEC87F13, E = 0x81FF0A37;
  uint32_t ramp[kRampSize];
  MakeRamp(B, E, ramp);
  struct Case {
    int b, e, wb, we;  // colour = (wb × B + we × E) / 5
  };
  const Case cases[] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 0, 2, 0}, {1, 1, 2, 1}, {3, 1, 4, 1},
                        {0, 2, 0, 2}, {2, 0, 3, 0}, {1, 2, 2, 2}, {0, 3, 0, 3}, {0, 4, 0, 5},
                        {3, 0, 4, 0}, {2, 1, 3, 1}, {1, 3, 2, 3}, {2, 2, 3, 2}, {4, 0, 5, 0}};
  std::set<int> entries;
  for (const Case& c : cases) {
    const int k = RampEntry(c.b, c.e);
    entries.insert(k);
    uint32_t want = 0;
    for (int byte = 0; byte < 4; ++byte)
      want |= ((c.wb * ((B >> (8 * byte)) & 0xFF) + c.we * ((E >> (8 * byte)) & 0xFF)) / 5) << (8 * byte);
    EXPECT_EQ(ramp[k], want) << "b " << c.b << " e " << c.e;
  }
  EXPECT_EQ(entries.size(), 15u);
  EXPECT_EQ(ramp[RampEntry(0, 0)], 0u) << "no sample: transparent";
  EXPECT_EQ(ramp[RampEntry(4, 0)], B);
  EXPECT_EQ(ramp[RampEntry(0, 4)], E);
}

TEST(Reduce, CountsTheFourSamplesOfEveryPixel) {
  // Output pixel j of row 0 gets the (b, e) pattern number j: all 15 combinations.
  GlyphMask body, edge;
  std::vector<std::pair<int, int>> combos;
  for (int b = 0; b <= 4; ++b)
    for (int e = 0; b + e <= 4; ++e) combos.push_back({b, e});
  for (size_t j = 0; j < combos.size(); ++j) {
    int b = combos[j].first, e = combos[j].second;
    for (int s = 0; s < 4; ++s) {
      const int x = int(2 * j + s % 2), y = s / 2;
      if (b > 0) body.Set(x, y), --b;
      else if (e > 0) edge.Set(x, y), --e;
    }
  }
  uint8_t out[64 * 2];
  ReduceGlyph(body, edge, 64, 2, out);
  for (size_t j = 0; j < combos.size(); ++j) EXPECT_EQ(out[j], RampEntry(combos[j].first, combos[j].second)) << j;
  for (int j = int(combos.size()); j < 64; ++j) EXPECT_EQ(out[j], 0) << j;
  for (int j = 0; j < 64; ++j) EXPECT_EQ(out[64 + j], 0) << "row 1";
}

// The vector loops against the plain ones: every level the processor has, each forced in turn.
struct VectorLevel {
  const int was = GlyphVectorLevel();
  explicit VectorLevel(int level) { SetGlyphVectorLevel(level); }
  ~VectorLevel() { SetGlyphVectorLevel(was); }
};

std::vector<int> VectorLevels() {
  std::vector<int> levels;
  for (int level = 1; level <= GlyphVectorLevel(); ++level) levels.push_back(level);
  return levels;
}

// `run(level)` gives the same result at every vector level as with the plain loops.
template <typename Run>
void ExpectPlainResults(Run run) {
  if (VectorLevels().empty()) GTEST_SKIP() << "no vector loops on this processor";
  const auto plain = [&] {
    VectorLevel p(0);
    return run(0);
  }();
  for (int level : VectorLevels()) {
    VectorLevel v(level);
    ASSERT_EQ(GlyphVectorLevel(), level);
    ASSERT_TRUE(run(level) == plain) << "level " << level;
  }
}

GlyphMask RandomMask(std::mt19937_64& random, int density) {
  GlyphMask m;
  for (auto& row : m.rows)
    for (uint64_t& w : row) w = density == 1 ? random() & random() & random() : density == 2 ? random() : random() | random();
  return m;
}

// Random bodies, sparse to dense, grown inside squares that cut them anywhere (at and across
// the 64-bit boundary, the last row, the whole mask) at widths 1 to 4.
TEST(Outline, VectorLoopsGiveThePlainOutline) {
  std::mt19937_64 random(5);
  for (int density : {1, 2, 3}) {
    GlyphMask body = RandomMask(random, density);
    // A sparse body that leaves rows empty above and below it.
    if (density == 1)
      for (int y = 0; y < GlyphMask::kSize; ++y)
        if (y < 20 || y > 90 || y % 7) body.rows[y][0] = body.rows[y][1] = 0;
    for (int lastColumn : {0, 30, 63, 64, 100, 127})
      for (int lastRow : {0, 45, 101, 127})
        for (int edgeWidth : {1, 2, 3, 4})
          ExpectPlainResults([&](int) {
            GlyphMask edge = RandomMask(random, 2);
            GrowOutline(body, edge, lastColumn, lastRow, edgeWidth);
            return std::vector<uint64_t>(&edge.rows[0][0], &edge.rows[0][0] + 2 * GlyphMask::kSize);
          });
  }
}

// Random masks at several densities, the edge overlapping the body in some (blocks of more
// than four samples), reduced at every width and at heights that end on a partial vector.
TEST(Reduce, VectorLoopsGiveThePlainEntries) {
  std::mt19937_64 random(7);
  for (int density : {1, 2, 3})
    for (bool disjoint : {true, false}) {
      const GlyphMask body = RandomMask(random, density);
      GlyphMask edge = RandomMask(random, 2);
      if (disjoint)
        for (int y = 0; y < GlyphMask::kSize; ++y)
          for (int w = 0; w < 2; ++w) edge.rows[y][w] &= ~body.rows[y][w];
      for (int width = 1; width <= 64; ++width)
        for (int height : {1, 2, 17, 64})
          ExpectPlainResults([&](int) {
            std::vector<uint8_t> out(size_t(width) * height + 64, 0xEE);
            ReduceGlyph(body, edge, width, height, out.data());
            return out;
          });
    }
}

TEST(Paint, VectorLoopsGiveThePlainColours) {
  uint32_t ramp[kRampSize];
  MakeRamp(0xFEC87F13, 0x81FF0A37, ramp);
  std::mt19937 random(11);
  std::vector<uint8_t> entries(64 * 64);
  for (uint8_t& e : entries) e = uint8_t(random() % kRampSize);
  HGraph cell;
  cell.CreateSurface(64, 64, PixelFormat32bppARGB);
  for (int width = 1; width <= 64; ++width)
    for (int height : {1, 5, 64})
      ExpectPlainResults([&](int) {
        std::fill(cell.pixels, cell.pixels + 64 * 64, 0x12345678u);
        PaintCell(entries.data(), width, height, ramp, cell);
        return std::vector<uint32_t>(cell.pixels, cell.pixels + 64 * 64);
      });
  cell.FreeSurface();
}

using Glyph = TextTest;

TEST_F(Glyph, FullWidthCharacterAtSize24WithOutline2) {
  HTextStyler& s = Ready();
  s.fontSize = 24;
  s.edgeWidth = 2;
  // Mark the cell so that we see which pixels the glyph writes.
  for (int y = 0; y < kGlyphCellSize; ++y)
    for (int x = 0; x < kGlyphCellSize; ++x) glyphs().cell.Row(y)[x] = 0x12345678;
  const int advance = s.RenderGlyph(0x82A0);  // あ
  EXPECT_EQ(advance, 23) << "a full-width gothic glyph is 2 × 22 pixels wide at double size";
  // The body at double size: 44 pixels high at most, below row 1.
  int top = 128, bottom = -1, left = 128, right = -1;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      if (glyphs().work.Get(x, y)) top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x),
                                   right = std::max(right, x);
  ASSERT_GE(bottom, 0) << "no body drawn";
  EXPECT_GE(top, 1);
  EXPECT_LE(bottom, 44);
  EXPECT_GE(left, 1);
  EXPECT_LE(right, 44);
  EXPECT_GT(bottom - top, 30) << "the glyph fills most of its 44-pixel height";
  // Reduced into 24 × 24: nothing outside it written, body and edge colours inside.
  int body = 0, edge = 0, mixed = 0;
  for (int y = 0; y < kGlyphCellSize; ++y)
    for (int x = 0; x < kGlyphCellSize; ++x) {
      const uint32_t px = glyphs().cell.Row(y)[x];
      if (x >= 24 || y >= 24) {
        ASSERT_EQ(px, 0x12345678u) << x << "," << y;
        continue;
      }
      body += px == s.ramp[RampEntry(4, 0)];
      edge += px == s.ramp[RampEntry(0, 4)];
      mixed += px != 0 && px != s.ramp[RampEntry(4, 0)] && px != s.ramp[RampEntry(0, 4)];
    }
  EXPECT_GT(body, 10);
  EXPECT_GT(edge, 10);
  EXPECT_GT(mixed, 10) << "anti-aliased steps between body and edge";
  // The outline lies around the body.
  EXPECT_FALSE(glyphs().edge.Get(0, 0));
  int edgePixels = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) edgePixels += glyphs().edge.Get(x, y);
  EXPECT_GT(edgePixels, 100);
}

TEST_F(Glyph, EdgeWidthZeroUsesOnlyBodyEntries) {
  HTextStyler& s = Ready();
  s.fontSize = 32;
  s.edgeWidth = 0;
  s.RenderGlyph(0x8EA6);  // 示
  std::set<uint32_t> allowed;
  for (int b = 0; b <= 4; ++b) allowed.insert(s.ramp[RampEntry(b, 0)]);
  int painted = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t px = glyphs().cell.Row(y)[x];
      EXPECT_TRUE(allowed.count(px)) << x << "," << y;
      painted += px != 0;
    }
  EXPECT_GT(painted, 50);
}

TEST_F(Glyph, FacesAndWeightsDiffer) {
  // Gothic and mincho, fixed and proportional: four different looks of one character, and a
  // one-byte character is half as wide as a two-byte one in the fixed faces.
  HTextStyler& s = Ready();
  s.fontSize = 24;
  std::vector<std::vector<uint32_t>> cells;
  for (int kind : {0, 1}) {
    s.fontKind = int8_t(kind);
    s.pitchMode = 0;
    const int wide = s.RenderGlyph(0x82A0);
    cells.push_back(Pixels(glyphs().cell));
    const int narrow = s.RenderGlyph('A');
    EXPECT_NEAR(narrow * 2, wide, 2) << "kind " << kind;
    s.pitchMode = 2;
    s.RenderGlyph(0x82A0);
    cells.push_back(Pixels(glyphs().cell));
    EXPECT_LT(s.RenderGlyph('i'), narrow) << "a proportional i is narrower";
  }
  EXPECT_NE(cells[0], cells[2]) << "gothic and mincho";
  // Mincho is drawn black: more body than the thin regular face would give.
  s.edgeWidth = 0;
  s.pitchMode = 0;
  s.fontKind = 1;
  s.RenderGlyph(0x8EA6);
  const int mincho = PaintedPixels(glyphs().cell, 0, 0, 24, 24);
  s.fontKind = 0;
  s.RenderGlyph(0x8EA6);
  const int gothic = PaintedPixels(glyphs().cell, 0, 0, 24, 24);
  EXPECT_GT(mincho, gothic / 2);
}

TEST_F(Glyph, PlayersFontSettingIsReadWhenFontsAreMade) {
  HTextStyler& s = Ready();
  s.fontKind = -1;
  sys().SetSystemVariable(4, 0);
  s.RenderGlyph(0x82A0);
  EXPECT_EQ(s.fontKindMade, 0);
  EXPECT_EQ(s.fontKindUsed, -1);
  const std::vector<uint32_t> gothic = Pixels(glyphs().cell);
  sys().SetSystemVariable(4, 1);
  s.RenderGlyph(0x82A0);
  EXPECT_EQ(s.fontKindMade, 1);
  EXPECT_NE(Pixels(glyphs().cell), gothic);
}

TEST_F(Glyph, WiderThanItsCellNeverCopiesOldColumns) {
  // Two half-width katakana in one two-byte code, black mincho at size 64: wider than the
  // 64-pixel cell. Drawn after a full glyph or into a fresh cell, the same pixels.
  HTextStyler& s = Ready(400, 80);
  s.fontSize = 64;
  s.fontKind = 1;
  glyphs().cache.enabled = false;
  const int advance = s.RenderGlyph(0xB1B2);
  EXPECT_GT(advance, 64);
  const std::vector<uint32_t> fresh = Pixels(glyphs().cell);
  s.RenderGlyph(0x81A1);  // ■ fills the cell
  s.RenderGlyph(0xB1B2);
  EXPECT_EQ(Pixels(glyphs().cell), fresh);
}

TEST_F(Glyph, CacheGivesTheSamePixelsAsRasterising) {
  const std::string page = "\x82\xB1\x82\xEA\x82\xCD\x83" "e\x83X\x83g\x82\xC5\x82\xB7\x81" "B ABC abc 123~" +
                           kA + kI + kComma + kBlock + "\x8A\xBF\x8E\x9A";
  auto render = [&](bool cached) {
    glyphs().cache.enabled = cached;
    glyphs().cache.Clear();
    HTextStyler& s = Ready(400, 120);
    s.edgeWidth = 2;
    s.pitchMode = 1;
    s.historyOn = 1;
    PrintNow(s, page);
    s.fontSize = 24;
    s.edgeWidth = 3;
    PrintNow(s, page);
    s.fontKind = 1;
    PrintNow(s, page);
    std::vector<uint32_t> printed = Pixels(s.surface);
    s.NewPage();
    PrintNow(s, kA);
    s.ShowPage(1);
    std::vector<uint32_t> history = Pixels(s.surface);
    s.ShowPage(0);
    printed.insert(printed.end(), history.begin(), history.end());
    return printed;
  };
  const std::vector<uint32_t> plain = render(false);
  const std::vector<uint32_t> cached = render(true);
  const std::vector<uint32_t> again = render(true);  // served from a warm cache
  EXPECT_EQ(cached, plain);
  EXPECT_EQ(again, plain);
  int painted = 0;
  for (uint32_t p : plain) painted += p != 0;
  EXPECT_GT(painted, 2000);
}

// The real rasterizer, counting what it is asked to draw.
struct CountingRasterizer : GlyphRasterizer {
  GlyphRasterizer& inner;
  int drawn = 0;
  explicit CountingRasterizer(GlyphRasterizer& r) : inner(r) {}
  bool Open(std::string& missing) override { return inner.Open(missing); }
  GlyphFont* CreateFont(const GlyphFontDescription& d) override { return inner.CreateFont(d); }
  void DeleteFont(GlyphFont* f) override { inner.DeleteFont(f); }
  int32_t DrawText(GlyphFont* f, const char* t, int32_t n, int32_t x, int32_t y, GlyphMask& m) override {
    ++drawn;
    return inner.DrawText(f, t, n, x, y, m);
  }
};

TEST_F(Glyph, RedrawsAndRepeatedPrintsRasteriseNothingAgain) {
  CountingRasterizer counting(*rasterizer_);
  glyphs().rasterizer = &counting;
  HTextStyler& s = Ready(400, 100);
  s.historyOn = 1;
  const std::string page = kA + kI + kComma + kBlock + "ABC" + kA + kA;
  PrintNow(s, page);
  EXPECT_EQ(counting.drawn, 7) << "one rasterisation per different character";
  PrintNow(s, page);
  s.ShowPage(0);
  s.NewPage();
  s.ShowPage(1);  // the history colours
  EXPECT_EQ(counting.drawn, 7);
  HByteBuffer saved;
  s.Save(saved);
  saved.position = 0;
  s.Restore(saved);
  EXPECT_EQ(counting.drawn, 7) << "a restored styler is drawn from the cache";
  s.edgeWidth = 3;
  PrintNow(s, kA);
  EXPECT_EQ(counting.drawn, 8) << "another outline width is another glyph";
  s.ReleaseSurface();
  glyphs().rasterizer = rasterizer_.get();
}

// Cold glyphs through the whole path (rasterised, outlined, reduced, painted) at every size
// from 16 to 48, in both faces and three outline widths: every vector level gives the plain
// loops' cell and advance, glyph by glyph.
TEST_F(Glyph, VectorLoopsGiveThePlainCellAtEverySize) {
  HTextStyler& s = Ready();
  glyphs().cache.enabled = false;
  const uint16_t codes[] = {0x8EA6, 0x82A0, 0x81A1, 0x8141, 'A', 'g', 0xB1B2, 0x8ABF};
  int compared = 0;
  for (int kind : {0, 1})
    for (int edgeWidth : {0, 2, 3})
      for (int size = 16; size <= 48; ++size)
        for (uint16_t code : codes) {
          s.fontKind = int8_t(kind);
          s.edgeWidth = uint8_t(edgeWidth);
          s.fontSize = int8_t(size);
          ExpectPlainResults([&](int) {
            std::fill(glyphs().cell.pixels, glyphs().cell.pixels + kGlyphCellSize * kGlyphCellSize, 0u);
            const int advance = s.RenderGlyph(code);
            std::vector<uint32_t> cell = Pixels(glyphs().cell);
            cell.push_back(uint32_t(advance));
            return cell;
          });
          ++compared;
        }
  if (!VectorLevels().empty()) {
    EXPECT_EQ(compared, 2 * 3 * 33 * 8);
  }
}

struct MissingFaces : GlyphRasterizer {
  int opened = 0;
  bool Open(std::string& missing) override {
    ++opened;
    missing = "IPAPMincho";
    return false;
  }
  GlyphFont* CreateFont(const GlyphFontDescription&) override { return nullptr; }
  void DeleteFont(GlyphFont*) override {}
  int32_t DrawText(GlyphFont*, const char*, int32_t, int32_t, int32_t, GlyphMask&) override { return 0; }
};

// The faces are looked for when the first font is made, not at start-up: a game that never
// prints never reads the font configuration, and one that does gets the same error then.
TEST_F(Glyph, MissingFaceIsOneClearErrorAtTheFirstFont) {
  MissingFaces faces;
  char want[128];
  std::snprintf(want, sizeof want, kMsgFontMissing, "IPAPMincho");
  EXPECT_EQ(RaisedMessage([&] { glyphs().Prepare(&faces); }), "(none)");
  EXPECT_EQ(faces.opened, 0);
  HTextStyler& s = Ready(200, 60);
  EXPECT_EQ(RaisedMessage([&] { PrintNow(s, kA); }), want);
  EXPECT_EQ(faces.opened, 1);
  s.ReleaseSurface();
  glyphs().rasterizer = rasterizer_.get();
}

}  // namespace
