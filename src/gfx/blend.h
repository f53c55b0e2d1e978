// The pixel loops of the unscaled draws: one row at a time, four bytes of a pixel at once
// with 8-bit saturating arithmetic (shifts by 8 stand in for divisions by 255). Every loop
// gives exactly the bytes of its scalar rule (the *Reference functions, kept for the tests):
// they work on 8 pixels at a time with AVX2 where the processor has it, 4 with SSE2
// otherwise, and the scalar rule on the last few pixels of a row.
#pragma once

#include <cstdint>

// Source without alpha at constant alpha 255: d = s.
void CopyRow(uint32_t* d, const uint32_t* s, int n);
// Source without alpha at constant alpha k < 255: d = min(255, (s × k >> 8) + (d × (255 − k) >> 8)).
void BlendOpaqueRow(uint32_t* d, const uint32_t* s, int n, int k);
// Premultiplied source at 255: d = min(255, s + (d × (255 − sa) >> 8)).
void BlendAlphaRow(uint32_t* d, const uint32_t* s, int n);
// Premultiplied source at k < 255: s′ = s × k >> 8, a′ = sa × k >> 8, d = min(255, s′ + (d × (255 − a′) >> 8)).
void BlendAlphaConstRow(uint32_t* d, const uint32_t* s, int n, int k);
// Fill at a = 255: d = c with alpha 255.
void FillRow(uint32_t* d, int n, uint32_t c);
// Fill at a < 255 with c′ = c carrying alpha a: d = min(255, (d × (255 − a) >> 8) + (c′ × a >> 8)).
void BlendFillRow(uint32_t* d, int n, uint32_t c, int a);

// The rules pixel by pixel.
uint32_t BlendOpaqueReference(uint32_t d, uint32_t s, int k);
uint32_t BlendAlphaReference(uint32_t d, uint32_t s);
uint32_t BlendAlphaConstReference(uint32_t d, uint32_t s, int k);
uint32_t BlendFillReference(uint32_t d, uint32_t c, int a);

// Which loops run: 8 (AVX2), 4 (SSE2) or 1 (scalar). Tests force each in turn.
int BlendVectorWidth();
void SetBlendVectorWidth(int width);

// For the vector loops of the pixel files, which include <immintrin.h>: a function compiled
// for AVX2 (chosen at run time, so any x86 build has it), and the hand-over of a row's last
// pixels to the narrower loop. That loop is legacy SSE code, so the wide registers' upper
// halves are cleared before it: running it with them dirty costs a state change every row,
// and the compiler does not clear them before a jump to another function. Expects the loop's
// `i` and `n`.
#define TPX_AVX2 __attribute__((target("avx2")))
#define TPX_SSE2_TAIL(call) \
  do {                      \
    if (i < n) {            \
      _mm256_zeroupper();   \
      call;                 \
    }                       \
  } while (0)
