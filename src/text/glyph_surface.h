// HGlyphSurface: the shared text drawing surface of the eight stylers (a member of
// HApplication, prepared at start-up): the double-resolution work area the platform draws a
// glyph's body into, the outline grown around it, the 64 × 64 cell that receives the reduced
// glyph in ramp colours and the prim that copies the cell; plus the cache of reduced glyphs.
//
// The pixel rules live here as small functions on the work area, so that tests reach them on
// tiny shapes: GrowOutline (the outline within `edgeWidth` four-neighbour steps of the body),
// ReduceGlyph (2 × 2 samples counted into ramp entries), PaintCell (entries to colours) and
// MakeRamp (the 15 colours between body and edge colour).
#pragma once

#include <cstdint>

#include "gfx/graph.h"
#include "gfx/scene.h"
#include "platform/glyph_rasterizer.h"
#include "res/heap.h"

inline constexpr int kGlyphCellSize = 64;
inline constexpr int kRampSize = 15;

// The ramp entry of a pixel with b body samples and e edge samples (b + e ≤ 4); entry 0 is
// transparent.
int RampEntry(int b, int e);
// The 15 ramp colours (0xAARRGGBB) from body colour B and edge colour E: each byte is
// (wb × B + we × E) / 5 rounded down, the weights wb and we of the entry's (b, e).
void MakeRamp(uint32_t body, uint32_t edge, uint32_t (&ramp)[kRampSize]);

// Outline: every pixel of columns 0 … lastColumn and rows 0 … lastRow within `edgeWidth`
// four-neighbour steps of a body pixel of that square (stepping only inside it), and not
// itself body, is set in `edge`; `edge` is cleared in those rows first.
void GrowOutline(const GlyphMask& body, GlyphMask& edge, int lastColumn, int lastRow, int edgeWidth);
// Reduction: out[i × width + j] = the ramp entry of the four work pixels (2j, 2i) … (2j + 1,
// 2i + 1), for 0 ≤ j < width ≤ 64 and 0 ≤ i < height ≤ 64.
void ReduceGlyph(const GlyphMask& body, const GlyphMask& edge, int width, int height, uint8_t* out);
// The entries turned into ramp colours in the top-left width × height pixels of `cell`.
void PaintCell(const uint8_t* entries, int width, int height, const uint32_t (&ramp)[kRampSize], HGraph& cell);

// Which loops GrowOutline, ReduceGlyph and PaintCell run: 2 AVX2 (the outline too), 1 SSSE3
// (the reduction and the cell), 0 the plain ones. The default is the most the processor
// has, chosen at run time; a level above it is taken as that. All give the same pixels;
// tests run each in turn.
int GlyphVectorLevel();
void SetGlyphVectorLevel(int level);

// Reduced glyphs, keyed by everything that decides their ramp entries: the character code,
// the face, the font's size and character height, and the outline width. The colours are
// applied when a glyph is copied into the cell, so one entry serves every colour (a page
// shown again in the history colours is not rasterised again either). A fixed table of
// 256 sets of 4 entries with room for a 64 × 64 glyph each, taken once at start-up; a full
// set gives up its entries in turn.
struct HGlyphCache {
  static constexpr int kSets = 256;
  static constexpr int kWays = 4;
  struct Entry {
    uint64_t key = 0;
    bool used = false;
    int16_t advance = 0;
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t* entries = nullptr;  // width × height ramp entries
  };

  bool enabled = true;
  HHeapBlock storage;
  Entry sets[kSets][kWays];
  uint8_t nextWay[kSets] = {};

  static uint64_t Key(uint16_t code, GlyphFace face, int size, int height, int edgeWidth) {
    return uint64_t(code) | uint64_t(face) << 16 | uint64_t(uint8_t(size)) << 24 | uint64_t(uint8_t(height)) << 32 |
           uint64_t(uint8_t(edgeWidth)) << 40;
  }
  void Allocate();
  void Free();
  void Clear();
  const Entry* Find(uint64_t key) const;
  // A slot for `key` (its entry memory holds 64 × 64 bytes), replacing an older one if the
  // set is full; null while the cache is disabled or not allocated.
  Entry* Insert(uint64_t key);
};

struct HGlyphSurface {
  GlyphRasterizer* rasterizer = nullptr;  // not owned; null: glyphs have no pixels
  bool facesOpen = false;                 // the rasterizer's faces were found
  GlyphMask work;  // the body: pixels the platform painted
  GlyphMask edge;  // the outline grown around it
  HGraph cell;     // 64 × 64, copied without blending
  HPrim cellPrim{};
  uint8_t entries[kGlyphCellSize * kGlyphCellSize] = {};  // the reduction of the glyph being drawn
  HGlyphCache cache;

  HGlyphSurface() = default;
  HGlyphSurface(const HGlyphSurface&) = delete;
  HGlyphSurface& operator=(const HGlyphSurface&) = delete;

  // Start-up: the cell and its prim, the cache; the rasterizer is kept, its faces are found
  // when the first font is made.
  void Prepare(GlyphRasterizer* glyphRasterizer);
  // The rasterizer with its faces found (the first call finds them); null without one. Raises
  // HException "フォント「%s」が見つかりません" naming a face the system lacks.
  GlyphRasterizer* OpenedRasterizer();
  void Release();
};
