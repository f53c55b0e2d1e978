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

// With 0 < s < 512 only one side of the band can be reached in a frame: below 256 some pixels
// still show the work graph and none has reached the new scene yet; from 256 on none shows
// the work graph any longer. So each loop makes one test and one select a group. k = m + s −
// 256 is computed in both 16-bit halves of a pixel's lane, where its sign and size are that
// test; outside the band the weights it gives are garbage, and the select replaces them.
template <bool kEarly>
void SoftBandSse2(uint32_t* back, const uint32_t* work, int n, int s) {
  const __m128i bias = _mm_set1_epi16(int16_t(s - 256)), c255 = _mm_set1_epi16(255);
  const __m128i green = _mm_set1_epi32(0x0000FF00), zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i w = Load4(work + i);
    const __m128i m = _mm_srli_epi32(w, 24);
    const __m128i k = _mm_add_epi16(_mm_or_si128(m, _mm_slli_epi32(m, 16)), bias);
    const __m128i out = kEarly ? _mm_cmplt_epi16(k, zero) : _mm_cmpgt_epi16(k, c255);
    const int outBits = _mm_movemask_epi8(out);
    if (outBits == 0xFFFF) {
      if (kEarly) Store4(back + i, w);
      continue;
    }
    const __m128i b = Load4(back + i);
    const __m128i mix = Mix4(b, w, k, _mm_sub_epi16(c255, k), green);
    Store4(back + i, Select(out, kEarly ? w : b, mix));
  }
  SoftScalar(back + i, work + i, n - i, s);
}

void SoftSse2(uint32_t* back, const uint32_t* work, int n, int s) {
  if (s <= 0 || s >= 512) SoftScalar(back, work, n, s);
  else if (s < 256) SoftBandSse2<true>(back, work, n, s);
  else SoftBandSse2<false>(back, work, n, s);
}

// ---- AVX2: 8 pixels a step (unpack and pack work within 128-bit halves alike) ----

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
  TPX_SSE2_TAIL(MixSse2(out + i, f + i, c + i, n - i, k));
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
  TPX_SSE2_TAIL(HardSse2(back + i, work + i, n - i, t));
}

template <bool kEarly>
TPX_AVX2 void SoftBandAvx2(uint32_t* back, const uint32_t* work, int n, int s) {
  const __m256i bias = _mm256_set1_epi16(int16_t(s - 256)), c255 = _mm256_set1_epi16(255);
  const __m256i green = _mm256_set1_epi32(0x0000FF00), zero = _mm256_setzero_si256();
  // The mask byte (byte 3 of each pixel) into both 16-bit halves of its lane, zero above it.
  const __m256i spread = _mm256_set_epi8(-128, 15, -128, 15, -128, 11, -128, 11, -128, 7, -128, 7, -128, 3, -128, 3,
                                         -128, 15, -128, 15, -128, 11, -128, 11, -128, 7, -128, 7, -128, 3, -128, 3);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i w = Load8(work + i);
    const __m256i k = _mm256_add_epi16(_mm256_shuffle_epi8(w, spread), bias);
    const __m256i out = kEarly ? _mm256_cmpgt_epi16(zero, k) : _mm256_cmpgt_epi16(k, c255);
    if (_mm256_movemask_epi8(out) == -1) {
      if (kEarly) Store8(back + i, w);
      continue;
    }
    const __m256i b = Load8(back + i);
    const __m256i mix = Mix8(b, w, k, _mm256_sub_epi16(c255, k), green);
    Store8(back + i, _mm256_blendv_epi8(mix, kEarly ? w : b, out));
  }
  TPX_SSE2_TAIL(SoftBandSse2<kEarly>(back + i, work + i, n - i, s));
}

TPX_AVX2 void SoftAvx2(uint32_t* back, const uint32_t* work, int n, int s) {
  if (s <= 0 || s >= 512) SoftScalar(back, work, n, s);
  else if (s < 256) SoftBandAvx2<true>(back, work, n, s);
  else SoftBandAvx2<false>(back, work, n, s);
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
