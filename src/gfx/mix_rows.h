// The pixel loops of the screen transitions and the parts cross-fade, one row at a time. As
// the blit loops (blend.h), each runs 8 pixels at a time with AVX2 where the processor has
// it, 4 with SSE2 otherwise, and the scalar rule on the last pixels of a row; the choice is
// BlendVectorWidth(), and every width gives the bytes of the *Reference rule.
#pragma once

#include <cstdint>

// Cross-fade of two frames at k (0–254): each byte min(255, (f × k >> 8) + (c × (255 − k) >> 8)).
void MixRow(uint32_t* out, const uint32_t* f, const uint32_t* c, int n, int k);
// Hard mask dissolve at threshold t (0–255): where the work pixel's mask byte m has
// m + t < 256, the back-buffer pixel becomes the work pixel (all four bytes).
void HardDissolveRow(uint32_t* back, const uint32_t* work, int n, int t);
// Soft mask dissolve at s (≥ 0): with v = m + s, v < 256 takes the work pixel, v ≥ 512 keeps
// the back buffer, and between them, with k = v − 256, each colour byte becomes
// (new × k >> 8) + (old × (255 − k) >> 8) and the alpha byte 0.
void SoftDissolveRow(uint32_t* back, const uint32_t* work, int n, int s);
// The colour bytes of `back` into `work`, keeping work's alpha (mask) bytes.
void CaptureRow(uint32_t* work, const uint32_t* back, int n);

uint32_t MixReference(uint32_t f, uint32_t c, int k);
uint32_t HardDissolveReference(uint32_t back, uint32_t work, int t);
uint32_t SoftDissolveReference(uint32_t back, uint32_t work, int s);
