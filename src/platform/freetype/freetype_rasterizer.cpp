// The glyph backend on FreeType and fontconfig.
//
// What the stylers ask for and how it is mapped (all sizes in pixels of the double-resolution
// mask):
// - The four faces: the fixed-pitch gothic, proportional gothic, fixed-pitch mincho and
//   proportional mincho of the message text are IPAGothic, IPAPGothic, IPAMincho and
//   IPAPMincho. fontconfig finds them by family name; a face whose best match is another
//   family counts as missing, so a system without the IPA fonts gets one clear error instead
//   of text in a substitute with other metrics.
// - `height` is the em height: FreeType's pixel height. The IPA faces' ascender and
//   descender add up to one em, so the em box is the character cell, and the baseline lies
//   at the ascender's share of the height below the cell's top: the glyph sits in the cell
//   just as a face whose ascent and descent fill the cell does.
// - `width` is the average character width, the advance of a one-byte character; in these
//   faces a one-byte character is half an em wide and a two-byte character a whole em, so
//   the horizontal em is twice `width`. The stylers' widths are a little narrower than their
//   heights at small outline widths, which gives the slightly condensed text a message
//   window is laid out for.
// - Weight 900 (black) has no face of its own: the outline is emboldened by 1/24 of the em
//   in both directions and the advance grows by the same amount (the synthetic bold of
//   FreeType), which gives the thin mincho strokes the weight that keeps them readable
//   inside an outline.
// - The mask is monochrome and unhinted (FreeType's mono rasteriser over the scaled
//   outline): every pixel is painted or not, as the stylers' 2 × 2 reduction expects, and
//   the shapes are the designed ones at the double size, whatever the size.
// - cp932 codes are converted to Unicode here, at the boundary, once per code (a table
//   filled on first use). The byte 0x5C is the yen sign, as Japanese text means it.
// - Advances are rounded to whole pixels per character and summed, as a text measure on a
//   pixel grid gives them.
// - Code points of translated text (DrawCodePoint) that the face lacks are drawn with the
//   face fontconfig sorts first among those that have the character, for a pattern of the
//   face's family (the system's substitutes follow it: sans-serif after the gothic faces,
//   serif after the mincho ones); it is opened once and sized like the font, on the font's
//   baseline.
#include "platform/freetype/freetype_rasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file.h"

const char* const kGlyphFaceFamilies[kGlyphFaceCount] = {"IPAGothic", "IPAPGothic", "IPAMincho", "IPAPMincho"};

struct GlyphFont {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  FT_Pos strength = 0;  // emboldening in 26.6 pixels, 0 for regular weight
  int32_t ascent = 0;   // cell top to baseline
  FT_UInt pixelWidth = 0, pixelHeight = 0;
  int faceIndex = 0;
  std::vector<std::pair<FT_Face, FT_Size>> fallbackSizes;  // made when first drawn with
};

namespace {

// One cp932 code's characters: up to two code points (a two-byte code whose bytes are two
// one-byte characters gives two).
struct CodePoints {
  uint32_t cp[2] = {0, 0};
  uint8_t count = 0;
  bool known = false;
};

uint32_t DecodeUtf8(const std::string& s, size_t& i) {
  const uint8_t b = uint8_t(s[i]);
  int n = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  uint32_t c = n == 0 ? b : b & (0x3F >> n);
  ++i;
  for (; n > 0 && i < s.size(); --n, ++i) c = c << 6 | (uint8_t(s[i]) & 0x3F);
  return c;
}

class FreeTypeRasterizer final : public GlyphRasterizer {
 public:
  FreeTypeRasterizer() : codes_(65536) {}
  ~FreeTypeRasterizer() override {
    for (FT_Face f : faces_)
      if (f) FT_Done_Face(f);
    for (auto& [file, f] : fallbackFaces_)
      if (f) FT_Done_Face(f);
    if (library_) FT_Done_FreeType(library_);
    if (config_) FcConfigDestroy(config_);
  }

  bool Open(std::string& missing) override {
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      missing = "FreeType";
      return false;
    }
    // A configuration of our own (the system's files, loaded once), so that nothing of
    // fontconfig's process-wide state is shared with other users of it.
    if (!config_) config_ = FcInitLoadConfigAndFonts();
    for (int k = 0; k < kGlyphFaceCount; ++k) {
      if (faces_[k]) continue;
      std::string file;
      int index = 0;
      if (!FindFace(kGlyphFaceFamilies[k], file, index) || FT_New_Face(library_, file.c_str(), index, &faces_[k]) != 0 ||
          !FT_IS_SCALABLE(faces_[k])) {
        faces_[k] = nullptr;
        missing = kGlyphFaceFamilies[k];
        return false;
      }
      faceFiles_[k] = file;
    }
    return true;
  }

