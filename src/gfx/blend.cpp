// The pixel loops: scalar rules, SSE2 loops and AVX2 loops of the same arithmetic. In 16-bit
// lanes every product is below 65536 and every sum below 32768, so mullo/srli/add/packus give
// the exact bytes of the rules, packus supplying min(255, …).
#include "gfx/blend.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Compiles in the vector loops and the run-time choice between them. Without it DetectWidth gives
// 1 and TPX_DISPATCH names only the scalar loops.
#define TPX_BLEND_X86 1
#endif

namespace {

// Byte 3 is alpha. The result is unsigned, so k, a and 255 minus either must not be negative in
// the products below.
inline uint32_t Byte(uint32_t v, int i) { return (v >> (i * 8)) & 0xFF; }
inline uint32_t Sat(uint32_t v) { return v > 255 ? 255 : v; }

}  // namespace

// Each product is shifted on its own before the sum, so both roundings go down. With k = 128, s =
// 200 and d = 100 the terms are 25600 >> 8 = 100 and 12700 >> 8 = 49, giving 149. Adding first and
// shifting once could differ by one, and the vector loops would no longer match.
uint32_t BlendOpaqueReference(uint32_t d, uint32_t s, int k) {
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i)
    r |= Sat((Byte(s, i) * k >> 8) + (Byte(d, i) * (255 - k) >> 8)) << (i * 8);
  return r;
}

// The source colour is added unscaled because it already carries its alpha. With sa = 128, s = 60
// and d = 200, inv is 127 and the result is 60 + (25400 >> 8) = 159. A colour byte larger than its
// alpha can push the sum past 255, which is where Sat matters.
uint32_t BlendAlphaReference(uint32_t d, uint32_t s) {
  const uint32_t inv = 255 - (s >> 24);
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) r |= Sat(Byte(s, i) + (Byte(d, i) * inv >> 8)) << (i * 8);
  return r;
}

uint32_t BlendAlphaConstReference(uint32_t d, uint32_t s, int k) {
  // Alpha is scaled and rounded down before it is inverted. With sa = 255 and k = 128 it becomes
  // 127, so inv is 128, not 127; the vector loops reach the same value by taking alpha from the
  // scaled lanes.
  const uint32_t inv = 255 - ((s >> 24) * k >> 8);
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) r |= Sat((Byte(s, i) * k >> 8) + (Byte(d, i) * inv >> 8)) << (i * 8);
  return r;
}

uint32_t BlendFillReference(uint32_t d, uint32_t c, int a) {
  // The alpha byte of c is replaced by a, so the alpha channel gains a × a >> 8 whatever c held
  // there. For a colour byte of 200 over 100 at a = 64 the result is (19100 >> 8) + (12800 >> 8) =
  // 74 + 50 = 124.
  const uint32_t cc = (c & 0x00FFFFFFu) | (uint32_t(a) << 24);
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) r |= Sat((Byte(d, i) * (255 - a) >> 8) + (Byte(cc, i) * a >> 8)) << (i * 8);
  return r;
}

namespace {

void CopyScalar(uint32_t* d, const uint32_t* s, int n) {
  // The guard keeps a negative n from turning into a huge size_t. memmove also allows the two rows
  // to overlap.
  if (n > 0) std::memmove(d, s, size_t(n) * 4);
}
void OpaqueScalar(uint32_t* d, const uint32_t* s, int n, int k) {
  for (int i = 0; i < n; ++i) d[i] = BlendOpaqueReference(d[i], s[i], k);
}
void AlphaScalar(uint32_t* d, const uint32_t* s, int n) {
  for (int i = 0; i < n; ++i) d[i] = BlendAlphaReference(d[i], s[i]);
}
void AlphaConstScalar(uint32_t* d, const uint32_t* s, int n, int k) {
  for (int i = 0; i < n; ++i) d[i] = BlendAlphaConstReference(d[i], s[i], k);
}
void FillScalar(uint32_t* d, int n, uint32_t c) {
  for (int i = 0; i < n; ++i) d[i] = c;
}
void BlendFillScalar(uint32_t* d, int n, uint32_t c, int a) {
  // The added term is the same for every pixel.
  const uint32_t cc = (c & 0x00FFFFFFu) | (uint32_t(a) << 24);
  uint32_t add[4];
  for (int i = 0; i < 4; ++i) add[i] = Byte(cc, i) * a >> 8;
  for (int p = 0; p < n; ++p) {
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i) r |= Sat((Byte(d[p], i) * (255 - a) >> 8) + add[i]) << (i * 8);
    d[p] = r;
  }
}

