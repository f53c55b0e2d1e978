// The transition and cross-fade loops: scalar rules, SSE2 and AVX2 loops of the same
// arithmetic. A pixel's four bytes are split without unpacking into its even bytes (blue,
// red) and odd bytes (green, alpha), each moved to the high half of a 16-bit lane; there
// mulhi_epu16 by a weight w ≤ 255 gives (byte × w) >> 8 exactly. The two weighted terms of a
// mix sum to at most 254, so the rules' min(255, …) never acts and the halves are simply
// put back together.
#include "gfx/mix_rows.h"

#include "gfx/blend.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TPX_MIX_X86 1
#endif

namespace {

inline uint32_t Byte(uint32_t v, int i) { return (v >> (i * 8)) & 0xFF; }
inline uint32_t Sat(uint32_t v) { return v > 255 ? 255 : v; }

}  // namespace

uint32_t MixReference(uint32_t f, uint32_t c, int k) {
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) r |= Sat((Byte(f, i) * k >> 8) + (Byte(c, i) * (255 - k) >> 8)) << (i * 8);
  return r;
}

uint32_t HardDissolveReference(uint32_t back, uint32_t work, int t) {
  return int(work >> 24) + t < 256 ? work : back;
}

uint32_t SoftDissolveReference(uint32_t back, uint32_t work, int s) {
  const int v = int(work >> 24) + s;
  if (v < 256) return work;
  if (v >= 512) return back;
  const uint32_t k = uint32_t(v - 256);
  uint32_t r = 0;
  for (int i = 0; i < 3; ++i) r |= ((Byte(back, i) * k >> 8) + (Byte(work, i) * (255 - k) >> 8)) << (i * 8);
  return r;
}

namespace {

void MixScalar(uint32_t* out, const uint32_t* f, const uint32_t* c, int n, int k) {
  for (int i = 0; i < n; ++i) out[i] = MixReference(f[i], c[i], k);
}
void HardScalar(uint32_t* back, const uint32_t* work, int n, int t) {
  for (int i = 0; i < n; ++i) back[i] = int(work[i] >> 24) + t < 256 ? work[i] : back[i];
}
void SoftScalar(uint32_t* back, const uint32_t* work, int n, int s) {
  for (int i = 0; i < n; ++i) back[i] = SoftDissolveReference(back[i], work[i], s);
}

#ifdef TPX_MIX_X86

// ---- SSE2: 4 pixels a step ----

inline __m128i Load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// (a × wa >> 8) + (b × wb >> 8) for every byte of four pixels; `odd` masks the odd bytes
// (0xFF00FF00, or 0x0000FF00 to give alpha 0). wa, wb: weights in both 16-bit halves of each
// pixel's lane.
inline __m128i Mix4(__m128i a, __m128i b, __m128i wa, __m128i wb, __m128i odd) {
  const __m128i even = _mm_add_epi16(_mm_mulhi_epu16(_mm_slli_epi16(a, 8), wa), _mm_mulhi_epu16(_mm_slli_epi16(b, 8), wb));
  const __m128i high = _mm_add_epi16(_mm_mulhi_epu16(_mm_and_si128(a, odd), wa), _mm_mulhi_epu16(_mm_and_si128(b, odd), wb));
  return _mm_or_si128(even, _mm_slli_epi16(high, 8));
}

void MixSse2(uint32_t* out, const uint32_t* f, const uint32_t* c, int n, int k) {
  const __m128i vk = _mm_set1_epi16(int16_t(k)), vi = _mm_set1_epi16(int16_t(255 - k));
  const __m128i odd = _mm_set1_epi32(int32_t(0xFF00FF00u));
  int i = 0;
  for (; i + 4 <= n; i += 4) Store4(out + i, Mix4(Load4(f + i), Load4(c + i), vk, vi, odd));
  MixScalar(out + i, f + i, c + i, n - i, k);
}

// Without branches: four pixels are too few for a test of the group to pay off on a mask
// with fine detail.
void HardSse2(uint32_t* back, const uint32_t* work, int n, int t) {
  const __m128i limit = _mm_set1_epi32(256 - t);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i w = Load4(work + i);
    const __m128i take = _mm_cmplt_epi32(_mm_srli_epi32(w, 24), limit);
    Store4(back + i, Select(take, w, Load4(back + i)));
  }
  HardScalar(back + i, work + i, n - i, t);
}

void SoftSse2(uint32_t* back, const uint32_t* work, int n, int s) {
  const __m128i vs = _mm_set1_epi32(s), c256 = _mm_set1_epi32(256), c511 = _mm_set1_epi32(511);
  const __m128i low = _mm_set1_epi32(0xFF), c255 = _mm_set1_epi16(255), green = _mm_set1_epi32(0x0000FF00);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i w = Load4(work + i);
    const __m128i v = _mm_add_epi32(_mm_srli_epi32(w, 24), vs);
    const __m128i old = _mm_cmplt_epi32(v, c256), keep = _mm_cmpgt_epi32(v, c511);
    const int oldBits = _mm_movemask_epi8(old), keepBits = _mm_movemask_epi8(keep);
    if (keepBits == 0xFFFF) continue;
    if (oldBits == 0xFFFF) {
      Store4(back + i, w);
      continue;
    }
    const __m128i b = Load4(back + i);
    // k in both 16-bit halves of its pixel's lane.
    const __m128i k = _mm_and_si128(_mm_sub_epi32(v, c256), low);
    const __m128i kk = _mm_or_si128(k, _mm_slli_epi32(k, 16));
    const __m128i mix = Mix4(b, w, kk, _mm_sub_epi16(c255, kk), green);
    Store4(back + i, Select(old, w, Select(keep, b, mix)));
  }
  SoftScalar(back + i, work + i, n - i, s);
}

