// The shared text drawing surface: ramp, outline, reduction, the cell and the glyph cache.
#include "text/glyph_surface.h"

#include <cstring>
#include <string>

#include "res/exception.h"
#include "text/text_messages.h"

namespace {

// Ramp entry of (b, e); -1 where b + e > 4.
constexpr int8_t kEntry[5][5] = {
    {0, 1, 2, 3, 4}, {5, 6, 7, 8, -1}, {9, 10, 11, -1, -1}, {12, 13, -1, -1, -1}, {14, -1, -1, -1, -1}};
// The weights (in fifths) of the body and the edge colour in each entry.
constexpr uint8_t kBodyWeight[kRampSize] = {0, 0, 0, 0, 0, 2, 2, 2, 2, 3, 3, 3, 4, 4, 5};
constexpr uint8_t kEdgeWeight[kRampSize] = {0, 1, 2, 3, 5, 0, 1, 2, 3, 0, 1, 2, 0, 1, 0};

// The ramp entry of a 2 × 2 block from its eight sample bits: body of the upper row (bits 0,
// 1), body of the lower row (2, 3), edge of the upper (4, 5) and of the lower row (6, 7).
struct BlockTable {
  uint8_t entry[256];
  constexpr BlockTable() : entry() {
    for (int i = 0; i < 256; ++i) {
      const int b = (i & 1) + (i >> 1 & 1) + (i >> 2 & 1) + (i >> 3 & 1);
      const int e = (i >> 4 & 1) + (i >> 5 & 1) + (i >> 6 & 1) + (i >> 7 & 1);
      entry[i] = b + e <= 4 ? uint8_t(kEntry[b][e]) : 0;
    }
  }
};
constexpr BlockTable kBlock;

// The four 2-bit groups of a byte, each moved into the low bits of a byte of its own.
struct SpreadTable {
  uint32_t bytes[256];
  constexpr SpreadTable() : bytes() {
    for (uint32_t i = 0; i < 256; ++i)
      bytes[i] = (i & 3) | (i >> 2 & 3) << 8 | (i >> 4 & 3) << 16 | (i >> 6 & 3) << 24;
  }
};
constexpr SpreadTable kSpread;

using Row = uint64_t[2];
constexpr uint64_t kNone[2] = {0, 0};

inline void ShiftLeft(const uint64_t* r, uint64_t* out) {
  out[1] = r[1] << 1 | r[0] >> 63;
  out[0] = r[0] << 1;
}
inline void ShiftRight(const uint64_t* r, uint64_t* out) {
  out[0] = r[0] >> 1 | r[1] << 63;
  out[1] = r[1] >> 1;
}

}  // namespace

int RampEntry(int b, int e) { return kEntry[b][e]; }

void MakeRamp(uint32_t body, uint32_t edge, uint32_t (&ramp)[kRampSize]) {
  for (int k = 0; k < kRampSize; ++k) {
    uint32_t c = 0;
    for (int byte = 0; byte < 4; ++byte) {
      const uint32_t b = (body >> (8 * byte)) & 0xFF, e = (edge >> (8 * byte)) & 0xFF;
      c |= ((kBodyWeight[k] * b + kEdgeWeight[k] * e) / 5) << (8 * byte);
    }
    ramp[k] = c;
  }
}

// The growth level by level (each level turns the empty four-neighbours of the pixels reached
// so far into outline) is a dilation of the whole reached set, done here on 128-bit rows.
void GrowOutline(const GlyphMask& body, GlyphMask& edge, int lastColumn, int lastRow, int edgeWidth) {
  std::memset(edge.rows, 0, sizeof edge.rows);
  if (edgeWidth <= 0) return;
  if (lastColumn > GlyphMask::kSize - 1) lastColumn = GlyphMask::kSize - 1;
  if (lastRow > GlyphMask::kSize - 1) lastRow = GlyphMask::kSize - 1;
  if (lastColumn < 0 || lastRow < 0) return;
  uint64_t columns[2];
  columns[0] = lastColumn >= 63 ? ~uint64_t(0) : (uint64_t(2) << lastColumn) - 1;
  columns[1] = lastColumn >= 127 ? ~uint64_t(0) : lastColumn < 64 ? 0 : (uint64_t(2) << (lastColumn - 64)) - 1;
  // Only the rows the growth can reach: from edgeWidth above the first body row of the square
  // to edgeWidth below its last.
  int first = -1, last = -1;
  for (int y = 0; y <= lastRow; ++y)
    if ((body.rows[y][0] & columns[0]) | (body.rows[y][1] & columns[1])) {
      if (first < 0) first = y;
      last = y;
    }
  if (first < 0) return;
  const int lo = first - edgeWidth > 0 ? first - edgeWidth : 0;
  const int hi = last + edgeWidth < lastRow ? last + edgeWidth : lastRow;
  Row a[GlyphMask::kSize], b[GlyphMask::kSize];
  Row* reached = a;
  Row* next = b;
  for (int y = lo; y <= hi; ++y)
    for (int w = 0; w < 2; ++w) reached[y][w] = body.rows[y][w] & columns[w];
  for (int level = 0; level < edgeWidth; ++level) {
    for (int y = lo; y <= hi; ++y) {
      uint64_t left[2], right[2];
      ShiftLeft(reached[y], left);
      ShiftRight(reached[y], right);
      const uint64_t* above = y > lo ? reached[y - 1] : kNone;
      const uint64_t* below = y < hi ? reached[y + 1] : kNone;
      for (int w = 0; w < 2; ++w) next[y][w] = (reached[y][w] | left[w] | right[w] | above[w] | below[w]) & columns[w];
    }
    Row* t = reached;
    reached = next;
    next = t;
  }
  for (int y = lo; y <= hi; ++y)
    for (int w = 0; w < 2; ++w) edge.rows[y][w] = reached[y][w] & ~body.rows[y][w];
}

