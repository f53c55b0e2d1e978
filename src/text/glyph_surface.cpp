// The shared text drawing surface: ramp, outline, reduction, the cell and the glyph cache.
#include "text/glyph_surface.h"

#include <cstring>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TPX_GLYPH_VECTORS 1
#else
#define TPX_GLYPH_VECTORS 0
#endif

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

namespace {

// The rows of the square the growth can reach, and its columns: false when nothing grows.
bool GrowBounds(const GlyphMask& body, int lastColumn, int lastRow, int edgeWidth, uint64_t (&columns)[2], int& lo,
                int& hi) {
  if (edgeWidth <= 0) return false;
  if (lastColumn > GlyphMask::kSize - 1) lastColumn = GlyphMask::kSize - 1;
  if (lastRow > GlyphMask::kSize - 1) lastRow = GlyphMask::kSize - 1;
  if (lastColumn < 0 || lastRow < 0) return false;
  columns[0] = lastColumn >= 63 ? ~uint64_t(0) : (uint64_t(2) << lastColumn) - 1;
  columns[1] = lastColumn >= 127 ? ~uint64_t(0) : lastColumn < 64 ? 0 : (uint64_t(2) << (lastColumn - 64)) - 1;
  // Only the rows the growth can reach: from edgeWidth above the first body row of the square
  // to edgeWidth below its last.
  const auto inked = [&](int y) { return ((body.rows[y][0] & columns[0]) | (body.rows[y][1] & columns[1])) != 0; };
  int first = 0, last = lastRow;
  while (first <= lastRow && !inked(first)) ++first;
  if (first > lastRow) return false;
  while (!inked(last)) --last;
  lo = first - edgeWidth > 0 ? first - edgeWidth : 0;
  hi = last + edgeWidth < lastRow ? last + edgeWidth : lastRow;
  return true;
}

// The growth level by level (each level turns the empty four-neighbours of the pixels reached
// so far into outline) is a dilation of the whole reached set, done here on 128-bit rows.
void GrowPlain(const GlyphMask& body, GlyphMask& edge, const uint64_t (&columns)[2], int lo, int hi, int edgeWidth) {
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
void ReducePlain(const GlyphMask& body, const GlyphMask& edge, int width, int height, uint8_t* out) {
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

void PaintPlain(const uint8_t* entries, int width, int height, const uint32_t (&ramp)[kRampSize], HGraph& cell) {
  for (int i = 0; i < height; ++i) {
    uint32_t* row = cell.Row(i);
    const uint8_t* in = entries + i * width;
    for (int j = 0; j < width; ++j) row[j] = ramp[in[j]];
  }
}

#if TPX_GLYPH_VECTORS
#define TPX_SSSE3 __attribute__((target("ssse3")))

// The entry of a block is start(b) + e, the first entry of its body count plus its edge count
// (kEntry's rows), so it is the sum of one table lookup on the four body samples and one on
// the four edge samples: 16-entry tables, which one byte shuffle looks up for 16 pixels.
struct NibbleTables {
  uint8_t start[16];  // start(popcount(n)): 0, 5, 9, 12, 14
  uint8_t count[16];  // popcount(n)
  constexpr NibbleTables() : start(), count() {
    for (int n = 0; n < 16; ++n) {
      const int c = (n & 1) + (n >> 1 & 1) + (n >> 2 & 1) + (n >> 3 & 1);
      start[n] = uint8_t(kEntry[c][0]);
      count[n] = uint8_t(c);
    }
  }
};
constexpr NibbleTables kNibbles;

// Within every 16-bit lane holding a byte u of an upper row (low) and the byte l below it
// (high), the 2-bit groups reordered u0 l0 u1 l1 u2 l2 u3 l3: nibble k then holds the four
// samples of output pixel k (upper pair in its low bits, as the block index has them).
TPX_SSSE3 inline __m128i InterleavePairs(__m128i x) {
  __m128i t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi16(x, 4)), _mm_set1_epi16(0x00F0));
  x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi16(t, 4)));
  t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi16(x, 2)), _mm_set1_epi16(0x0C0C));
  return _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi16(t, 2)));
}

