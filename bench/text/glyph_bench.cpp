// Glyph rendering of the text stylers, each beside its peer in the same run:
// - a cold glyph (the font's FreeType load and mono rendering, the outline grown and the 2 × 2
//   reduction into the cell, the cache off) against FreeType loading and rendering the same
//   glyph of the same face at the same size alone, as one pair every 4 pixels from 16 to 48
//   (goal 1.2), both results checked: the body our side drew is FreeType's bitmap pixel for
//   pixel (both cut to their ink), and our advance is the peer's, halved as the cell halves;
// - a full page of 128 glyphs redrawn from the glyph cache (ShowPage), against copying the
//   same surface with memcpy (for information: no goal).
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "app/input.h"
#include "platform/freetype/freetype_rasterizer.h"
#include "script/system.h"
#include "text/text_styler.h"
#include "pair.h"

namespace {

constexpr uint16_t kGlyph = 0x8EA6;  // 示, a dense full-width glyph
constexpr uint32_t kGlyphUnicode = 0x793A;
constexpr int kSize = 24, kEdge = 2;

struct Stylers {
  std::unique_ptr<GlyphRasterizer> rasterizer = CreateFreeTypeRasterizer();
  std::unique_ptr<HSystem> system = std::make_unique<HSystem>();
  HInput input;
  HGlyphSurface glyphs;
  std::unique_ptr<HTextStyler> styler = std::make_unique<HTextStyler>();
  Stylers() {
    glyphs.Prepare(rasterizer.get());
    styler->Bind(glyphs, *system, input);
    system->scene.colors[1] = 0xFFFFFFFF;
    system->scene.colors[2] = 0xFF203050;
    styler->Create(640, 200);
    styler->bodyColour = 1;
    styler->edgeColour = 2;
    styler->UpdateRamp();
    styler->fontSize = kSize;
    styler->edgeWidth = kEdge;
  }
  ~Stylers() { styler.reset(); }
};

Stylers& Shared() {
  static Stylers s;
  return s;
}

// The peer: the same face found the same way, the same pixel size (the doubled character
// height 2 × (size − 2) and the width of a full-width gothic glyph), the character looked up
// in the face and loaded with the same flags, rendered monochrome.
struct FreeTypeAlone {
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  FcPattern* pattern = nullptr;
  FcPattern* match = nullptr;
  FT_Face face = nullptr;
  FreeTypeAlone() {
    FT_Init_FreeType(&library);
    config = FcInitLoadConfigAndFonts();
    pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("IPAGothic"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    match = FcFontMatch(config, pattern, &result);
    FcChar8* file = nullptr;
    if (match) FcPatternGetString(match, FC_FILE, 0, &file);
    if (!file || FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face) != 0) face = nullptr;
  }
  ~FreeTypeAlone() {
    if (face) FT_Done_Face(face);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    FT_Done_FreeType(library);
  }
  void Render() {
    const FT_UInt index = FT_Get_Char_Index(face, kGlyphUnicode);
    FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
  bool Pixel(int x, int y) const {
    const FT_Bitmap& b = face->glyph->bitmap;
    return (b.buffer[y * b.pitch + x / 8] >> (7 - x % 8)) & 1;
  }
  int Advance() const { return int((face->glyph->advance.x + 32) >> 6); }
};

// The ink's bounds of a picture given by its pixel test.
struct Ink {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  template <typename Get>
  Ink(int width, int height, Get get) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (get(x, y)) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  bool Empty() const { return right < 0; }
};

// The body our side drew against the peer's bitmap: the same ink, pixel for pixel, wherever
// each picture holds it.
bool SameBody(const GlyphMask& body, const FreeTypeAlone& peer) {
  const FT_Bitmap& b = peer.face->glyph->bitmap;
  const auto ours = [&](int x, int y) { return body.Get(x, y); };
  const auto theirs = [&](int x, int y) { return peer.Pixel(x, y); };
  const Ink a(GlyphMask::kSize, GlyphMask::kSize, ours), p(int(b.width), int(b.rows), theirs);
  if (a.Empty() || p.Empty() || a.right - a.left != p.right - p.left || a.bottom - a.top != p.bottom - p.top) return false;
  for (int y = 0; y <= a.bottom - a.top; ++y)
    for (int x = 0; x <= a.right - a.left; ++x)
      if (ours(a.left + x, a.top + y) != theirs(p.left + x, p.top + y)) return false;
  return true;
}

void BM_ColdGlyph(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  Stylers& s = Shared();
  static FreeTypeAlone peer;
  if (!peer.face) {
    state.SkipWithError("IPAGothic not found");
    return;
  }
  FT_Set_Pixel_Sizes(peer.face, 2 * (size - 2), 2 * (size - kEdge));
  s.glyphs.cache.enabled = false;
  s.styler->fontSize = size;
  int advance = 0;
  MeasurePair(
      state, [&] { advance = s.styler->RenderGlyph(kGlyph); }, [&] { peer.Render(); }, 200, 1.2,
      [&] { return advance == (peer.Advance() + 2) / 2 && SameBody(s.glyphs.work, peer); });
  s.glyphs.cache.enabled = true;
  s.styler->fontSize = kSize;
  state.SetLabel("cold glyph " + std::to_string(size) + " px (peer: FreeType alone)");
}
BENCHMARK(BM_ColdGlyph)->DenseRange(16, 48, 4)->Iterations(1)->Unit(benchmark::kMicrosecond);

// 128 glyphs of a message page: four lines of mixed kana and kanji.
void FillPage(HTextStyler& s) {
  const char* sample =
      "\x82\xB1\x82\xEA\x82\xCD\x83" "e\x83X\x83g\x82\xC5\x82\xB7\x81" "B\x8A\xBF\x8E\x9A\x82\xC6\x82\xD0\x82\xE7\x82\xAA"
      "\x82\xC8\x82\xAA\x8D\xAC\x82\xB4\x82\xC1\x82\xBD\x95\xB6\x8F\xCD\x81" "B";
  s.NewPage();
  s.speed = 0;
  std::string text;
  while (text.size() < 256) text += sample;
  text.resize(256);
  s.Print(text.c_str(), 0);
}

void BM_PageFromCache(benchmark::State& state) {
  Stylers& s = Shared();
  s.styler->fontSize = kSize;
  FillPage(*s.styler);
  s.styler->ShowPage(0);  // warm
  const size_t bytes = size_t(s.styler->surface.width) * s.styler->surface.height * 4;
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes]);
  MeasurePair(
      state, [&] { s.styler->ShowPage(0); },
      [&] {
        std::memcpy(copy.get(), s.styler->surface.pixels, bytes);
        benchmark::ClobberMemory();
      },
      50, 0, [&] { return s.styler->glyphCount[s.styler->currentPage] == 128; });
  state.counters["glyphs"] = s.styler->glyphCount[s.styler->currentPage];
  state.SetLabel("page of 128 glyphs from the cache (peer: memcpy of the surface)");
}
BENCHMARK(BM_PageFromCache)->Iterations(1)->Unit(benchmark::kMicrosecond);

}  // namespace
