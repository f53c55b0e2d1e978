// GlyphRasterizer: the platform's text output as the text stylers need it. It draws one
// character (one or two cp932 bytes) of one of the four message faces into a monochrome mask
// at double resolution and says how wide the text measured; the stylers grow the outline and
// reduce the mask themselves (src/text).
//
// Ownership: the entry point creates the rasterizer and destroys it after the application;
// the application only points at it. Fonts are made and deleted by the stylers through
// CreateFont/DeleteFont and belong to the rasterizer's faces, so every font must be deleted
// before the rasterizer goes.
#pragma once

#include <cstdint>
#include <string>

// A 128 × 128 one-bit mask: bit (x % 64) of rows[y][x / 64] is pixel (x, y).
struct GlyphMask {
  static constexpr int kSize = 128;
  uint64_t rows[kSize][2] = {};

  bool Get(int x, int y) const { return (rows[y][x >> 6] >> (x & 63)) & 1; }
  void Set(int x, int y) { rows[y][x >> 6] |= uint64_t(1) << (x & 63); }
  void ClearRows(int count) {
    for (int y = 0; y < count && y < kSize; ++y) rows[y][0] = rows[y][1] = 0;
  }
};

// The four faces: fixed and proportional pitch of gothic and mincho.
enum class GlyphFace : uint8_t {
  Gothic = 0,
  ProportionalGothic = 1,
  Mincho = 2,
  ProportionalMincho = 3,
};
inline constexpr int kGlyphFaceCount = 4;

// A font as the stylers describe it, in pixels of the double-resolution mask:
// `height` is the character (em) height, `width` the average character width (the width of a
// one-byte character; two-byte characters are twice as wide), `weight` 400 regular, 900 black.
struct GlyphFontDescription {
  GlyphFace face = GlyphFace::Gothic;
  int32_t height = 0;
  int32_t width = 0;
  int32_t weight = 400;
};

struct GlyphFont;  // made and owned by the rasterizer

struct GlyphRasterizer {
  virtual ~GlyphRasterizer() = default;
  // Finds and opens the four faces. False when one is missing; `missing` then names it
  // (its family name, for the message the engine shows at start-up).
  virtual bool Open(std::string& missing) = 0;
  virtual GlyphFont* CreateFont(const GlyphFontDescription& description) = 0;
  virtual void DeleteFont(GlyphFont* font) = 0;
  // Draws `length` bytes of cp932 text with its character cell's top-left corner at (x, y):
  // the bits of painted pixels are set, no bit is cleared, pixels outside the mask are cut
  // away. Returns the text's measured width in pixels (the sum of its advances).
  virtual int32_t DrawText(GlyphFont* font, const char* text, int32_t length, int32_t x, int32_t y,
                           GlyphMask& mask) = 0;
  // The same for one Unicode code point that cp932 may lack (translated text): drawn with the
  // font's face when it has the character, else with the face the system's font
  // configuration chooses for it, at the font's size and on its baseline. A Greek or Cyrillic
  // letter that the face holds only as a full-width form is drawn with the chosen face too
  // (proportional text). 0 (nothing drawn) when no face has it.
  virtual int32_t DrawCodePoint(GlyphFont* font, uint32_t codePoint, int32_t x, int32_t y, GlyphMask& mask) {
    (void)font, (void)codePoint, (void)x, (void)y, (void)mask;
    return 0;
  }
};