// 32 output pixels from one 64-bit word of the four rows: two vectors of 16 entries.
// `overlap`: some sample is both body and edge, so blocks of more than four samples (entry
// 0 in the block table) can occur and are cleared.
TPX_SSSE3 inline void ReduceWord(uint64_t u, uint64_t l, uint64_t eu, uint64_t el, bool overlap, __m128i& first,
                                 __m128i& second) {
  const __m128i startTable = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kNibbles.start));
  const __m128i countTable = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kNibbles.count));
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i b = InterleavePairs(_mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(u)), _mm_cvtsi64_si128(int64_t(l))));
  const __m128i e = InterleavePairs(_mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(eu)), _mm_cvtsi64_si128(int64_t(el))));
  // Even pixels in the low nibbles, odd ones in the high nibbles.
  const __m128i bEven = _mm_and_si128(b, low), bOdd = _mm_and_si128(_mm_srli_epi16(b, 4), low);
  const __m128i eEven = _mm_and_si128(e, low), eOdd = _mm_and_si128(_mm_srli_epi16(e, 4), low);
  __m128i even = _mm_add_epi8(_mm_shuffle_epi8(startTable, bEven), _mm_shuffle_epi8(countTable, eEven));
  __m128i odd = _mm_add_epi8(_mm_shuffle_epi8(startTable, bOdd), _mm_shuffle_epi8(countTable, eOdd));
  if (overlap) {
    const __m128i four = _mm_set1_epi8(4);
    const __m128i nEven = _mm_add_epi8(_mm_shuffle_epi8(countTable, bEven), _mm_shuffle_epi8(countTable, eEven));
    const __m128i nOdd = _mm_add_epi8(_mm_shuffle_epi8(countTable, bOdd), _mm_shuffle_epi8(countTable, eOdd));
    even = _mm_andnot_si128(_mm_cmpgt_epi8(nEven, four), even);
    odd = _mm_andnot_si128(_mm_cmpgt_epi8(nOdd, four), odd);
  }
  first = _mm_unpacklo_epi8(even, odd);
  second = _mm_unpackhi_epi8(even, odd);
}

// Rows of 16 or more pixels. A row's vectors are stored whole: what passes the row's end
// lands at the start of the next row, which is written after it; only the last row's
// partial vector goes through a buffer.
TPX_SSSE3 void ReduceSsse3(const GlyphMask& body, const GlyphMask& edge, int width, int height, uint8_t* out) {
  const int words = width > 32 ? 2 : 1;
  const int vectors = (width + 15) / 16;
  for (int i = 0; i < height; ++i) {
    __m128i v[4];
    for (int w = 0; w < words; ++w) {
      const uint64_t u = body.rows[2 * i][w], l = body.rows[2 * i + 1][w];
      const uint64_t eu = edge.rows[2 * i][w], el = edge.rows[2 * i + 1][w];
      ReduceWord(u, l, eu, el, ((u & eu) | (l & el)) != 0, v[2 * w], v[2 * w + 1]);
    }
    uint8_t* o = out + i * width;
    if (i + 1 < height || width % 16 == 0) {
      for (int k = 0; k < vectors; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * k), v[k]);
      continue;
    }
    alignas(16) uint8_t last[64];
    for (int k = 0; k < vectors; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(last + 16 * k), v[k]);
    std::memcpy(o, last, size_t(width));
  }
}

// The ramp's colours split into four 16-entry byte tables (one per colour byte), so that a
// byte shuffle looks up one byte of 16 pixels' colours; the bytes are then interleaved back
// into pixels. The last 16 pixels of a row are done from its end, overlapping the vector
// before (the same entries give the same colours).
// The ramp as four byte tables: table k holds byte k of each of the 16 colours.
struct ByteTables {
  __m128i t[4];
};

TPX_SSSE3 inline ByteTables MakeByteTables(const uint32_t (&ramp)[kRampSize]) {
  alignas(16) uint32_t colours[16] = {};
  std::memcpy(colours, ramp, sizeof ramp);
  const __m128i byByte = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m128i r[4];
  for (int k = 0; k < 4; ++k)
    r[k] = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(colours + 4 * k)), byByte);
  const __m128i lo01 = _mm_unpacklo_epi32(r[0], r[1]), lo23 = _mm_unpacklo_epi32(r[2], r[3]);
  const __m128i hi01 = _mm_unpackhi_epi32(r[0], r[1]), hi23 = _mm_unpackhi_epi32(r[2], r[3]);
  return {{_mm_unpacklo_epi64(lo01, lo23), _mm_unpackhi_epi64(lo01, lo23), _mm_unpacklo_epi64(hi01, hi23),
           _mm_unpackhi_epi64(hi01, hi23)}};
}

