// The body the glyph rasterizer draws for the stylers is FreeType's own rendering of the same
// glyph (its mono rasteriser over the outline, emboldened for the black weight), pixel for
// pixel and in its place below the cell's top-left corner, at every size from 16 to 48, in
// three faces; the advance is FreeType's, rounded.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/freetype/freetype_rasterizer.h"

namespace {

// A face of the family fontconfig finds, opened apart from the rasterizer's.
struct FreeTypeAlone {
  FT_Library library = nullptr;
  FcConfig* config = nullptr;
  FT_Face face = nullptr;
  explicit FreeTypeAlone(const char* family) {
    FT_Init_FreeType(&library);
    config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* file = nullptr;
    if (match) FcPatternGetString(match, FC_FILE, 0, &file);
    if (!file || FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face) != 0) face = nullptr;
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  ~FreeTypeAlone() {
    if (face) FT_Done_Face(face);
    FcConfigDestroy(config);
    FT_Done_FreeType(library);
  }

  // The glyph rendered into a mask as the rasterizer places it: the cell's top-left corner at
  // (1, 1), the baseline the ascender's share of the height below it. Returns the advance.
  int Render(uint32_t codePoint, int pixelWidth, int height, bool black, GlyphMask& mask) {
    FT_Set_Pixel_Sizes(face, FT_UInt(pixelWidth), FT_UInt(height));
    FT_Load_Glyph(face, FT_Get_Char_Index(face, codePoint), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
    FT_Pos advance = face->glyph->advance.x;
    if (black) {
      const FT_Pos strength = FT_Pos(height) * 64 / 24;
      FT_Outline_Embolden(&face->glyph->outline, strength);
      advance += strength;
    }
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
    const FT_Long span = face->ascender - face->descender;
    const int ascent = int((int64_t(height) * face->ascender + span / 2) / span);
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned row = 0; row < b.rows; ++row)
      for (unsigned column = 0; column < b.width; ++column) {
        if (!((b.buffer[row * unsigned(b.pitch) + column / 8] >> (7 - column % 8)) & 1)) continue;
        const int x = 1 + face->glyph->bitmap_left + int(column), y = 1 + ascent - face->glyph->bitmap_top + int(row);
        if (x >= 0 && x < GlyphMask::kSize && y >= 0 && y < GlyphMask::kSize) mask.Set(x, y);
      }
    return int((advance + 32) >> 6);
  }
};

TEST(Rasterizer, BodyIsFreeTypesOwnRenderingAtEverySize) {
  std::unique_ptr<GlyphRasterizer> rasterizer = CreateFreeTypeRasterizer();
  std::string missing;
  ASSERT_TRUE(rasterizer->Open(missing)) << missing;
  struct Face {
    GlyphFace face;
    const char* family;
    int weight;
  };
  const Face faces[] = {{GlyphFace::Gothic, "IPAGothic", 400},
                        {GlyphFace::ProportionalGothic, "IPAPGothic", 400},
                        {GlyphFace::Mincho, "IPAMincho", 900}};
  struct Character {
    const char* bytes;
    uint32_t codePoint;
  };
  const Character characters[] = {{"\x8E\xA6", 0x793A}, {"\x82\xA0", 0x3042}, {"\x81\xA1", 0x25A0},
                                  {"\x8A\xBF", 0x6F22}, {"A", 'A'},           {"g", 'g'}};
  int inked = 0;
  for (const Face& f : faces) {
    FreeTypeAlone peer(f.family);
    ASSERT_NE(peer.face, nullptr) << f.family;
    for (int size = 16; size <= 48; ++size) {
      GlyphFontDescription d;
      d.face = f.face;
      d.height = 2 * (size - 2);
      d.width = size - 2;
      d.weight = f.weight;
      GlyphFont* font = rasterizer->CreateFont(d);
      ASSERT_NE(font, nullptr);
      for (const Character& c : characters) {
        GlyphMask drawn, want;
        const int advance =
            rasterizer->DrawText(font, c.bytes, int32_t(std::strlen(c.bytes)), 1, 1, drawn);
        const int wantAdvance = peer.Render(c.codePoint, 2 * d.width, d.height, f.weight >= 600, want);
        EXPECT_EQ(advance, wantAdvance) << f.family << " size " << size << " U+" << std::hex << c.codePoint;
        EXPECT_EQ(std::memcmp(drawn.rows, want.rows, sizeof drawn.rows), 0)
            << f.family << " size " << size << " U+" << std::hex << c.codePoint;
        for (const auto& row : want.rows) inked += (row[0] | row[1]) != 0;
      }
      rasterizer->DeleteFont(font);
    }
  }
  EXPECT_GT(inked, 3 * 33 * 6 * 10) << "every glyph has ink";
}

}  // namespace