  GlyphFont* CreateFont(const GlyphFontDescription& d) override {
    FT_Face face = faces_[int(d.face) & 3];
    if (!face) return nullptr;
    auto* font = new GlyphFont;
    font->face = face;
    font->faceIndex = int(d.face) & 3;
    if (FT_New_Size(face, &font->size) != 0) {
      delete font;
      return nullptr;
    }
    FT_Activate_Size(font->size);
    const FT_UInt h = FT_UInt(d.height > 0 ? d.height : 1);
    const FT_UInt w = FT_UInt(d.width > 0 ? 2 * d.width : 1);
    FT_Set_Pixel_Sizes(face, w, h);
    font->pixelWidth = w;
    font->pixelHeight = h;
    const FT_Long span = face->ascender - face->descender;
    font->ascent = span > 0 ? int32_t((int64_t(h) * face->ascender + span / 2) / span) : int32_t(h);
    if (d.weight >= 600) font->strength = FT_Pos(h) * 64 / 24;
    return font;
  }

  void DeleteFont(GlyphFont* font) override {
    if (!font) return;
    for (auto& [face, size] : font->fallbackSizes) FT_Done_Size(size);
    FT_Done_Size(font->size);
    delete font;
  }

  int32_t DrawText(GlyphFont* font, const char* text, int32_t length, int32_t x, int32_t y, GlyphMask& mask) override {
    if (!font || length <= 0 || length > 2) return 0;
    const CodePoints& cps = Lookup(text, length);
    FT_Activate_Size(font->size);
    int32_t pen = 0;
    for (int i = 0; i < cps.count; ++i) pen += DrawOne(*font, font->face, cps.cp[i], x + pen, y + font->ascent, mask);
    return pen;
  }