// ---- AVX2: 8 pixels a step (unpack and pack work within 128-bit halves alike) ----

#define TPX_AVX2 __attribute__((target("avx2")))

TPX_AVX2 inline __m256i Load8(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
TPX_AVX2 inline void Store8(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

TPX_AVX2 inline __m256i Mix8(__m256i a, __m256i b, __m256i wa, __m256i wb, __m256i odd) {
  const __m256i even =
      _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(a, 8), wa), _mm256_mulhi_epu16(_mm256_slli_epi16(b, 8), wb));
  const __m256i high =
      _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_and_si256(a, odd), wa), _mm256_mulhi_epu16(_mm256_and_si256(b, odd), wb));
  return _mm256_or_si256(even, _mm256_slli_epi16(high, 8));
}

TPX_AVX2 void MixAvx2(uint32_t* out, const uint32_t* f, const uint32_t* c, int n, int k) {
  const __m256i vk = _mm256_set1_epi16(int16_t(k)), vi = _mm256_set1_epi16(int16_t(255 - k));
  const __m256i odd = _mm256_set1_epi32(int32_t(0xFF00FF00u));
  int i = 0;
  for (; i + 8 <= n; i += 8) Store8(out + i, Mix8(Load8(f + i), Load8(c + i), vk, vi, odd));
  MixSse2(out + i, f + i, c + i, n - i, k);
}

// Without branches as well: a select of eight pixels costs less than a mispredicted test.
TPX_AVX2 void HardAvx2(uint32_t* back, const uint32_t* work, int n, int t) {
  const __m256i limit = _mm256_set1_epi32(256 - t);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i w = Load8(work + i);
    const __m256i take = _mm256_cmpgt_epi32(limit, _mm256_srli_epi32(w, 24));
    Store8(back + i, _mm256_blendv_epi8(Load8(back + i), w, take));
  }
  HardSse2(back + i, work + i, n - i, t);
}

TPX_AVX2 void SoftAvx2(uint32_t* back, const uint32_t* work, int n, int s) {
  const __m256i vs = _mm256_set1_epi32(s), c256 = _mm256_set1_epi32(256), c511 = _mm256_set1_epi32(511);
  const __m256i c255 = _mm256_set1_epi16(255), green = _mm256_set1_epi32(0x0000FF00);
  const __m256i spread = _mm256_set_epi8(-128, 12, -128, 12, -128, 8, -128, 8, -128, 4, -128, 4, -128, 0, -128, 0,
                                         -128, 12, -128, 12, -128, 8, -128, 8, -128, 4, -128, 4, -128, 0, -128, 0);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i w = Load8(work + i);
    const __m256i v = _mm256_add_epi32(_mm256_srli_epi32(w, 24), vs);
    const __m256i old = _mm256_cmpgt_epi32(c256, v), keep = _mm256_cmpgt_epi32(v, c511);
    const int oldBits = _mm256_movemask_epi8(old), keepBits = _mm256_movemask_epi8(keep);
    if (keepBits == -1) continue;
    if (oldBits == -1) {
      Store8(back + i, w);
      continue;
    }
    const __m256i b = Load8(back + i);
    // In the band (256 ≤ v < 512) k = v − 256 is v's low byte: copied into both 16-bit
    // halves of the lane by one byte shuffle.
    const __m256i kk = _mm256_shuffle_epi8(v, spread);
    const __m256i mix = Mix8(b, w, kk, _mm256_sub_epi16(c255, kk), green);
    Store8(back + i, _mm256_blendv_epi8(_mm256_blendv_epi8(mix, b, keep), w, old));
  }
  SoftSse2(back + i, work + i, n - i, s);
}

#endif

}  // namespace

#ifdef TPX_MIX_X86
#define TPX_MIX_DISPATCH(avx2, sse2, scalar, ...)                                            \
  (BlendVectorWidth() == 8 ? avx2(__VA_ARGS__) : BlendVectorWidth() == 4 ? sse2(__VA_ARGS__) \
                                                                         : scalar(__VA_ARGS__))
#else
#define TPX_MIX_DISPATCH(avx2, sse2, scalar, ...) scalar(__VA_ARGS__)
#endif

void MixRow(uint32_t* out, const uint32_t* f, const uint32_t* c, int n, int k) {
  TPX_MIX_DISPATCH(MixAvx2, MixSse2, MixScalar, out, f, c, n, k);
}
void HardDissolveRow(uint32_t* back, const uint32_t* work, int n, int t) {
  TPX_MIX_DISPATCH(HardAvx2, HardSse2, HardScalar, back, work, n, t);
}
void SoftDissolveRow(uint32_t* back, const uint32_t* work, int n, int s) {
  TPX_MIX_DISPATCH(SoftAvx2, SoftSse2, SoftScalar, back, work, n, s);
}

// Run once per mask dissolve, not per frame: the plain loop, which compilers vectorise.
void CaptureRow(uint32_t* work, const uint32_t* back, int n) {
  for (int i = 0; i < n; ++i) work[i] = (work[i] & 0xFF000000u) | (back[i] & 0x00FFFFFFu);
}