TPX_SSSE3 void PaintSsse3(const uint8_t* entries, int width, int height, const uint32_t (&ramp)[kRampSize],
                          HGraph& cell) {
  const ByteTables tables = MakeByteTables(ramp);
  const __m128i t0 = tables.t[0], t1 = tables.t[1], t2 = tables.t[2], t3 = tables.t[3];
  for (int i = 0; i < height; ++i) {
    uint32_t* row = cell.Row(i);
    const uint8_t* in = entries + i * width;
    for (int j0 = 0; j0 < width; j0 += 16) {
      const int j = j0 + 16 <= width ? j0 : width - 16;
      const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
      const __m128i c0 = _mm_shuffle_epi8(t0, index), c1 = _mm_shuffle_epi8(t1, index);
      const __m128i c2 = _mm_shuffle_epi8(t2, index), c3 = _mm_shuffle_epi8(t3, index);
      const __m128i a = _mm_unpacklo_epi8(c0, c1), b = _mm_unpackhi_epi8(c0, c1);
      const __m128i c = _mm_unpacklo_epi8(c2, c3), d = _mm_unpackhi_epi8(c2, c3);
      __m128i* o = reinterpret_cast<__m128i*>(row + j);
      _mm_storeu_si128(o, _mm_unpacklo_epi16(a, c));
      _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(a, c));
      _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(b, d));
      _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(b, d));
    }
  }
}

#define TPX_AVX2 __attribute__((target("avx2")))

// Two 128-bit rows, one in each half.
TPX_AVX2 inline __m256i TwoRows(const uint64_t* row) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)); }

// A 128-bit row in each half of a 256-bit vector, moved by one pixel.
TPX_AVX2 inline __m256i RowsLeft(__m256i x) {
  return _mm256_or_si256(_mm256_slli_epi64(x, 1), _mm256_srli_epi64(_mm256_slli_si256(x, 8), 63));
}
TPX_AVX2 inline __m256i RowsRight(__m256i x) {
  return _mm256_or_si256(_mm256_srli_epi64(x, 1), _mm256_slli_epi64(_mm256_srli_si256(x, 8), 63));
}

// GrowPlain's levels two rows at a time. The buffers hold rows lo − 1 … hi + 2 (index
// y + 1); those outside lo … hi stay clear, as GrowPlain's missing neighbours are, and the
// row after hi that an odd count of rows computes is cleared again after every level.
TPX_AVX2 void GrowAvx2(const GlyphMask& body, GlyphMask& edge, const uint64_t (&columns)[2], int lo, int hi,
                       int edgeWidth) {
  alignas(32) Row a[GlyphMask::kSize + 4], b[GlyphMask::kSize + 4];
  Row* reached = a;
  Row* next = b;
  for (Row* r : {a, b})
    for (int y : {lo - 1, hi + 1, hi + 2}) r[y + 1][0] = r[y + 1][1] = 0;
  const __m256i square = _mm256_set_epi64x(int64_t(columns[1]), int64_t(columns[0]), int64_t(columns[1]), int64_t(columns[0]));
  const auto at = [](Row* r, int y) { return reinterpret_cast<__m256i*>(r[y + 1]); };
  int y = lo;
  for (; y < hi; y += 2) _mm256_storeu_si256(at(reached, y), _mm256_and_si256(TwoRows(body.rows[y]), square));
  if (y == hi)
    for (int w = 0; w < 2; ++w) reached[y + 1][w] = body.rows[y][w] & columns[w];
  for (int level = 0; level < edgeWidth; ++level) {
    for (y = lo; y <= hi; y += 2) {
      const __m256i x = _mm256_loadu_si256(at(reached, y));
      const __m256i above = _mm256_loadu_si256(at(reached, y - 1)), below = _mm256_loadu_si256(at(reached, y + 1));
      const __m256i grown = _mm256_or_si256(_mm256_or_si256(x, RowsLeft(x)),
                                            _mm256_or_si256(RowsRight(x), _mm256_or_si256(above, below)));
      _mm256_storeu_si256(at(next, y), _mm256_and_si256(grown, square));
    }
    next[hi + 2][0] = next[hi + 2][1] = 0;
    Row* t = reached;
    reached = next;
    next = t;
  }
  for (y = lo; y < hi; y += 2)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(edge.rows[y]), _mm256_andnot_si256(TwoRows(body.rows[y]), _mm256_loadu_si256(at(reached, y))));
  if (y == hi)
    for (int w = 0; w < 2; ++w) edge.rows[y][w] = reached[y + 1][w] & ~body.rows[y][w];
}