  int32_t DrawCodePoint(GlyphFont* font, uint32_t cp, int32_t x, int32_t y, GlyphMask& mask) override {
    if (!font) return 0;
    FT_Face face = font->face;
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0 || (IsGreekOrCyrillic(cp) && FullWidth(face, index))) {
      FT_Face other = FallbackFace(font->faceIndex, cp);
      face = other ? other : index == 0 ? nullptr : face;
    }
    if (!face) return 0;
    if (face == font->face) {
      FT_Activate_Size(font->size);
    } else {
      FT_Size size = FallbackSize(*font, face);
      if (!size) return 0;
      FT_Activate_Size(size);
    }
    return DrawOne(*font, face, cp, x, y + font->ascent, mask);
  }

 private:
  // fontconfig's best match for the family, accepted only when it is that family.
  bool FindFace(const char* family, std::string& file, int& index) {
    if (!config_) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config_, pattern, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    if (match) {
      FcChar8* name = nullptr;
      for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n)
        if (std::strcmp(reinterpret_cast<const char*>(name), family) == 0) found = true;
      FcChar8* path = nullptr;
      int i = 0;
      if (found && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
        file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &i) == FcResultMatch) index = i;
      } else {
        found = false;
      }
      FcPatternDestroy(match);
    }
    return found;
  }

  static bool IsGreekOrCyrillic(uint32_t cp) { return cp >= 0x370 && cp <= 0x52F; }

  // The glyph's advance is (nearly) the em: a full-width form.
  static bool FullWidth(FT_Face face, FT_UInt index) {
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    return face->glyph->advance.x * 10 >= FT_Pos(face->units_per_EM) * 9;
  }

  // The face fontconfig chooses for a code point the message face lacks or holds only as a
  // full-width form (null: no other face has it).
  FT_Face FallbackFace(int faceIndex, uint32_t cp) {
    const uint64_t key = uint64_t(faceIndex) << 32 | cp;
    auto known = fallbackByCodePoint_.find(key);
    if (known != fallbackByCodePoint_.end()) return known->second;
    FT_Face chosen = nullptr;
    std::string file;
    int index = 0;
    if (FindFaceFor(kGlyphFaceFamilies[faceIndex], cp, faceFiles_[faceIndex], file, index)) {
      const std::string id = file + "#" + std::to_string(index);
      auto open = fallbackFaces_.find(id);
      if (open == fallbackFaces_.end()) {
        FT_Face f = nullptr;
        if (FT_New_Face(library_, file.c_str(), index, &f) != 0 || !FT_IS_SCALABLE(f)) {
          if (f) FT_Done_Face(f);
          f = nullptr;
        }
        open = fallbackFaces_.emplace(id, f).first;
      }
      chosen = open->second;
      if (chosen && FT_Get_Char_Index(chosen, cp) == 0) chosen = nullptr;
    }
    fallbackByCodePoint_.emplace(key, chosen);
    return chosen;
  }

  FT_Size FallbackSize(GlyphFont& font, FT_Face face) {
    for (auto& [f, size] : font.fallbackSizes)
      if (f == face) return size;
    FT_Size size = nullptr;
    if (FT_New_Size(face, &size) != 0) return nullptr;
    FT_Activate_Size(size);
    FT_Set_Pixel_Sizes(face, font.pixelWidth, font.pixelHeight);
    font.fallbackSizes.emplace_back(face, size);
    return size;
  }

  // The first font of fontconfig's sorted list for the family that has the code point, other
  // than the message face's own file.
  bool FindFaceFor(const char* family, uint32_t cp, const std::string& own, std::string& file, int& index) {
    if (!config_) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, cp);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcFontSet* sorted = FcFontSort(config_, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    for (int k = 0; sorted && k < sorted->nfont && !found; ++k) {
      FcPattern* font = sorted->fonts[k];
      FcCharSet* has = nullptr;
      FcChar8* path = nullptr;
      FcBool scalable = FcFalse;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, cp)) continue;
      if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
      if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch) continue;
      if (own == reinterpret_cast<const char*>(path)) continue;
      file = reinterpret_cast<const char*>(path);
      int i = 0;
      index = FcPatternGetInteger(font, FC_INDEX, 0, &i) == FcResultMatch ? i : 0;
      found = true;
    }
    if (sorted) FcFontSetDestroy(sorted);
    return found;
  }

  const CodePoints& Lookup(const char* text, int32_t length) {
    const uint16_t code = length == 1 ? uint8_t(text[0]) : uint16_t(uint8_t(text[0]) << 8 | uint8_t(text[1]));
    CodePoints& c = codes_[code];
    if (c.known) return c;
    c.known = true;
    const std::string utf8 = Cp932ToUtf8Lossy(std::string(text, size_t(length)), "");
    for (size_t i = 0; i < utf8.size() && c.count < 2;) {
      uint32_t cp = DecodeUtf8(utf8, i);
      if (cp == 0x5C) cp = 0xA5;
      c.cp[c.count++] = cp;
    }
    return c;
  }

  // One character with its origin on the baseline at (x, baseline); returns its advance.
  // The outline is rasterised by FreeType's monochrome rasteriser into a bitmap of our own
  // (the pixels it covers are fixed by the outline and the whole-pixel translation, whatever
  // the bitmap's bounds, so this is what rendering the glyph slot gives, without its
  // allocation per glyph).
  int32_t DrawOne(const GlyphFont& font, FT_Face face, uint32_t cp, int32_t x, int32_t baseline, GlyphMask& mask) {
    const FT_UInt index = FT_Get_Char_Index(face, cp);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return 0;
    FT_GlyphSlot slot = face->glyph;
    FT_Pos advance = slot->advance.x;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return int32_t((advance + 32) >> 6);
    if (font.strength > 0) {
      FT_Outline_Embolden(&slot->outline, font.strength);
      advance += font.strength;
    }
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // Whole pixels around the box, one more on each side for the rasteriser's drop-out pixels.
    const FT_Pos left = (box.xMin >> 6) - 1, right = ((box.xMax + 63) >> 6) + 1;
    const FT_Pos bottom = (box.yMin >> 6) - 1, top = ((box.yMax + 63) >> 6) + 1;
    const FT_Pos width = right - left, rows = top - bottom;
    if (width > 0 && rows > 0 && width <= kScratchSize && rows <= kScratchSize) {
      FT_Bitmap bitmap;
      FT_Bitmap_Init(&bitmap);
      bitmap.width = unsigned(width);
      bitmap.rows = unsigned(rows);
      bitmap.pitch = int((width + 7) / 8);
      bitmap.pixel_mode = FT_PIXEL_MODE_MONO;
      bitmap.num_grays = 2;
      bitmap.buffer = scratch_;
      std::memset(scratch_, 0, size_t(bitmap.pitch) * bitmap.rows);
      FT_Outline_Translate(&slot->outline, -left * 64, -bottom * 64);
      if (FT_Outline_Get_Bitmap(library_, &slot->outline, &bitmap) == 0)
        Blit(bitmap, x + int32_t(left), baseline - int32_t(top), mask);
    }
    return int32_t((advance + 32) >> 6);
  }

  // The mono bitmap's rows (most significant bit first) ORed into the mask, cut to it: a row
  // of up to 128 pixels (every glyph of message text) as two 64-bit words, its bytes' bits
  // reversed by three swaps and the words moved to the glyph's column; wider rows a byte at
  // a time.
  static void Blit(const FT_Bitmap& b, int32_t left, int32_t top, GlyphMask& mask) {
    const unsigned bytes = (b.width + 7) / 8;
    if (bytes > 16 || left <= -128 || left >= GlyphMask::kSize) return BlitBytes(b, left, top, mask);
    // The row's pixels: the whole bytes below the last, the last cut to the width.
    const unsigned full = b.width / 8, rest = b.width % 8;
    uint64_t keep[2] = {0, 0};
    for (unsigned k = 0; k < 16; ++k) {
      const uint64_t byte = k < full ? 0xFF : k == full ? (1u << rest) - 1 : 0;
      keep[k / 8] |= byte << (8 * (k % 8));
    }
    for (unsigned row = 0; row < b.rows; ++row) {
      const int32_t y = top + int32_t(row);
      if (y < 0 || y >= GlyphMask::kSize) continue;
      const uint8_t* bits = b.buffer + int64_t(row) * b.pitch;
      // Sixteen bytes at once while they lie inside the buffer; the last rows only their own.
      uint64_t v[2] = {0, 0};
      if (int64_t(b.rows - row) * b.pitch >= 16) std::memcpy(v, bits, 16);
      else std::memcpy(v, bits, bytes);
      for (int w = 0; w < 2; ++w) v[w] = Reversed(v[w]) & keep[w];
      uint64_t* out = mask.rows[y];
      if (left >= 64) {
        out[1] |= v[0] << (left - 64);
      } else if (left > 0) {
        out[0] |= v[0] << left;
        out[1] |= v[1] << left | v[0] >> (64 - left);
      } else if (left == 0) {
        out[0] |= v[0];
        out[1] |= v[1];
      } else if (left > -64) {
        out[0] |= v[0] >> -left | v[1] << (64 + left);
        out[1] |= v[1] >> -left;
      } else {
        out[0] |= v[1] >> (-left - 64);
      }
    }
  }

  // Each byte of v with its bits in reverse order: FreeType's leftmost pixel is the top bit,
  // the mask's is the bottom one.
  static uint64_t Reversed(uint64_t v) {
    v = (v >> 1 & 0x5555555555555555ull) | (v & 0x5555555555555555ull) << 1;
    v = (v >> 2 & 0x3333333333333333ull) | (v & 0x3333333333333333ull) << 2;
    return (v >> 4 & 0x0F0F0F0F0F0F0F0Full) | (v & 0x0F0F0F0F0F0F0F0Full) << 4;
  }

  static void BlitBytes(const FT_Bitmap& b, int32_t left, int32_t top, GlyphMask& mask) {
    static const ReversedBytes reversed;
    const unsigned bytes = (b.width + 7) / 8;
    const uint64_t lastMask = (b.width & 7) ? (1u << (b.width & 7)) - 1 : 0xFF;
    for (unsigned row = 0; row < b.rows; ++row) {
      const int32_t y = top + int32_t(row);
      if (y < 0 || y >= GlyphMask::kSize) continue;
      const uint8_t* bits = b.buffer + int64_t(row) * b.pitch;
      // Up to eight bytes at once (every glyph of message text): one 64-bit run of pixels.
      for (unsigned k0 = 0; k0 < bytes; k0 += 8) {
        const unsigned n = bytes - k0 < 8 ? bytes - k0 : 8;
        uint64_t v = 0;
        for (unsigned k = 0; k < n; ++k) {
          uint64_t r = reversed.bits[bits[k0 + k]];
          if (k0 + k == bytes - 1) r &= lastMask;
          v |= r << (8 * k);
        }
        if (!v) continue;
        int32_t x = left + int32_t(8 * k0);
        if (x < 0) {
          if (x <= -64) continue;
          v >>= -x;
          x = 0;
        }
        if (x >= GlyphMask::kSize) break;
        const int w = x >> 6, shift = x & 63;
        mask.rows[y][w] |= v << shift;
        if (shift > 0 && w == 0) mask.rows[y][1] |= v >> (64 - shift);
      }
    }
  }

  // Each byte with its bits in reverse order: FreeType's leftmost pixel is the top bit, the
  // mask's is the bottom one.
  struct ReversedBytes {
    uint8_t bits[256];
    ReversedBytes() {
      for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int k = 0; k < 8; ++k) r |= ((i >> k) & 1) << (7 - k);
        bits[i] = uint8_t(r);
      }
    }
  };

  static constexpr int kScratchSize = 512;  // pixels: far beyond any glyph of 128-pixel text
  uint8_t scratch_[kScratchSize / 8 * kScratchSize];
  FcConfig* config_ = nullptr;
  FT_Library library_ = nullptr;
  FT_Face faces_[kGlyphFaceCount] = {};
  std::string faceFiles_[kGlyphFaceCount];
  std::vector<CodePoints> codes_;
  std::map<std::string, FT_Face> fallbackFaces_;                 // by file and index
  std::unordered_map<uint64_t, FT_Face> fallbackByCodePoint_;   // face index << 32 | code point

};

}  // namespace

std::unique_ptr<GlyphRasterizer> CreateFreeTypeRasterizer() { return std::make_unique<FreeTypeRasterizer>(); }