#ifdef TPX_BLEND_X86

// ---- SSE2: 4 pixels a step ----

inline __m128i Load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// The unaligned forms are needed because a row can start at any pixel, not only on a 16-byte
// boundary.
inline void Store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Alpha lane of each pixel copied into its four lanes (16-bit lanes, two pixels).
inline __m128i Alpha16(__m128i v) {
  // After unpacking with zero, a pixel fills four lanes as blue, green, red, alpha, so lane 3 is
  // the alpha. The low shuffle serves the first pixel and the high shuffle the second.
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// The shift has to be the logical one: 255 × 200 = 51000 has its top bit set, and an arithmetic
// shift would make it negative instead of 199.
inline __m128i Mul8(__m128i a, __m128i b) { return _mm_srli_epi16(_mm_mullo_epi16(a, b), 8); }

void OpaqueSse2(uint32_t* d, const uint32_t* s, int n, int k) {
  const __m128i z = _mm_setzero_si128(), vk = _mm_set1_epi16(int16_t(k)), vi = _mm_set1_epi16(int16_t(255 - k));
  int i = 0;
  // Only whole groups of four are taken here; the scalar loop below finishes the remaining 0 to 3
  // pixels, since a wider store would write past the row.
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = Load4(s + i), dv = Load4(d + i);
    const __m128i lo = _mm_add_epi16(Mul8(_mm_unpacklo_epi8(sv, z), vk), Mul8(_mm_unpacklo_epi8(dv, z), vi));
    const __m128i hi = _mm_add_epi16(Mul8(_mm_unpackhi_epi8(sv, z), vk), Mul8(_mm_unpackhi_epi8(dv, z), vi));
    // packus puts the two pixels of lo before the two of hi, which undoes the unpacklo/unpackhi
    // split and restores pixel order.
    Store4(d + i, _mm_packus_epi16(lo, hi));
  }
  OpaqueScalar(d + i, s + i, n - i, k);
}

inline __m128i OverSse2(__m128i sv, __m128i dv) {
  const __m128i z = _mm_setzero_si128(), c255 = _mm_set1_epi16(255);
  const __m128i slo = _mm_unpacklo_epi8(sv, z), shi = _mm_unpackhi_epi8(sv, z);
  const __m128i lo = _mm_add_epi16(slo, Mul8(_mm_unpacklo_epi8(dv, z), _mm_sub_epi16(c255, Alpha16(slo))));
  const __m128i hi = _mm_add_epi16(shi, Mul8(_mm_unpackhi_epi8(dv, z), _mm_sub_epi16(c255, Alpha16(shi))));
  return _mm_packus_epi16(lo, hi);
}

// Runs of opaque source pixels are copies and runs of zero pixels darken by one step, exactly
// as the rule gives for them; only mixed groups go through the multiplies.
void AlphaSse2(uint32_t* d, const uint32_t* s, int n) {
  const __m128i amask = _mm_set1_epi32(int32_t(0xFF000000u)), one = _mm_set1_epi8(1), z = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = Load4(s + i);
    // The mask has one bit per byte, so 0xFFFF means that all four alphas are 255. Then 255 - sa
    // is 0, the destination term vanishes and the source can be stored as it is.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, amask), amask)) == 0xFFFF) {
      Store4(d + i, sv);
    } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(sv, z)) == 0xFFFF) {
      // 255 × d >> 8 is d - 1 for d from 1 to 255 and 0 for d = 0; the saturating subtraction
      // keeps that 0 from wrapping to 255. The test above compares whole pixels, because a pixel
      // with alpha 0 but some colour still adds that colour.
      Store4(d + i, _mm_subs_epu8(Load4(d + i), one));
    } else {
      Store4(d + i, OverSse2(sv, Load4(d + i)));
    }
  }
  AlphaScalar(d + i, s + i, n - i);
}