// A pixel's four samples gathered in one nibble without reordering bits: of the pairs of
// pixels 4m … 4m + 3 in byte m of an upper row u and the row below l, the even pixels' pairs
// of both rows are (u & 0x33) | (l & 0x33) << 2 (pixel 4m in the low nibble, 4m + 2 in the
// high one), the odd pixels' (u >> 2 & 0x33) | (l & 0xCC).
struct Quarters {
  __m256i p[4];  // entries of pixels 4m, 4m + 1, 4m + 2, 4m + 3 in byte m
};

TPX_AVX2 inline __m256i EvenPixels(__m256i u, __m256i l) {
  const __m256i m33 = _mm256_set1_epi8(0x33);
  return _mm256_or_si256(_mm256_and_si256(u, m33), _mm256_slli_epi16(_mm256_and_si256(l, m33), 2));
}
TPX_AVX2 inline __m256i OddPixels(__m256i u, __m256i l) {
  return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(u, 2), _mm256_set1_epi8(0x33)),
                         _mm256_and_si256(l, _mm256_set1_epi8(char(0xCC))));
}

TPX_AVX2 inline Quarters ReduceQuarters(__m256i u, __m256i l, __m256i eu, __m256i el) {
  const __m256i startTable = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kNibbles.start)));
  const __m256i countTable = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kNibbles.count)));
  const __m256i low = _mm256_set1_epi8(0x0F);
  const __m256i samples[2][2] = {{EvenPixels(u, l), OddPixels(u, l)}, {EvenPixels(eu, el), OddPixels(eu, el)}};  // [body, edge][even, odd]
  Quarters q;
  __m256i bodyNibble[4], edgeNibble[4];
  for (int k = 0; k < 2; ++k) {
    bodyNibble[k] = _mm256_and_si256(samples[0][k], low);
    bodyNibble[k + 2] = _mm256_and_si256(_mm256_srli_epi16(samples[0][k], 4), low);
    edgeNibble[k] = _mm256_and_si256(samples[1][k], low);
    edgeNibble[k + 2] = _mm256_and_si256(_mm256_srli_epi16(samples[1][k], 4), low);
  }
  for (int k = 0; k < 4; ++k)
    q.p[k] = _mm256_add_epi8(_mm256_shuffle_epi8(startTable, bodyNibble[k]), _mm256_shuffle_epi8(countTable, edgeNibble[k]));
  // Some sample both body and edge: blocks of more than four samples are cleared.
  if (!_mm256_testz_si256(_mm256_or_si256(_mm256_and_si256(u, eu), _mm256_and_si256(l, el)), _mm256_set1_epi8(-1))) {
    const __m256i four = _mm256_set1_epi8(4);
    for (int k = 0; k < 4; ++k) {
      const __m256i n = _mm256_add_epi8(_mm256_shuffle_epi8(countTable, bodyNibble[k]), _mm256_shuffle_epi8(countTable, edgeNibble[k]));
      q.p[k] = _mm256_andnot_si256(_mm256_cmpgt_epi8(n, four), q.p[k]);
    }
  }
  return q;
}

// One output row's vectors (32 pixels each) stored whole, or through a buffer for the last
// row (what passes a row's end lands at the start of the next row, which is written after it).
TPX_AVX2 inline void StoreEntries(uint8_t* o, const __m256i* v, int vectors, int width, bool lastRow) {
  if (!lastRow || width % 32 == 0) {
    for (int k = 0; k < vectors; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32 * k), v[k]);
    return;
  }
  alignas(32) uint8_t last[64];
  for (int k = 0; k < vectors; ++k) _mm256_store_si256(reinterpret_cast<__m256i*>(last + 32 * k), v[k]);
  std::memcpy(o, last, size_t(width));
}

