// Glyph rendering of the text stylers, each beside its peer in the same run:
// - a cold glyph (the font's FreeType load and mono rendering, the outline grown and the 2 × 2
//   reduction into the cell, the cache off) against FreeType loading and rendering the same
//   glyph of the same face at the same size alone;
// - a full page of 128 glyphs redrawn from the glyph cache (ShowPage), against copying the
//   same surface with memcpy.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <memory>
#include <string>

#include "app/input.h"
#include "platform/freetype/freetype_rasterizer.h"
#include "script/system.h"
#include "text/text_styler.h"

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

void BM_ColdGlyph(benchmark::State& state) {
  Stylers& s = Shared();
  s.glyphs.cache.enabled = false;
  for (auto _ : state) benchmark::DoNotOptimize(s.styler->RenderGlyph(kGlyph));
  s.glyphs.cache.enabled = true;
}
BENCHMARK(BM_ColdGlyph);

// The peer: the same face found the same way, the same pixel size (the doubled character
// height 2 × (24 − 2) and the width of a full-width gothic glyph), the character looked up in
// the face and loaded with the same flags, rendered monochrome.
void BM_FreeTypeAlone(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("IPAGothic"));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcChar8* file = nullptr;
  FcPatternGetString(match, FC_FILE, 0, &file);
  FT_Face face;
  if (FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face) != 0) {
    state.SkipWithError("IPAGothic not found");
    return;
  }
  FT_Set_Pixel_Sizes(face, 2 * (kSize - 2), 2 * (kSize - kEdge));
  for (auto _ : state) {
    const FT_UInt index = FT_Get_Char_Index(face, kGlyphUnicode);
    FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
  FT_Done_Face(face);
  FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeAlone);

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
  for (auto _ : state) s.styler->ShowPage(0);
  state.counters["glyphs"] = s.styler->glyphCount[s.styler->currentPage];
}
BENCHMARK(BM_PageFromCache)->Unit(benchmark::kMicrosecond);

void BM_PageMemcpy(benchmark::State& state) {
  Stylers& s = Shared();
  const size_t bytes = size_t(s.styler->surface.width) * s.styler->surface.height * 4;
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes]);
  for (auto _ : state) {
    std::memcpy(copy.get(), s.styler->surface.pixels, bytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PageMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