// Unlike AlphaSse2 this has no copy path for opaque pixels: with k below 255 the scaled alpha
// stays below 255, so the destination still contributes. Zero pixels stay zero after scaling and
// keep their shortcut.
void AlphaConstSse2(uint32_t* d, const uint32_t* s, int n, int k) {
  const __m128i z = _mm_setzero_si128(), vk = _mm_set1_epi16(int16_t(k)), one = _mm_set1_epi8(1);
  const __m128i c255 = _mm_set1_epi16(255);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = Load4(s + i), dv = Load4(d + i);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sv, z)) == 0xFFFF) {
      Store4(d + i, _mm_subs_epu8(dv, one));
      continue;
    }
    const __m128i slo = Mul8(_mm_unpacklo_epi8(sv, z), vk), shi = Mul8(_mm_unpackhi_epi8(sv, z), vk);
    // Alpha16 reads slo after the multiply by k, so the inverse comes from the scaled alpha as in
    // the reference. Taking it from sv would darken the destination too much.
    const __m128i lo = _mm_add_epi16(slo, Mul8(_mm_unpacklo_epi8(dv, z), _mm_sub_epi16(c255, Alpha16(slo))));
    const __m128i hi = _mm_add_epi16(shi, Mul8(_mm_unpackhi_epi8(dv, z), _mm_sub_epi16(c255, Alpha16(shi))));
    Store4(d + i, _mm_packus_epi16(lo, hi));
  }
  AlphaConstScalar(d + i, s + i, n - i, k);
}

void FillSse2(uint32_t* d, int n, uint32_t c) {
  const __m128i v = _mm_set1_epi32(int32_t(c));
  int i = 0;
  for (; i + 4 <= n; i += 4) Store4(d + i, v);
  FillScalar(d + i, n - i, c);
}

void BlendFillSse2(uint32_t* d, int n, uint32_t c, int a) {
  const uint32_t cc = (c & 0x00FFFFFFu) | (uint32_t(a) << 24);
  const __m128i z = _mm_setzero_si128(), inv = _mm_set1_epi16(int16_t(255 - a));
  // Every pixel of the vector is the same colour, so the two unpacked from the low half serve for
  // both lo and hi below.
  const __m128i add = Mul8(_mm_unpacklo_epi8(_mm_set1_epi32(int32_t(cc)), z), _mm_set1_epi16(int16_t(a)));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i dv = Load4(d + i);
    const __m128i lo = _mm_add_epi16(Mul8(_mm_unpacklo_epi8(dv, z), inv), add);
    const __m128i hi = _mm_add_epi16(Mul8(_mm_unpackhi_epi8(dv, z), inv), add);
    Store4(d + i, _mm_packus_epi16(lo, hi));
  }
  BlendFillScalar(d + i, n - i, c, a);
}

// ---- AVX2: 8 pixels a step (unpack and pack work within 128-bit halves alike) ----

TPX_AVX2 inline __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
TPX_AVX2 inline void Store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
TPX_AVX2 inline __m256i Alpha16x(__m256i v) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
TPX_AVX2 inline __m256i Mul8x(__m256i a, __m256i b) { return _mm256_srli_epi16(_mm256_mullo_epi16(a, b), 8); }