// Two output rows at a time, one in each half of the vectors: the four work rows of each
// (body and edge) gathered by halves, reduced in quarters, the quarters interleaved back into
// pixel order.
TPX_AVX2 void ReduceAvx2(const GlyphMask& body, const GlyphMask& edge, int width, int height, uint8_t* out) {
  const int vectors = width > 32 ? 2 : 1;
  for (int i = 0; i < height; i += 2) {
    const bool two = i + 1 < height;
    const __m256i b0 = TwoRows(body.rows[2 * i]), b1 = two ? TwoRows(body.rows[2 * i + 2]) : _mm256_setzero_si256();
    const __m256i e0 = TwoRows(edge.rows[2 * i]), e1 = two ? TwoRows(edge.rows[2 * i + 2]) : _mm256_setzero_si256();
    const Quarters q = ReduceQuarters(_mm256_permute2x128_si256(b0, b1, 0x20), _mm256_permute2x128_si256(b0, b1, 0x31),
                                      _mm256_permute2x128_si256(e0, e1, 0x20), _mm256_permute2x128_si256(e0, e1, 0x31));
    // Pixels 0 … 15 and 16 … 31 of both rows, then 32 … 63.
    const __m256i a = _mm256_unpacklo_epi8(q.p[0], q.p[1]), b = _mm256_unpacklo_epi8(q.p[2], q.p[3]);
    const __m256i lo = _mm256_unpacklo_epi16(a, b), hi = _mm256_unpackhi_epi16(a, b);
    __m256i row0[2] = {}, row1[2] = {};
    row0[0] = _mm256_permute2x128_si256(lo, hi, 0x20);
    row1[0] = _mm256_permute2x128_si256(lo, hi, 0x31);
    if (vectors == 2) {
      const __m256i c = _mm256_unpackhi_epi8(q.p[0], q.p[1]), d = _mm256_unpackhi_epi8(q.p[2], q.p[3]);
      const __m256i lo2 = _mm256_unpacklo_epi16(c, d), hi2 = _mm256_unpackhi_epi16(c, d);
      row0[1] = _mm256_permute2x128_si256(lo2, hi2, 0x20);
      row1[1] = _mm256_permute2x128_si256(lo2, hi2, 0x31);
    }
    StoreEntries(out + i * width, row0, vectors, width, i + 1 == height);
    if (two) StoreEntries(out + (i + 1) * width, row1, vectors, width, i + 2 == height);
  }
}

// The ramp as four byte tables (PaintSsse3's), in both halves of a vector.
struct ColourTables {
  __m256i t[4];
};

TPX_AVX2 inline ColourTables MakeColourTables(const uint32_t (&ramp)[kRampSize]) {
  const ByteTables b = MakeByteTables(ramp);
  return {{_mm256_broadcastsi128_si256(b.t[0]), _mm256_broadcastsi128_si256(b.t[1]), _mm256_broadcastsi128_si256(b.t[2]),
           _mm256_broadcastsi128_si256(b.t[3])}};
}

// 32 pixels. The entries' groups of four are reordered first (0 2 4 6 in the low half, 1 3 5 7
// in the high one) so that the in-half interleaving gives the pixels in order.
TPX_AVX2 inline void Paint32(const ColourTables& c, const uint8_t* in, uint32_t* out) {
  const __m256i groups = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  const __m256i index = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), groups);
  const __m256i c0 = _mm256_shuffle_epi8(c.t[0], index), c1 = _mm256_shuffle_epi8(c.t[1], index);
  const __m256i c2 = _mm256_shuffle_epi8(c.t[2], index), c3 = _mm256_shuffle_epi8(c.t[3], index);
  const __m256i a = _mm256_unpacklo_epi8(c0, c1), b = _mm256_unpackhi_epi8(c0, c1);
  const __m256i lo = _mm256_unpacklo_epi8(c2, c3), hi = _mm256_unpackhi_epi8(c2, c3);
  __m256i* o = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(o, _mm256_unpacklo_epi16(a, lo));
  _mm256_storeu_si256(o + 1, _mm256_unpackhi_epi16(a, lo));
  _mm256_storeu_si256(o + 2, _mm256_unpacklo_epi16(b, hi));
  _mm256_storeu_si256(o + 3, _mm256_unpackhi_epi16(b, hi));
}