// Eight output pixels at a time: 16 sample bits of each of the four rows are spread so that
// every 2 × 2 block's bits gather in one byte, which the block table turns into its entry.
void ReduceGlyph(const GlyphMask& body, const GlyphMask& edge, int width, int height, uint8_t* out) {
  for (int i = 0; i < height; ++i) {
    const uint64_t* rows[4] = {body.rows[2 * i], body.rows[2 * i + 1], edge.rows[2 * i], edge.rows[2 * i + 1]};
    uint8_t* o = out + i * width;
    for (int j0 = 0; j0 < width; j0 += 8) {
      const int bit = 2 * j0, w = bit >> 6, s = bit & 63;
      uint64_t blocks = 0;
      for (int r = 0; r < 4; ++r) {
        const uint32_t chunk = uint32_t(rows[r][w] >> s) & 0xFFFF;
        blocks |= (uint64_t(kSpread.bytes[chunk & 0xFF]) | uint64_t(kSpread.bytes[chunk >> 8]) << 32) << (2 * r);
      }
      const int n = width - j0 < 8 ? width - j0 : 8;
      if (blocks == 0) {
        std::memset(o + j0, 0, size_t(n));
        continue;
      }
      for (int k = 0; k < n; ++k) o[j0 + k] = kBlock.entry[(blocks >> (8 * k)) & 0xFF];
    }
  }
}

void PaintCell(const uint8_t* entries, int width, int height, const uint32_t (&ramp)[kRampSize], HGraph& cell) {
  if (!cell.pixels) return;
  for (int i = 0; i < height; ++i) {
    uint32_t* row = cell.Row(i);
    const uint8_t* in = entries + i * width;
    for (int j = 0; j < width; ++j) row[j] = ramp[in[j]];
  }
}

// ---- the cache ----

void HGlyphCache::Allocate() {
  if (storage.data) return;
  storage.Resize(kSets * kWays * kGlyphCellSize * kGlyphCellSize);
  for (int s = 0; s < kSets; ++s)
    for (int w = 0; w < kWays; ++w)
      sets[s][w].entries = storage.data + (size_t(s) * kWays + w) * kGlyphCellSize * kGlyphCellSize;
  Clear();
}

void HGlyphCache::Free() {
  storage.Resize(0);
  for (auto& set : sets)
    for (Entry& e : set) e = Entry{};
}

void HGlyphCache::Clear() {
  for (auto& set : sets)
    for (Entry& e : set) e.used = false;
  std::memset(nextWay, 0, sizeof nextWay);
}

namespace {
int SetOf(uint64_t key) { return int((key * 0x9E3779B97F4A7C15ull) >> 56); }
}  // namespace

const HGlyphCache::Entry* HGlyphCache::Find(uint64_t key) const {
  if (!enabled || !storage.data) return nullptr;
  for (const Entry& e : sets[SetOf(key)])
    if (e.used && e.key == key) return &e;
  return nullptr;
}

HGlyphCache::Entry* HGlyphCache::Insert(uint64_t key) {
  if (!enabled || !storage.data) return nullptr;
  const int s = SetOf(key);
  Entry* slot = nullptr;
  for (Entry& e : sets[s])
    if (!e.used) {
      slot = &e;
      break;
    }
  if (!slot) {
    slot = &sets[s][nextWay[s]];
    nextWay[s] = uint8_t((nextWay[s] + 1) % kWays);
  }
  slot->key = key;
  slot->used = true;
  return slot;
}

// ---- the surface ----

void HGlyphSurface::Prepare(GlyphRasterizer* glyphRasterizer) {
  cell.CreateSurface(kGlyphCellSize, kGlyphCellSize, PixelFormat32bppARGB);
  cell.hasAlpha = false;  // copied over the surface's pixels, not blended
  cellPrim = HPrim{};
  cellPrim.kind = kPrimSprite;
  cellPrim.visible = 1;
  cellPrim.drawFlags = kDrawSourceRect;
  cellPrim.alpha = 255;
  cellPrim.scaleX = cellPrim.scaleY = 1000;
  cache.Allocate();
  rasterizer = glyphRasterizer;
  facesOpen = false;
}

// Finding the faces reads the whole font configuration of the system, a good part of a
// start-up; a game that never prints pays nothing for it.
GlyphRasterizer* HGlyphSurface::OpenedRasterizer() {
  if (!rasterizer || facesOpen) return rasterizer;
  std::string missing;
  if (!rasterizer->Open(missing)) RaiseException(kMsgFontMissing, missing.c_str());
  facesOpen = true;
  return rasterizer;
}

void HGlyphSurface::Release() {
  cell.FreeSurface();
  cache.Free();
}