TPX_AVX2 void OpaqueAvx2(uint32_t* d, const uint32_t* s, int n, int k) {
  const __m256i z = _mm256_setzero_si256(), vk = _mm256_set1_epi16(int16_t(k)), vi = _mm256_set1_epi16(int16_t(255 - k));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = Load8(s + i), dv = Load8(d + i);
    // Unpacking stays inside each 128-bit half: lo holds pixels 0, 1, 4, 5 and hi holds 2, 3, 6,
    // 7. The pack below works by halves too, so the pixels come out in order without a permute.
    const __m256i lo = _mm256_add_epi16(Mul8x(_mm256_unpacklo_epi8(sv, z), vk), Mul8x(_mm256_unpacklo_epi8(dv, z), vi));
    const __m256i hi = _mm256_add_epi16(Mul8x(_mm256_unpackhi_epi8(sv, z), vk), Mul8x(_mm256_unpackhi_epi8(dv, z), vi));
    Store8(d + i, _mm256_packus_epi16(lo, hi));
  }
  // Up to 7 pixels remain. A row of 15 is done as 8 here, 4 in the SSE2 loop and 3 in the scalar
  // one.
  TPX_SSE2_TAIL(OpaqueSse2(d + i, s + i, n - i, k));
}

TPX_AVX2 void AlphaAvx2(uint32_t* d, const uint32_t* s, int n) {
  const __m256i amask = _mm256_set1_epi32(int32_t(0xFF000000u)), one = _mm256_set1_epi8(1);
  const __m256i z = _mm256_setzero_si256(), c255 = _mm256_set1_epi16(255);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = Load8(s + i);
    // All 32 mask bits set read as -1 in the signed int that movemask returns.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(sv, amask), amask)) == -1) {
      Store8(d + i, sv);
    } else if (_mm256_testz_si256(sv, sv)) {
      // testz of sv with itself holds only when all eight pixels are zero; one nonzero byte sends
      // the group through the multiplies.
      Store8(d + i, _mm256_subs_epu8(Load8(d + i), one));
    } else {
      const __m256i dv = Load8(d + i);
      const __m256i slo = _mm256_unpacklo_epi8(sv, z), shi = _mm256_unpackhi_epi8(sv, z);
      const __m256i lo = _mm256_add_epi16(slo, Mul8x(_mm256_unpacklo_epi8(dv, z), _mm256_sub_epi16(c255, Alpha16x(slo))));
      const __m256i hi = _mm256_add_epi16(shi, Mul8x(_mm256_unpackhi_epi8(dv, z), _mm256_sub_epi16(c255, Alpha16x(shi))));
      Store8(d + i, _mm256_packus_epi16(lo, hi));
    }
  }
  TPX_SSE2_TAIL(AlphaSse2(d + i, s + i, n - i));
}

TPX_AVX2 void AlphaConstAvx2(uint32_t* d, const uint32_t* s, int n, int k) {
  const __m256i z = _mm256_setzero_si256(), vk = _mm256_set1_epi16(int16_t(k)), one = _mm256_set1_epi8(1);
  const __m256i c255 = _mm256_set1_epi16(255);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = Load8(s + i), dv = Load8(d + i);
    if (_mm256_testz_si256(sv, sv)) {
      Store8(d + i, _mm256_subs_epu8(dv, one));
      continue;
    }
    const __m256i slo = Mul8x(_mm256_unpacklo_epi8(sv, z), vk), shi = Mul8x(_mm256_unpackhi_epi8(sv, z), vk);
    const __m256i lo = _mm256_add_epi16(slo, Mul8x(_mm256_unpacklo_epi8(dv, z), _mm256_sub_epi16(c255, Alpha16x(slo))));
    const __m256i hi = _mm256_add_epi16(shi, Mul8x(_mm256_unpackhi_epi8(dv, z), _mm256_sub_epi16(c255, Alpha16x(shi))));
    Store8(d + i, _mm256_packus_epi16(lo, hi));
  }
  TPX_SSE2_TAIL(AlphaConstSse2(d + i, s + i, n - i, k));
}

