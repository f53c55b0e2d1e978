/*
 * Computes a SHA-1 digest of a byte string in one call, and writes bytes as base64 text. Sha1 runs
 * Block over the whole 64-byte pieces of the input and then over a padded copy of the rest; the
 * five words of h carry the result from one block to the next. Base64 works on its own, and
 * nothing is kept between calls.
 */
#include "texthook/sha1.h"

#include <cstring>

namespace {

uint32_t Rotl(uint32_t v, int n) { return v << n | v >> (32 - n); }

void Block(uint32_t (&h)[5], const uint8_t* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
    else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
    else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
    else f = b ^ c ^ d, k = 0xCA62C1D6;
    const uint32_t t = Rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = t;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

}  // namespace

std::array<uint8_t, 20> Sha1(std::string_view data) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  size_t i = 0;
  for (; i + 64 <= data.size(); i += 64) Block(h, reinterpret_cast<const uint8_t*>(data.data()) + i);
  // The tail, the 0x80 marker and the length in bits fill one or two last blocks.
  uint8_t tail[128] = {};
  const size_t rest = data.size() - i;
  std::memcpy(tail, data.data() + i, rest);
  tail[rest] = 0x80;
  // The marker and the length need 9 bytes: a rest of 55 makes 64 and fits one block, a rest of 56
  // makes 65 and takes two.
  const size_t blocks = rest + 9 <= 64 ? 1 : 2;
  const uint64_t bits = uint64_t(data.size()) * 8;
  // The length is big-endian, its low byte last in the final block; the zeroes already in tail are
  // the padding before it.
  for (int b = 0; b < 8; ++b) tail[blocks * 64 - 1 - b] = uint8_t(bits >> (8 * b));
  for (size_t b = 0; b < blocks; ++b) Block(h, tail + 64 * b);
  std::array<uint8_t, 20> out{};
  for (int k = 0; k < 20; ++k) out[k] = uint8_t(h[k / 4] >> (24 - 8 * (k % 4)));
  return out;
}

std::string Base64(const uint8_t* data, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    const uint32_t v = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0) | (i + 2 < size ? data[i + 2] : 0);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    // One leftover byte gives two digits and "==", two give three digits and "=".
    out += i + 1 < size ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < size ? kDigits[v & 63] : '=';
  }
  return out;
}