// 16 pixels with the low halves of the tables.
TPX_AVX2 inline void Paint16(const ColourTables& c, const uint8_t* in, uint32_t* out) {
  const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i c0 = _mm_shuffle_epi8(_mm256_castsi256_si128(c.t[0]), index);
  const __m128i c1 = _mm_shuffle_epi8(_mm256_castsi256_si128(c.t[1]), index);
  const __m128i c2 = _mm_shuffle_epi8(_mm256_castsi256_si128(c.t[2]), index);
  const __m128i c3 = _mm_shuffle_epi8(_mm256_castsi256_si128(c.t[3]), index);
  const __m128i a = _mm_unpacklo_epi8(c0, c1), b = _mm_unpackhi_epi8(c0, c1);
  const __m128i lo = _mm_unpacklo_epi8(c2, c3), hi = _mm_unpackhi_epi8(c2, c3);
  __m128i* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o, _mm_unpacklo_epi16(a, lo));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(a, lo));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(b, hi));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(b, hi));
}

// Rows of 16 or more pixels: 32 at a time, the rest (under 32) as one vector of 32 or 16
// from the row's end (two of 16 in a row under 32), overlapping pixels already painted (the
// same entries give the same colours).
TPX_AVX2 void PaintAvx2(const uint8_t* entries, int width, int height, const uint32_t (&ramp)[kRampSize], HGraph& cell) {
  const ColourTables c = MakeColourTables(ramp);
  for (int i = 0; i < height; ++i) {
    uint32_t* row = cell.Row(i);
    const uint8_t* in = entries + i * width;
    int j = 0;
    for (; j + 32 <= width; j += 32) Paint32(c, in + j, row + j);
    if (j == width) continue;
    if (width - j > 16 && width >= 32) {
      Paint32(c, in + width - 32, row + width - 32);
      continue;
    }
    if (width - j > 16) Paint16(c, in + j, row + j);
    Paint16(c, in + width - 16, row + width - 16);
  }
}

// Also run for the level's initial value, before main: the processor's features are read first,
// as a query from a static initialiser needs.
int LevelAvailable() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? 2 : __builtin_cpu_supports("ssse3") ? 1 : 0;
}
#else
int LevelAvailable() { return 0; }
#endif

int vectorLevel = LevelAvailable();

}  // namespace

int GlyphVectorLevel() { return vectorLevel; }
void SetGlyphVectorLevel(int level) {
  const int most = LevelAvailable();
  vectorLevel = level < 0 ? 0 : level > most ? most : level;
}

void GrowOutline(const GlyphMask& body, GlyphMask& edge, int lastColumn, int lastRow, int edgeWidth) {
  std::memset(edge.rows, 0, sizeof edge.rows);
  uint64_t columns[2];
  int lo = 0, hi = 0;
  if (!GrowBounds(body, lastColumn, lastRow, edgeWidth, columns, lo, hi)) return;
#if TPX_GLYPH_VECTORS
  if (vectorLevel >= 2) return GrowAvx2(body, edge, columns, lo, hi, edgeWidth);
#endif
  GrowPlain(body, edge, columns, lo, hi, edgeWidth);
}

// The vector loops take rows of at least 16 pixels (every message glyph); narrower ones, and
// machines without them, take the plain loops. All give the same entries and colours.
void ReduceGlyph(const GlyphMask& body, const GlyphMask& edge, int width, int height, uint8_t* out) {
#if TPX_GLYPH_VECTORS
  if (vectorLevel > 0 && width >= 16) return vectorLevel >= 2 ? ReduceAvx2(body, edge, width, height, out)
                                             : ReduceSsse3(body, edge, width, height, out);
#endif
  ReducePlain(body, edge, width, height, out);
}

void PaintCell(const uint8_t* entries, int width, int height, const uint32_t (&ramp)[kRampSize], HGraph& cell) {
  if (!cell.pixels) return;
#if TPX_GLYPH_VECTORS
  if (vectorLevel > 0 && width >= 16) return vectorLevel >= 2 ? PaintAvx2(entries, width, height, ramp, cell)
                                             : PaintSsse3(entries, width, height, ramp, cell);
#endif
  PaintPlain(entries, width, height, ramp, cell);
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