TPX_AVX2 void FillAvx2(uint32_t* d, int n, uint32_t c) {
  const __m256i v = _mm256_set1_epi32(int32_t(c));
  int i = 0;
  for (; i + 8 <= n; i += 8) Store8(d + i, v);
  TPX_SSE2_TAIL(FillSse2(d + i, n - i, c));
}

TPX_AVX2 void BlendFillAvx2(uint32_t* d, int n, uint32_t c, int a) {
  const uint32_t cc = (c & 0x00FFFFFFu) | (uint32_t(a) << 24);
  const __m256i z = _mm256_setzero_si256(), inv = _mm256_set1_epi16(int16_t(255 - a));
  // The colour is repeated in both 128-bit halves, so unpacklo alone gives the right term for each
  // half of lo and hi.
  const __m256i add = Mul8x(_mm256_unpacklo_epi8(_mm256_set1_epi32(int32_t(cc)), z), _mm256_set1_epi16(int16_t(a)));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i dv = Load8(d + i);
    const __m256i lo = _mm256_add_epi16(Mul8x(_mm256_unpacklo_epi8(dv, z), inv), add);
    const __m256i hi = _mm256_add_epi16(Mul8x(_mm256_unpackhi_epi8(dv, z), inv), add);
    Store8(d + i, _mm256_packus_epi16(lo, hi));
  }
  // The original c and a are handed on; the narrower loops derive their own added term from them.
  TPX_SSE2_TAIL(BlendFillSse2(d + i, n - i, c, a));
}

int DetectWidth() { return __builtin_cpu_supports("avx2") ? 8 : 4; }

#else

int DetectWidth() { return 1; }

#endif

// Detection runs once, on first use. The reference lets SetBlendVectorWidth overwrite the same
// value that TPX_DISPATCH reads for each row.
int& Width() {
  static int width = DetectWidth();
  return width;
}

}  // namespace

int BlendVectorWidth() { return Width(); }

void SetBlendVectorWidth(int width) {
  const int best = DetectWidth();
  // Capped at what the processor supports, so AVX2 code cannot be forced where it would fault.
  // Other values round down: 6 gives 4, and 3, 0 or a negative width gives 1.
  Width() = width > best ? best : (width >= 8 ? 8 : width >= 4 ? 4 : 1);
}

void CopyRow(uint32_t* d, const uint32_t* s, int n) { CopyScalar(d, s, n); }

#ifdef TPX_BLEND_X86
#define TPX_DISPATCH(avx2, sse2, scalar, ...) \
  (Width() == 8 ? avx2(__VA_ARGS__) : Width() == 4 ? sse2(__VA_ARGS__) : scalar(__VA_ARGS__))
#else
// The vector names are dropped by the preprocessor, so they need not exist in this build.
#define TPX_DISPATCH(avx2, sse2, scalar, ...) scalar(__VA_ARGS__)
#endif

void BlendOpaqueRow(uint32_t* d, const uint32_t* s, int n, int k) { TPX_DISPATCH(OpaqueAvx2, OpaqueSse2, OpaqueScalar, d, s, n, k); }
void BlendAlphaRow(uint32_t* d, const uint32_t* s, int n) { TPX_DISPATCH(AlphaAvx2, AlphaSse2, AlphaScalar, d, s, n); }
void BlendAlphaConstRow(uint32_t* d, const uint32_t* s, int n, int k) {
  TPX_DISPATCH(AlphaConstAvx2, AlphaConstSse2, AlphaConstScalar, d, s, n, k);
}
// c is stored unchanged, top byte included, so the caller must already have put the wanted alpha
// there.
void FillRow(uint32_t* d, int n, uint32_t c) { TPX_DISPATCH(FillAvx2, FillSse2, FillScalar, d, n, c); }
// At a = 0 this is not a no-op: the added term is 0, but each nonzero destination byte still drops
// by one.
void BlendFillRow(uint32_t* d, int n, uint32_t c, int a) { TPX_DISPATCH(BlendFillAvx2, BlendFillSse2, BlendFillScalar, d, n, c, a); }
