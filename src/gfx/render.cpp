// Rendering: BlitGraph, DrawGraph (pixman for transformed draws), FillRect, SetClip, and the
// scene walk HScene::DrawScene / DrawPrim.
#include "gfx/render.h"

#include <immintrin.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gfx/blend.h"
#include "gfx/graph.h"
#include "gfx/scene.h"

namespace {

// Integer division as the engine does it everywhere: truncating, and 0 for a zero divisor
// (a scale of 0 can only come from a damaged record).
int Div(int64_t a, int b) { return b == 0 ? 0 : int(a / b); }

void Pivot(const HPrim& prim, const HGraph& source, int& px, int& py) {
  if (prim.drawFlags & kDrawOwnPivot) {
    px = prim.pivotX;
    py = prim.pivotY;
  } else {
    px = source.originX;
    py = source.originY;
  }
}

}  // namespace

// Two choices made here hold for BlitGraph, DrawGraph and HitTest alike:
// - u, v count from the stored picture's top-left corner (not from the canvas corner), so a
//   source rectangle names pixels of the stored picture whatever its offsets;
// - a rectangle that starts left of or above the picture loses the overhang, and the rest is
//   drawn where it would have been drawn had the picture extended there (shifted by the part
//   cut off), so cutting never moves a pixel on the screen.
bool SourceRectFor(const HPrim& prim, const HGraph& source, HSourceRect& out) {
  out = HSourceRect{};
  if (prim.drawFlags & kDrawSourceRect) {
    out.su = prim.u;
    out.sv = prim.v;
    out.sw = prim.w;
    out.sh = prim.h;
    if (out.su < 0) {
      out.sw += out.su;
      out.shiftX = -out.su;
      out.su = 0;
    }
    if (out.sv < 0) {
      out.sh += out.sv;
      out.shiftY = -out.sv;
      out.sv = 0;
    }
    if (out.su + out.sw > source.width) out.sw = source.width - out.su;
    if (out.sv + out.sh > source.height) out.sh = source.height - out.sv;
  } else {
    out.sw = source.width;
    out.sh = source.height;
  }
  return out.sw > 0 && out.sh > 0;
}

void SetClip(HGraph& target, int left, int top, int width, int height) {
  int16_t l = static_cast<int16_t>(left), t = static_cast<int16_t>(top);
  int16_t r = static_cast<int16_t>(l + width), b = static_cast<int16_t>(t + height);
  if (l < 0) l = 0;
  if (t < 0) t = 0;
  if (r > target.width) r = target.width;
  if (b > target.height) b = target.height;
  target.clipLeft = l;
  target.clipTop = t;
  target.clipRight = r;
  target.clipBottom = b;
}

namespace {

// Cut (x, y, w, h) to the target's clip rectangle, advancing the source start (sx, sy) by what
// is cut on the left and top. False when nothing is left.
bool ClipToTarget(const HGraph& t, int& x, int& y, int& w, int& h, int& sx, int& sy) {
  if (x < t.clipLeft) {
    w -= t.clipLeft - x;
    sx += t.clipLeft - x;
    x = t.clipLeft;
  }
  if (x + w > t.clipRight) w = t.clipRight - x;
  if (y < t.clipTop) {
    h -= t.clipTop - y;
    sy += t.clipTop - y;
    y = t.clipTop;
  }
  if (y + h > t.clipBottom) h = t.clipBottom - y;
  return w > 0 && h > 0;
}

}  // namespace

namespace {

// Where an unscaled draw lands: the target rectangle (dx, dy, sw, sh) and the source corner.
struct BlitPlan {
  int dx = 0, dy = 0, su = 0, sv = 0, sw = 0, sh = 0;
};

// False when nothing would be drawn.
bool PlanBlit(const HGraph& target, int ox, int oy, const HPrim& prim, const HGraph& source, const HView& view,
              BlitPlan& plan) {
  if (!source.allocated || !target.allocated) return false;
  int dx = ox + prim.x + source.offsetX;
  int dy = oy + prim.y + source.offsetY;
  if (prim.drawFlags & kDrawPerspective) {
    int px, py;
    Pivot(prim, source, px, py);
    dx += -px + view.clientWidth / 2 - Div(int64_t(view.viewX) * 1000, prim.scaleX);
    dy += -py + view.clientHeight / 2 - Div(int64_t(view.viewY) * 1000, prim.scaleY);
  }
  HSourceRect r;
  if (!SourceRectFor(prim, source, r)) return false;
  dx += r.shiftX;
  dy += r.shiftY;
  int su = r.su, sv = r.sv, sw = r.sw, sh = r.sh;
  if (!ClipToTarget(target, dx, dy, sw, sh, su, sv)) return false;
  plan = BlitPlan{dx, dy, su, sv, sw, sh};
  return true;
}

void RunBlit(HGraph& target, const HPrim& prim, const HGraph& source, const BlitPlan& b) {
  const int k = prim.alpha;
  for (int row = 0; row < b.sh; ++row) {
    uint32_t* d = target.Row(b.dy + row) + b.dx;
    const uint32_t* s = source.Row(b.sv + row) + b.su;
    if (!source.hasAlpha) {
      if (k == 255) CopyRow(d, s, b.sw);
      else BlendOpaqueRow(d, s, b.sw, k);
    } else {
      if (k == 255) BlendAlphaRow(d, s, b.sw);
      else BlendAlphaConstRow(d, s, b.sw, k);
    }
  }
  target.Touch();
}

// Where a fill lands, and its alpha.
struct FillPlan {
  int left = 0, top = 0, w = 0, h = 0, a = 0;
};

bool PlanFill(const HGraph& target, int ox, int oy, const HPrim& rect, uint32_t color, FillPlan& plan) {
  if (!target.allocated) return false;
  int left = ox + rect.x, top = oy + rect.y, w = rect.w, h = rect.h, unusedX = 0, unusedY = 0;
  if (!ClipToTarget(target, left, top, w, h, unusedX, unusedY)) return false;
  plan = FillPlan{left, top, w, h, rect.alpha * int(color >> 24) / 255};
  return true;
}

}  // namespace

void BlitGraph(HGraph& target, int ox, int oy, const HPrim& prim, const HGraph& source, const HView& view) {
  BlitPlan b;
  if (PlanBlit(target, ox, oy, prim, source, view, b)) RunBlit(target, prim, source, b);
}

void FillRect(HGraph& target, int ox, int oy, const HPrim& rect, uint32_t color) {
  FillPlan f;
  if (!PlanFill(target, ox, oy, rect, color, f)) return;
  for (int row = 0; row < f.h; ++row) {
    uint32_t* d = target.Row(f.top + row) + f.left;
    if (f.a == 255) FillRow(d, f.w, color | 0xFF000000u);
    else BlendFillRow(d, f.w, color, f.a);
  }
  target.Touch();
}

// ---- transformed draws ----

namespace {

// A 2D affine map in the row-vector convention of the draw: p' = (x, y, 1) · M, with
// M = [a b; c d; e f], so x' = a x + c y + e, y' = b x + d y + f. Appending an operation
// applies it after those already in the matrix.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  void Append(const Affine& m) {
    Affine r;
    r.a = a * m.a + b * m.c;
    r.b = a * m.b + b * m.d;
    r.c = c * m.a + d * m.c;
    r.d = c * m.b + d * m.d;
    r.e = e * m.a + f * m.c + m.e;
    r.f = e * m.b + f * m.d + m.f;
    *this = r;
  }
  void Translate(double x, double y) { Append(Affine{1, 0, 0, 1, x, y}); }
  void Scale(double x, double y) { Append(Affine{x, 0, 0, y, 0, 0}); }
  void Apply(double x, double y, double& ox, double& oy) const {
    ox = a * x + c * y + e;
    oy = b * x + d * y + f;
  }
};

// Turning by a positive angle turns clockwise on the screen (y grows downwards).
Affine Rotation(double degrees) {
  const double r = degrees * M_PI / 180.0;
  const double cs = std::cos(r), sn = std::sin(r);
  return Affine{cs, sn, -sn, cs, 0, 0};
}

// A source that is not premultiplied (straight alpha) is premultiplied into this scratch
// surface before a transformed draw; it grows to the largest such source and is kept. It is
// a surface of the engine's like any other and counts against the memory budget.
struct Scratch {
  uint32_t* pixels = nullptr;
  size_t count = 0;
  ~Scratch() {
    std::free(pixels);
    ReleaseMemory(count * 4);
  }
  uint32_t* Get(size_t n) {
    if (n > count) {
      ReserveMemory((n - count) * 4);
      void* p = std::realloc(pixels, n * 4);
      if (!p) {
        ReleaseMemory((n - count) * 4);
        return nullptr;
      }
      pixels = static_cast<uint32_t*>(p);
      count = n;
    }
    return pixels;
  }
};

Scratch& PremultiplyScratch() {
  static Scratch scratch;
  return scratch;
}

// The source rectangle as its own pixman image over the graph's memory (no copy), so
// bilinear filtering never reaches pixels outside the rectangle.
pixman_image_t* SourceImage(const HGraph& s, const HSourceRect& r) {
  if (s.format == PixelFormat32bppARGB) {
    uint32_t* out = PremultiplyScratch().Get(size_t(r.sw) * r.sh);
    if (!out) return nullptr;
    for (int y = 0; y < r.sh; ++y) {
      const uint8_t* in = reinterpret_cast<const uint8_t*>(s.Row(r.sv + y) + r.su);
      uint8_t* o = reinterpret_cast<uint8_t*>(out + size_t(y) * r.sw);
      for (int x = 0; x < r.sw; ++x, in += 4, o += 4) {
        const unsigned a = in[3];
        o[0] = uint8_t((in[0] * a + 127) / 255);
        o[1] = uint8_t((in[1] * a + 127) / 255);
        o[2] = uint8_t((in[2] * a + 127) / 255);
        o[3] = uint8_t(a);
      }
    }
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, r.sw, r.sh, out, r.sw * 4);
  }
  const pixman_format_code_t format = s.hasAlpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
  return pixman_image_create_bits(format, r.sw, r.sh, const_cast<uint32_t*>(s.Row(r.sv) + r.su), s.width * 4);
}

// Rounded, not truncated: a translation that lands a hair below a whole pixel must not shift
// the bilinear weights by one step.
pixman_fixed_t Fixed(double v) { return pixman_fixed_t(std::lround(v * 65536.0)); }

// One pixman composite: the source rectangle mapped onto the parallelogram p0, p1 (upper
// right), p2 (lower left), bilinear filtering, OVER, a constant alpha, the target's clip.
struct CompositePlan {
  HSourceRect r;
  double ia = 0, ib = 0, ic = 0, id = 0, tx = 0, ty = 0;  // target → source
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;                     // the target area, inside the clip
  double p[4][2] = {};                                     // the parallelogram's corners, in order
  double reachX = 0, reachY = 0;                           // how far filtering reaches beyond it
};

bool PlanComposite(const HGraph& target, const HSourceRect& r, const double p[3][2], CompositePlan& plan) {
  // Forward map from the source rectangle's pixel space onto the target.
  const double ax = (p[1][0] - p[0][0]) / r.sw, ay = (p[1][1] - p[0][1]) / r.sw;
  const double bx = (p[2][0] - p[0][0]) / r.sh, by = (p[2][1] - p[0][1]) / r.sh;
  const double det = ax * by - bx * ay;
  if (!std::isfinite(det) || std::fabs(det) < 1e-9) return false;
  // Inverse: target → source.
  const double ia = by / det, ib = -bx / det, ic = -ay / det, id = ax / det;
  const double tx = -(ia * p[0][0] + ib * p[0][1]), ty = -(ic * p[0][0] + id * p[0][1]);
  // pixman's matrix holds 16.16 fixed-point numbers; a map beyond them draws nothing.
  for (double v : {ia, ib, ic, id, tx, ty})
    if (!std::isfinite(v) || std::fabs(v) > 30000) return false;

  // Target area: the parallelogram's bounding box cut to the clip rectangle.
  const double p3x = p[1][0] + p[2][0] - p[0][0], p3y = p[1][1] + p[2][1] - p[0][1];
  double minX = std::fmin(std::fmin(p[0][0], p[1][0]), std::fmin(p[2][0], p3x));
  double maxX = std::fmax(std::fmax(p[0][0], p[1][0]), std::fmax(p[2][0], p3x));
  double minY = std::fmin(std::fmin(p[0][1], p[1][1]), std::fmin(p[2][1], p3y));
  double maxY = std::fmax(std::fmax(p[0][1], p[1][1]), std::fmax(p[2][1], p3y));
  const int x0 = int(std::fmax(std::floor(minX) - 1, target.clipLeft));
  const int y0 = int(std::fmax(std::floor(minY) - 1, target.clipTop));
  const int x1 = int(std::fmin(std::ceil(maxX) + 1, target.clipRight));
  const int y1 = int(std::fmin(std::ceil(maxY) + 1, target.clipBottom));
  if (x1 <= x0 || y1 <= y0) return false;
  plan.r = r;
  plan.ia = ia, plan.ib = ib, plan.ic = ic, plan.id = id, plan.tx = tx, plan.ty = ty;
  plan.x0 = x0, plan.y0 = y0, plan.x1 = x1, plan.y1 = y1;
  const double corners[4][2] = {{p[0][0], p[0][1]}, {p[1][0], p[1][1]}, {p3x, p3y}, {p[2][0], p[2][1]}};
  std::memcpy(plan.p, corners, sizeof corners);
  // Bilinear filtering reads half a source pixel beyond the edge; one target pixel more for
  // the pixel centres.
  plan.reachX = 0.5 * (std::fabs(ax) + std::fabs(bx)) + 1.0;
  plan.reachY = 0.5 * (std::fabs(ay) + std::fabs(by)) + 1.0;
  return true;
}

// The columns [left, right) of rows [top, bottom) that a turned parallelogram (and the reach
// of its filtering) can touch: its x extent over the band of rows widened by the reach.
void BandColumns(const CompositePlan& c, int top, int bottom, int& left, int& right) {
  const double y0 = top - c.reachY, y1 = bottom + c.reachY;
  double lo = 1e300, hi = -1e300;
  auto take = [&](double x) { lo = std::fmin(lo, x), hi = std::fmax(hi, x); };
  for (int i = 0; i < 4; ++i) {
    const double* a = c.p[i];
    const double* b = c.p[(i + 1) % 4];
    if (a[1] >= y0 && a[1] <= y1) take(a[0]);
    // Where the edge a-b crosses the band's two borders.
    for (double y : {y0, y1}) {
      if ((a[1] - y) * (b[1] - y) < 0) take(a[0] + (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]));
    }
  }
  if (lo > hi) {
    left = right = c.x0;
    return;
  }
  left = std::max(c.x0, int(std::floor(lo - c.reachX)));
  right = std::min(c.x1, int(std::ceil(hi + c.reachX)));
}

// ---- turned and scaled pictures onto the back buffer, by our own loop ----
//
// The same arithmetic as pixman's bilinear affine OVER, so the pixels are the same: positions
// in 16.16 fixed point, each row's first one mapped from the pixel's centre and the others
// stepped by the matrix's first column, 7-bit filter weights, texels outside the picture
// transparent, the constant alpha applied with 8-bit rounding, then OVER with 8-bit rounding
// and saturation. Only for an opaque (x8r8g8b8) target and a premultiplied or opaque source;
// pixman draws every other case.

// Two channels at a time (bytes 0 and 2, or 1 and 3, as 16-bit fields): the horizontal step
// of the filter fits 16 bits a channel, the vertical one is done in 32-bit lanes, so each
// channel is exactly (Σ texel × weight) >> 16 with weights (256 − dx)(256 − dy) … dx·dy.
inline uint32_t Bilinear(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, int distx, int disty) {
  const uint32_t dx = uint32_t(distx) << 1, dy = uint32_t(disty) << 1, ix = 256 - dx;
  const uint64_t idy = 256 - dy;
  auto pair = [&](uint32_t m, int shift) {
    const uint32_t top = ((tl >> shift) & m) * ix + ((tr >> shift) & m) * dx;
    const uint32_t bottom = ((bl >> shift) & m) * ix + ((br >> shift) & m) * dx;
    const uint64_t t = (top & 0xFFFFu) | (uint64_t(top >> 16) << 32);
    const uint64_t b = (bottom & 0xFFFFu) | (uint64_t(bottom >> 16) << 32);
    const uint64_t f = t * idy + b * dy;  // each 32-bit lane < 2^24
    return uint32_t((f >> 16) & 0xFF) | uint32_t((f >> 48) & 0xFF) << 16;
  };
  return pair(0x00FF00FFu, 0) | pair(0x00FF00FFu, 8) << 8;
}

// Four channels times an 8-bit factor, each rounded as (t + (t >> 8)) >> 8 with t = c·k + 128.
inline uint32_t MulUn8x4(uint32_t c, uint32_t k) {
  auto pair = [k](uint32_t x) {
    uint32_t t = (x & 0x00FF00FFu) * k + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  };
  return pair(c) | pair(c >> 8) << 8;
}

// Four channels added with saturation.
inline uint32_t AddUn8x4(uint32_t a, uint32_t b) {
  auto pair = [](uint32_t x, uint32_t y) {
    uint32_t t = x + y;
    t |= 0x01000100u - ((t >> 8) & 0x00FF00FFu);
    return t & 0x00FF00FFu;
  };
  return pair(a & 0x00FF00FFu, b & 0x00FF00FFu) | pair((a >> 8) & 0x00FF00FFu, (b >> 8) & 0x00FF00FFu) << 8;
}

struct TurnedSource {
  const uint32_t* pixels;
  int stride;  // in pixels
  int width, height;
  uint32_t opaque;  // 0xFF000000 for a source without alpha, else 0
  uint32_t At(int x, int y) const {
    if (x < 0 || x >= width || y < 0 || y >= height) return 0;
    return pixels[size_t(y) * size_t(stride) + size_t(x)] | opaque;
  }
};

// One texel quad and its weights for a pixel (texels outside the picture are 0); returns the
// quad's texels or'ed together, 0 when nothing of it shows.
inline uint32_t Quad(const TurnedSource& s, pixman_fixed_t vx, pixman_fixed_t vy, uint32_t (&q)[4], int& distx,
                     int& disty) {
  const pixman_fixed_t x1 = vx - pixman_fixed_1 / 2, y1 = vy - pixman_fixed_1 / 2;
  const int ix = x1 >> 16, iy = y1 >> 16;
  distx = (x1 >> 9) & 0x7F;
  disty = (y1 >> 9) & 0x7F;
  uint32_t a, b, c, d;
  if (unsigned(ix) < unsigned(s.width - 1) && unsigned(iy) < unsigned(s.height - 1)) {
    const uint32_t* p = s.pixels + size_t(iy) * size_t(s.stride) + size_t(ix);
    a = p[0] | s.opaque, b = p[1] | s.opaque, c = p[s.stride] | s.opaque, d = p[s.stride + 1] | s.opaque;
  } else if (ix + 1 < 0 || ix >= s.width || iy + 1 < 0 || iy >= s.height) {
    a = b = c = d = 0;
  } else {
    a = s.At(ix, iy), b = s.At(ix + 1, iy), c = s.At(ix, iy + 1), d = s.At(ix + 1, iy + 1);
  }
  q[0] = a, q[1] = b, q[2] = c, q[3] = d;
  return a | b | c | d;
}

// 8-bit rounding multiplication of 16-bit lanes that hold bytes: (t + (t >> 8)) >> 8, t = a·b + 128.
inline __m128i MulUn8x8(__m128i a, __m128i b) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(0x80));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// The filter of two pixels (16-bit lanes, four channels each) with their weights in the lanes.
inline __m128i FilterPair(__m128i tl, __m128i tr, __m128i bl, __m128i br, __m128i wx, __m128i wy) {
  const __m128i iwx = _mm_sub_epi16(_mm_set1_epi16(256), wx), iwy = _mm_sub_epi16(_mm_set1_epi16(256), wy);
  // Horizontal: at most 255 × 256 a lane.
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(tl, iwx), _mm_mullo_epi16(tr, wx));
  const __m128i b = _mm_add_epi16(_mm_mullo_epi16(bl, iwx), _mm_mullo_epi16(br, wx));
  // Vertical, in 32 bits: the full products from their low and high halves.
  const __m128i tlo = _mm_mullo_epi16(t, iwy), thi = _mm_mulhi_epu16(t, iwy);
  const __m128i blo = _mm_mullo_epi16(b, wy), bhi = _mm_mulhi_epu16(b, wy);
  const __m128i f0 = _mm_add_epi32(_mm_unpacklo_epi16(tlo, thi), _mm_unpacklo_epi16(blo, bhi));
  const __m128i f1 = _mm_add_epi32(_mm_unpackhi_epi16(tlo, thi), _mm_unpackhi_epi16(blo, bhi));
  return _mm_packs_epi32(_mm_srli_epi32(f0, 16), _mm_srli_epi32(f1, 16));
}

// Four pixels whose quads all lie inside the picture: the same arithmetic as the scalar path,
// eight channels a register.
inline void OverFour(uint32_t* d, const uint32_t (&q)[4][4], const int (&dx)[4], const int (&dy)[4], int alpha) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i tl = _mm_set_epi32(int(q[3][0]), int(q[2][0]), int(q[1][0]), int(q[0][0]));
  const __m128i tr = _mm_set_epi32(int(q[3][1]), int(q[2][1]), int(q[1][1]), int(q[0][1]));
  const __m128i bl = _mm_set_epi32(int(q[3][2]), int(q[2][2]), int(q[1][2]), int(q[0][2]));
  const __m128i br = _mm_set_epi32(int(q[3][3]), int(q[2][3]), int(q[1][3]), int(q[0][3]));
  auto weights = [](const int (&w)[4], int a, int b) {
    const short wa = short(w[a] << 1), wb = short(w[b] << 1);
    return _mm_set_epi16(wb, wb, wb, wb, wa, wa, wa, wa);
  };
  const __m128i lo = FilterPair(_mm_unpacklo_epi8(tl, zero), _mm_unpacklo_epi8(tr, zero), _mm_unpacklo_epi8(bl, zero),
                                _mm_unpacklo_epi8(br, zero), weights(dx, 0, 1), weights(dy, 0, 1));
  const __m128i hi = FilterPair(_mm_unpackhi_epi8(tl, zero), _mm_unpackhi_epi8(tr, zero), _mm_unpackhi_epi8(bl, zero),
                                _mm_unpackhi_epi8(br, zero), weights(dx, 2, 3), weights(dy, 2, 3));
  __m128i s0 = lo, s1 = hi;
  if (alpha != 255) {
    const __m128i k = _mm_set1_epi16(short(alpha));
    s0 = MulUn8x8(s0, k);
    s1 = MulUn8x8(s1, k);
  }
  const __m128i src = _mm_packus_epi16(s0, s1);
  // OVER: each pixel's alpha spread over its four channels.
  const __m128i alpha0 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s0, 0xFF), 0xFF);
  const __m128i alpha1 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s1, 0xFF), 0xFF);
  const __m128i full = _mm_set1_epi16(255);
  const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i d0 = MulUn8x8(_mm_unpacklo_epi8(dst, zero), _mm_sub_epi16(full, alpha0));
  const __m128i d1 = MulUn8x8(_mm_unpackhi_epi8(dst, zero), _mm_sub_epi16(full, alpha1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_adds_epu8(_mm_packus_epi16(d0, d1), src));
}

TPX_AVX2 inline __m256i MulUn8x16(__m256i a, __m256i b) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(0x80));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

TPX_AVX2 inline __m256i FilterPairs(__m256i tl, __m256i tr, __m256i bl, __m256i br, __m256i wx, __m256i wy) {
  const __m256i full = _mm256_set1_epi16(256);
  const __m256i iwx = _mm256_sub_epi16(full, wx), iwy = _mm256_sub_epi16(full, wy);
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(tl, iwx), _mm256_mullo_epi16(tr, wx));
  const __m256i b = _mm256_add_epi16(_mm256_mullo_epi16(bl, iwx), _mm256_mullo_epi16(br, wx));
  const __m256i tlo = _mm256_mullo_epi16(t, iwy), thi = _mm256_mulhi_epu16(t, iwy);
  const __m256i blo = _mm256_mullo_epi16(b, wy), bhi = _mm256_mulhi_epu16(b, wy);
  const __m256i f0 = _mm256_add_epi32(_mm256_unpacklo_epi16(tlo, thi), _mm256_unpacklo_epi16(blo, bhi));
  const __m256i f1 = _mm256_add_epi32(_mm256_unpackhi_epi16(tlo, thi), _mm256_unpackhi_epi16(blo, bhi));
  return _mm256_packs_epi32(_mm256_srli_epi32(f0, 16), _mm256_srli_epi32(f1, 16));
}

// Four pixels' texel pairs (two neighbours in a row) as one vector: each quad is two 8-byte
// loads, its top and its bottom pair; cheaper than gathers on many processors.
TPX_AVX2 inline __m256i TexelPairs(const uint32_t* base, const int32_t* at, size_t offset) {
  long long q[4];
  for (int i = 0; i < 4; ++i) std::memcpy(&q[i], base + size_t(at[i]) + offset, 8);
  return _mm256_setr_epi64x(q[0], q[1], q[2], q[3]);
}

// The left (0x88: even) or right (0xDD: odd) texels of eight pairs, in pixel order: the
// shuffle leaves pixels 0 1 4 5 2 3 6 7, the permutation puts them back.
template <int kPick>
TPX_AVX2 inline __m256i PairHalves(__m256i a, __m256i b) {
  return _mm256_permute4x64_epi64(
      _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), kPick)), 0xD8);
}

// Eight pixels whose quads all lie inside the picture (the caller checked the first and the
// last: positions along a row are linear, the inside a rectangle), texels gathered.
TPX_AVX2 void OverEight(uint32_t* d, const TurnedSource& s, pixman_fixed_t vx, pixman_fixed_t vy, pixman_fixed_t ux,
                        pixman_fixed_t uy, int alpha) {
  const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i x1 = _mm256_add_epi32(_mm256_set1_epi32(vx - pixman_fixed_1 / 2), _mm256_mullo_epi32(k, _mm256_set1_epi32(ux)));
  const __m256i y1 = _mm256_add_epi32(_mm256_set1_epi32(vy - pixman_fixed_1 / 2), _mm256_mullo_epi32(k, _mm256_set1_epi32(uy)));
  const __m256i seven = _mm256_set1_epi32(0x7F);
  const __m256i dx = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(x1, 9), seven), 1);
  const __m256i dy = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(y1, 9), seven), 1);
  const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(y1, 16), _mm256_set1_epi32(s.stride)),
                                         _mm256_srai_epi32(x1, 16));
  // Each quad as two 8-byte loads (its top and its bottom pair of texels), then sorted into
  // the four texel vectors; cheaper than gathers on many processors.
  alignas(32) int32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
  const size_t down = size_t(s.stride);
  const __m256i top0 = TexelPairs(s.pixels, at, 0), top1 = TexelPairs(s.pixels, at + 4, 0);
  const __m256i bottom0 = TexelPairs(s.pixels, at, down), bottom1 = TexelPairs(s.pixels, at + 4, down);
  const __m256i opaque = _mm256_set1_epi32(int(s.opaque));
  const __m256i tl = _mm256_or_si256(PairHalves<0x88>(top0, top1), opaque);
  const __m256i tr = _mm256_or_si256(PairHalves<0xDD>(top0, top1), opaque);
  const __m256i bl = _mm256_or_si256(PairHalves<0x88>(bottom0, bottom1), opaque);
  const __m256i br = _mm256_or_si256(PairHalves<0xDD>(bottom0, bottom1), opaque);
  if (_mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(tl, tr), _mm256_or_si256(bl, br)), _mm256_set1_epi32(-1)))
    return;  // all transparent: OVER leaves the pixels as they are
  // Each pixel's weight over its four channels, in the order the byte unpacking leaves them.
  const __m256i spreadLo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 0, 1, 0, 1, 0, 1, 0, 1, 4,
                                            5, 4, 5, 4, 5, 4, 5);
  const __m256i spreadHi = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13, 8, 9, 8, 9, 8, 9,
                                            8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
  const __m256i zero = _mm256_setzero_si256();
  __m256i s0 = FilterPairs(_mm256_unpacklo_epi8(tl, zero), _mm256_unpacklo_epi8(tr, zero), _mm256_unpacklo_epi8(bl, zero),
                           _mm256_unpacklo_epi8(br, zero), _mm256_shuffle_epi8(dx, spreadLo),
                           _mm256_shuffle_epi8(dy, spreadLo));
  __m256i s1 = FilterPairs(_mm256_unpackhi_epi8(tl, zero), _mm256_unpackhi_epi8(tr, zero), _mm256_unpackhi_epi8(bl, zero),
                           _mm256_unpackhi_epi8(br, zero), _mm256_shuffle_epi8(dx, spreadHi),
                           _mm256_shuffle_epi8(dy, spreadHi));
  if (alpha != 255) {
    const __m256i a = _mm256_set1_epi16(short(alpha));
    s0 = MulUn8x16(s0, a);
    s1 = MulUn8x16(s1, a);
  }
  const __m256i src = _mm256_packus_epi16(s0, s1);
  const __m256i a0 = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s0, 0xFF), 0xFF);
  const __m256i a1 = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s1, 0xFF), 0xFF);
  const __m256i full = _mm256_set1_epi16(255);
  const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  const __m256i d0 = MulUn8x16(_mm256_unpacklo_epi8(dst, zero), _mm256_sub_epi16(full, a0));
  const __m256i d1 = MulUn8x16(_mm256_unpackhi_epi8(dst, zero), _mm256_sub_epi16(full, a1));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_adds_epu8(_mm256_packus_epi16(d0, d1), src));
}

inline bool Inner(const TurnedSource& s, pixman_fixed_t vx, pixman_fixed_t vy) {
  const int ix = (vx - pixman_fixed_1 / 2) >> 16, iy = (vy - pixman_fixed_1 / 2) >> 16;
  return unsigned(ix) < unsigned(s.width - 1) && unsigned(iy) < unsigned(s.height - 1);
}

void TurnedOverRows(HGraph& target, const TurnedSource& s, const pixman_fixed_t (&m)[6], int left, int top, int right,
                    int bottom, int alpha) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  // The row's first pixel centre (left + ½, y + ½) through the matrix, rounded as pixman does.
  const int64_t halfX = (int64_t(m[0]) * 32768 + int64_t(m[1]) * 32768 + 0x8000) >> 16;
  const int64_t halfY = (int64_t(m[3]) * 32768 + int64_t(m[4]) * 32768 + 0x8000) >> 16;
  for (int y = top; y < bottom; ++y) {
    pixman_fixed_t vx = pixman_fixed_t(int64_t(m[0]) * left + int64_t(m[1]) * y + m[2] + halfX);
    pixman_fixed_t vy = pixman_fixed_t(int64_t(m[3]) * left + int64_t(m[4]) * y + m[5] + halfY);
    uint32_t* d = target.Row(y);
    int x = left;
    if (avx2) {
      for (; x + 8 <= right && !Inner(s, vx, vy); x += 4) {
        uint32_t q[4][4];
        int dx[4], dy[4];
        uint32_t any = 0;
        for (int k = 0; k < 4; ++k, vx += m[0], vy += m[3]) any |= Quad(s, vx, vy, q[k], dx[k], dy[k]);
        if (any) OverFour(d + x, q, dx, dy, alpha);
      }
      for (; x + 8 <= right && Inner(s, vx + 7 * m[0], vy + 7 * m[3]); x += 8, vx += 8 * m[0], vy += 8 * m[3])
        OverEight(d + x, s, vx, vy, m[0], m[3], alpha);
    }
    for (; x + 4 <= right; x += 4) {
      uint32_t q[4][4];
      int dx[4], dy[4];
      uint32_t any = 0;
      for (int k = 0; k < 4; ++k, vx += m[0], vy += m[3]) any |= Quad(s, vx, vy, q[k], dx[k], dy[k]);
      // A pixel with no texel inside filters to 0, which OVER leaves as it is.
      if (any) OverFour(d + x, q, dx, dy, alpha);
    }
    for (; x < right; ++x, vx += m[0], vy += m[3]) {
      uint32_t q[4];
      int distx, disty;
      if (Quad(s, vx, vy, q, distx, disty) == 0) continue;
      uint32_t src = Bilinear(q[0], q[1], q[2], q[3], distx, disty);
      if (alpha != 255) src = MulUn8x4(src, uint32_t(alpha));
      if (src == 0) continue;
      d[x] = AddUn8x4(MulUn8x4(d[x], 255 - (src >> 24)), src);
    }
  }
}

void RunComposite(HGraph& target, const HGraph& source, const CompositePlan& c, int alpha);

bool ownTurnedDraws = true;
bool UseOwnTurnedLoop() { return ownTurnedDraws; }

void RunComposite(HGraph& target, const HGraph& source, const CompositePlan& c, int alpha) {
  pixman_image_t* src = SourceImage(source, c.r);
  if (!src) return;
  const pixman_fixed_t m[6] = {Fixed(c.ia), Fixed(c.ib), Fixed(c.tx), Fixed(c.ic), Fixed(c.id), Fixed(c.ty)};
  const bool own = target.format == PixelFormat32bppRGB && UseOwnTurnedLoop();
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = Fixed(c.ia);
  t.matrix[0][1] = Fixed(c.ib);
  t.matrix[0][2] = Fixed(c.tx);
  t.matrix[1][0] = Fixed(c.ic);
  t.matrix[1][1] = Fixed(c.id);
  t.matrix[1][2] = Fixed(c.ty);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);

  pixman_image_t* mask = nullptr;
  if (alpha != 255) {
    const pixman_color_t col{0, 0, 0, static_cast<uint16_t>(alpha * 0x101)};
    mask = pixman_image_create_solid_fill(&col);
  }
  // A turned picture covers much less than its bounding box: it is composed band by band,
  // each band only over the columns the picture reaches. Outside them the source is fully
  // transparent, which OVER leaves as it is, and every pixel inside is computed from its own
  // position alone, so the bands give the very pixels one composite of the box would.
  const bool turned = std::fabs(c.ib) > 1e-12 || std::fabs(c.ic) > 1e-12;
  constexpr int kBand = 16;
  for (int top = c.y0; top < c.y1; top += turned ? kBand : c.y1 - c.y0) {
    const int bottom = turned ? std::min(c.y1, top + kBand) : c.y1;
    int left = c.x0, right = c.x1;
    if (turned) BandColumns(c, top, bottom, left, right);
    if (right <= left) continue;
    if (own) {
      const TurnedSource ts{reinterpret_cast<const uint32_t*>(pixman_image_get_data(src)),
                            pixman_image_get_stride(src) / 4, c.r.sw, c.r.sh, source.hasAlpha ? 0u : 0xFF000000u};
      TurnedOverRows(target, ts, m, left, top, right, bottom, alpha);
    } else {
      pixman_image_composite32(PIXMAN_OP_OVER, src, mask, target.image, left, top, 0, 0, left, top, right - left,
                               bottom - top);
    }
  }
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(src);
  target.Touch();
}

// How a sprite is drawn: not at all, by the pixel loops, or by one pixman composite.
struct GraphPlan {
  enum How { None, Blit, Composite } how = None;
  bool transformed = false;  // took the transformed path (and so sets the colour matrix's alpha)
  BlitPlan blit;
  CompositePlan composite;
};

// A perspective prim at or behind the viewer (z − viewZ ≤ 0) is not drawn: no sensible size
// or place exists for it, and it reappears as soon as it is in front of the view again.
bool PlanGraph(const HGraph& target, int ox, int oy, const HPrim& prim, const HGraph& source, const HView& view,
               GraphPlan& plan) {
  plan.how = GraphPlan::None;
  if (!source.allocated || prim.alpha == 0 || !target.allocated) return false;
  const bool perspective = (prim.drawFlags & kDrawPerspective) != 0;
  const int depth = prim.z - view.viewZ;
  if (perspective && depth <= 0) return false;
  if (prim.rotation == 0 &&
      ((!perspective && prim.scaleX == 1000 && prim.scaleY == 1000) ||
       (perspective && prim.scaleX == prim.z && prim.scaleY == prim.z && view.viewZ == 0))) {
    if (!PlanBlit(target, ox, oy, prim, source, view, plan.blit)) return false;
    plan.how = GraphPlan::Blit;
    return true;
  }
  if (!target.image) return false;
  int px, py;
  Pivot(prim, source, px, py);
  HSourceRect r;
  if (!SourceRectFor(prim, source, r)) return false;
  const double x0 = source.offsetX - px + r.shiftX, y0 = source.offsetY - py + r.shiftY;

  Affine m;
  if (prim.rotation != 0) m = Rotation(prim.rotation * 0.1);
  if (perspective) {
    if (prim.scaleX == 0 || prim.scaleY == 0) return false;
    m.Translate((ox + prim.x) - view.viewX * 1000.0 / prim.scaleX, (oy + prim.y) - view.viewY * 1000.0 / prim.scaleY);
    if (depth != prim.scaleX || depth != prim.scaleY) m.Scale(double(prim.scaleX) / depth, double(prim.scaleY) / depth);
    m.Translate(view.clientWidth / 2, view.clientHeight / 2);
  } else {
    if (prim.scaleX != 1000 || prim.scaleY != 1000) m.Scale(prim.scaleX * 0.001, prim.scaleY * 0.001);
    m.Translate(ox + prim.x + px, oy + prim.y + py);
  }
  double p[3][2];
  m.Apply(x0, y0, p[0][0], p[0][1]);
  m.Apply(x0 + r.sw, y0, p[1][0], p[1][1]);
  m.Apply(x0, y0 + r.sh, p[2][0], p[2][1]);
  plan.transformed = true;
  if (!PlanComposite(target, r, p, plan.composite)) return false;
  plan.how = GraphPlan::Composite;
  return true;
}

}  // namespace

// The alpha factor of a transformed draw is kept in the target's colour matrix, as the last
// such draw left it (also one that then shows nothing).
static void SetAlphaFactor(HGraph& target, const HPrim& prim) {
  if (prim.alpha != 255) target.colorMatrix[3][3] = prim.alpha * (1.0f / 255.0f);
}

void SetOwnTurnedDraws(bool on) { ownTurnedDraws = on; }

void DrawGraph(HGraph& target, int ox, int oy, const HPrim& prim, const HGraph& source, const HView& view) {
  GraphPlan plan;
  const bool draws = PlanGraph(target, ox, oy, prim, source, view, plan);
  if (plan.transformed) SetAlphaFactor(target, prim);
  if (!draws) return;
  if (plan.how == GraphPlan::Blit) RunBlit(target, prim, source, plan.blit);
  else RunComposite(target, source, plan.composite, prim.alpha);
}

// ---- the scene ----

namespace {

bool EmptyBox(const int32_t (&b)[4]) { return b[2] <= b[0] || b[3] <= b[1]; }

bool Overlap(const int32_t (&a)[4], const int32_t (&b)[4]) {
  return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

void Unite(int32_t (&into)[4], const int32_t (&b)[4]) {
  into[0] = std::min(into[0], b[0]);
  into[1] = std::min(into[1], b[1]);
  into[2] = std::max(into[2], b[2]);
  into[3] = std::max(into[3], b[3]);
}

int64_t Area(const int32_t (&b)[4]) { return int64_t(b[2] - b[0]) * (b[3] - b[1]); }

// The step of a sprite or text prim drawing `source`. False when it leaves no trace at all
// (draws nothing and does not reach the transformed path).
bool GraphOp(const HGraph& target, int ox, int oy, const HPrim& prim, const HGraph& source, const HView& view,
             HDrawOp& op) {
  GraphPlan plan;
  const bool draws = PlanGraph(target, ox, oy, prim, source, view, plan);
  if (!draws && !plan.transformed) return false;
  op.source = &source;
  op.sourcePixels = source.pixels;
  op.sourceRevision = source.revision;
  op.view = view;
  const int16_t shape[6] = {source.width, source.height, source.offsetX, source.offsetY, source.originX, source.originY};
  std::memcpy(op.sourceShape, shape, sizeof shape);
  op.sourceFlags = uint8_t((source.allocated ? 1 : 0) | (source.hasAlpha ? 2 : 0));
  op.sourceFormat = source.format;
  op.kind = kPrimSprite;
  op.transformed = plan.transformed ? 1 : 0;
  if (plan.how == GraphPlan::Blit) {
    const BlitPlan& b = plan.blit;
    const int32_t box[4] = {b.dx, b.dy, b.dx + b.sw, b.dy + b.sh};
    std::memcpy(op.box, box, sizeof box);
    op.cover = !source.hasAlpha && prim.alpha == 255;  // rows copied
  } else if (plan.how == GraphPlan::Composite) {
    const CompositePlan& c = plan.composite;
    const int32_t box[4] = {c.x0, c.y0, c.x1, c.y1};
    std::memcpy(op.box, box, sizeof box);
  }
  return true;
}

bool TileOp(const HGraph& target, int ox, int oy, const HPrim& prim, uint32_t color, HDrawOp& op) {
  FillPlan f;
  if (!PlanFill(target, ox, oy, prim, color, f)) return false;
  op.kind = kPrimTile;
  op.color = color;
  const int32_t box[4] = {f.left, f.top, f.left + f.w, f.top + f.h};
  std::memcpy(op.box, box, sizeof box);
  op.cover = f.a == 255;
  return true;
}

void SetTargetClip(HGraph& target, const int16_t (&clip)[4]) {
  target.clipLeft = clip[0];
  target.clipTop = clip[1];
  target.clipRight = clip[2];
  target.clipBottom = clip[3];
}

// Draw the steps into the target, each under its own clip rectangle cut to `limit` (the whole
// target when null); steps that cannot reach `limit` are passed over. The target's clip
// rectangle is left as the walk set it.
void Replay(HGraph& target, const HDrawOp* ops, int count, const int32_t (*limit)[4]) {
  const int16_t walked[4] = {target.clipLeft, target.clipTop, target.clipRight, target.clipBottom};
  for (int i = 0; i < count; ++i) {
    const HDrawOp& op = ops[i];
    if (EmptyBox(op.box)) continue;
    int16_t clip[4] = {op.clip[0], op.clip[1], op.clip[2], op.clip[3]};
    if (limit) {
      if (!Overlap(op.box, *limit)) continue;
      clip[0] = int16_t(std::max<int32_t>(clip[0], (*limit)[0]));
      clip[1] = int16_t(std::max<int32_t>(clip[1], (*limit)[1]));
      clip[2] = int16_t(std::min<int32_t>(clip[2], (*limit)[2]));
      clip[3] = int16_t(std::min<int32_t>(clip[3], (*limit)[3]));
    }
    SetTargetClip(target, clip);
    if (op.kind == kPrimTile) FillRect(target, op.ox, op.oy, op.prim, op.color);
    else DrawGraph(target, op.ox, op.oy, op.prim, *op.source, op.view);
  }
  SetTargetClip(target, walked);
}

// The colour matrix as drawing all the steps in order leaves it, also where only some of them
// were drawn.
void ApplyAlphaFactors(HGraph& target, const HDrawOp* ops, int count) {
  for (int i = 0; i < count; ++i)
    if (ops[i].transformed) SetAlphaFactor(target, ops[i].prim);
}

bool SameOp(const HDrawOp& a, const HDrawOp& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void HDamage::Add(const int32_t (&box)[4]) {
  if (EmptyBox(box)) return;
  int32_t r[4] = {box[0], box[1], box[2], box[3]};
  // The rectangles stay disjoint (a pixel drawn twice would be blended twice): the new one
  // swallows every rectangle it overlaps, and when the table is full, the one whose union
  // with it is smallest.
  for (;;) {
    bool merged = false;
    for (int i = 0; i < count && !merged; ++i) {
      if (!Overlap(rects[i], r)) continue;
      Unite(r, rects[i]);
      std::memcpy(rects[i], rects[--count], sizeof rects[i]);
      merged = true;
    }
    if (merged) continue;
    if (count < kMaxRects) break;
    int best = 0;
    int64_t bestArea = -1;
    for (int i = 0; i < count; ++i) {
      int32_t u[4] = {r[0], r[1], r[2], r[3]};
      Unite(u, rects[i]);
      if (bestArea < 0 || Area(u) < bestArea) best = i, bestArea = Area(u);
    }
    Unite(r, rects[best]);
    std::memcpy(rects[best], rects[--count], sizeof rects[best]);
  }
  std::memcpy(rects[count++], r, sizeof r);
}

void HDamage::All(int width, int height) {
  count = 0;
  const int32_t all[4] = {0, 0, width, height};
  Add(all);
}

void HScene::AllocateFrame(int width, int height) {
  for (auto& list : frame.ops)
    if (!list) list = std::make_unique_for_overwrite<HDrawOp[]>(HFrameCache::kOpCapacity);  // written before read
  if (width > 0 && height > 0) {
    // The copy of the picture before a frame is a screen of pixels: counted like a surface.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    ReserveMemory(bytes);
    ReleaseMemory(frame.beforeCounted);
    frame.beforeCounted = bytes;
    frame.beforeSize = size_t(width) * size_t(height);
    frame.before = std::make_unique_for_overwrite<uint32_t[]>(frame.beforeSize);
  }
  frame.valid = false;
}

void HScene::DrawScene(HGraph& target) {
  if (!frame.ops[0]) AllocateFrame(0, 0);
  HDrawOp* ops = frame.ops[frame.current].get();
  int count = 0;
  frame.overflow = false;
  DrawPrim(target, 0, 0, 0, 0, ops, count);
  Replay(target, ops, count, nullptr);
  ApplyAlphaFactors(target, ops, count);
  // Drawn outside the frame cache: the next frame is drawn whole.
  frame.valid = false;
}

// Only the frame's changes are drawn where that gives the same pixels as drawing it whole:
// - when a step covers the whole target with pixels that do not depend on what lies below
//   (an opaque picture copied, an opaque fill), every pixel of the frame depends only on the
//   steps; the steps that differ from the last frame's (those between the common first and
//   last steps) mark the rectangles that can change, and only those are drawn anew;
// - otherwise the frame is drawn whole (pixels blend with the last frame's); when its steps
//   are the last frame's, it is compared with the picture before it, and once drawing the
//   same steps again changes nothing, such frames are not drawn at all.
// The target must hold exactly what the last frame left there (its revision tells whether
// anything else wrote into it since), else the frame is drawn whole.
void HScene::DrawFrame(HGraph& target) {
  HFrameCache& f = frame;
  if (!f.ops[0]) AllocateFrame(0, 0);
  HDrawOp* now = f.ops[f.current].get();
  const HDrawOp* last = f.ops[1 - f.current].get();
  const int lastCount = f.count[1 - f.current];
  const bool held = f.valid && f.target == &target && f.targetPixels == target.pixels &&
                    f.targetWidth == target.width && f.targetHeight == target.height &&
                    f.targetRevision == target.revision;
  int n = 0;
  f.overflow = false;
  DrawPrim(target, 0, 0, 0, 0, now, n);
  f.damage.count = 0;
  const int32_t whole[4] = {0, 0, target.width, target.height};

  bool covered = false;
  for (int i = 0; i < n && !covered; ++i)
    covered = now[i].cover && std::memcmp(now[i].box, whole, sizeof whole) == 0;
  const bool sameSteps = n == lastCount && std::memcmp(now, last, sizeof(HDrawOp) * size_t(n)) == 0;

  if (f.overflow || !held) {
    Replay(target, now, n, nullptr);
    f.damage.All(target.width, target.height);
    f.steady = false;
    ++f.wholeFrames;
  } else if (covered) {
    int a = 0, b = 0;
    while (a < n && a < lastCount && SameOp(now[a], last[a])) ++a;
    while (b < n - a && b < lastCount - a && SameOp(now[n - 1 - b], last[lastCount - 1 - b])) ++b;
    if (n == lastCount) {
      // As many steps as before: each step that differs from its counterpart marks its old
      // and new boxes; a step equal to its counterpart draws the same pixels in both frames.
      for (int i = a; i < n - b; ++i) {
        if (SameOp(now[i], last[i])) continue;
        f.damage.Add(now[i].box);
        f.damage.Add(last[i].box);
      }
    } else {
      // Steps came or went: everything between the common first and last steps.
      for (int i = a; i < n - b; ++i) f.damage.Add(now[i].box);
      for (int i = a; i < lastCount - b; ++i) f.damage.Add(last[i].box);
    }
    for (int r = 0; r < f.damage.count; ++r) {
      f.damage.rects[r][0] = std::max(f.damage.rects[r][0], 0);
      f.damage.rects[r][1] = std::max(f.damage.rects[r][1], 0);
      f.damage.rects[r][2] = std::min<int32_t>(f.damage.rects[r][2], target.width);
      f.damage.rects[r][3] = std::min<int32_t>(f.damage.rects[r][3], target.height);
    }
    for (int r = 0; r < f.damage.count; ++r) Replay(target, now, n, &f.damage.rects[r]);
    if (f.damage.count == 0) ++f.skippedFrames;
    else ++f.partialFrames;
    f.steady = false;
  } else if (sameSteps && f.steady) {
    ++f.skippedFrames;
  } else if (sameSteps && f.beforeSize == size_t(target.width) * size_t(target.height) && target.pixels) {
    std::memcpy(f.before.get(), target.pixels, f.beforeSize * 4);
    Replay(target, now, n, nullptr);
    int first = -1, lastRow = -1;
    for (int y = 0; y < target.height; ++y) {
      if (std::memcmp(&f.before[size_t(y) * size_t(target.width)], target.Row(y), size_t(target.width) * 4) == 0)
        continue;
      if (first < 0) first = y;
      lastRow = y;
    }
    if (first >= 0) {
      const int32_t band[4] = {0, first, target.width, lastRow + 1};
      f.damage.Add(band);
    }
    f.steady = first < 0;
    ++f.wholeFrames;
  } else {
    // Pixels no step reaches keep what they were.
    Replay(target, now, n, nullptr);
    for (int i = 0; i < n; ++i) f.damage.Add(now[i].box);
    f.steady = false;
    ++f.wholeFrames;
  }
  ApplyAlphaFactors(target, now, n);
  f.count[f.current] = n;
  f.current = 1 - f.current;
  f.target = &target;
  f.targetPixels = target.pixels;
  f.targetWidth = target.width;
  f.targetHeight = target.height;
  f.drawnRevision = target.revision;
}

void HScene::FinishFrame(const HGraph& target) {
  HFrameCache& f = frame;
  const bool untouched = target.revision == f.drawnRevision;
  if (!untouched) f.damage.All(target.width, target.height);
  f.valid = untouched && !f.overflow;
  f.targetRevision = target.revision;
}

// Following a link copies x, y and alpha into each prim of the chain; a chain that comes back
// to a prim already on it is cut there (see LinkEnd). A group nested deeper than the table
// has prims can only come from a damaged table and is not drawn. Clip prims set the target's
// clip rectangle at once; every other prim becomes a drawing step under the clip in force.
void HScene::DrawPrim(HGraph& target, int p, int ox, int oy, int depth, HDrawOp* ops, int& count) {
  if (depth > kPrimCount) return;
  HPrim* prim = &prims[p];
  if (!prim->visible) return;
  if (prim->link != -1) {
    const int end = LinkEnd(p);
    for (int q = p; q != end;) {
      HPrim& next = prims[prims[q].link];
      next.x = prims[q].x;
      next.y = prims[q].y;
      next.alpha = prims[q].alpha;
      if (!next.visible) return;
      q = prims[q].link;
    }
    prim = &prims[end];
  }
  if (prim->kind == kPrimGroup) {
    const int gx = ox + prim->x, gy = oy + prim->y;
    int c = prim->firstChild;
    for (int n = 0; c >= 0 && c < kPrimCount && n < kPrimCount; ++n) {
      const int next = prims[c].next;  // read first: drawing a child may not move it, but be safe
      DrawPrim(target, c, gx, gy, depth + 1, ops, count);
      c = next;
    }
    return;
  }
  if (prim->kind == kPrimClip) {
    SetClip(target, ox + prim->x, oy + prim->y, prim->w, prim->h);
    return;
  }
  if (count == HFrameCache::kOpCapacity) {
    // More steps than the table holds (only a damaged table): draw those so far, go on.
    Replay(target, ops, count, nullptr);
    count = 0;
    frame.overflow = true;
  }
  HDrawOp& op = ops[count];
  op = HDrawOp{};
  op.prim = *prim;
  op.ox = ox;
  op.oy = oy;
  const int16_t clip[4] = {target.clipLeft, target.clipTop, target.clipRight, target.clipBottom};
  std::memcpy(op.clip, clip, sizeof clip);
  bool made = false;
  switch (prim->kind) {
    case kPrimTile: {
      uint32_t color = messageWindowColor;
      if (prim->color >= 0 && prim->color < kColorCount) color = colors[prim->color];
      else if (prim->color != -1) break;
      if (prim->alpha != 0) made = TileOp(target, ox, oy, *prim, color, op);
      break;
    }
    case kPrimSprite:
      if (prim->graph >= 0 && prim->graph < kGraphCount) made = GraphOp(target, ox, oy, *prim, graphs[prim->graph], view, op);
      break;
    case kPrimText:
      if (prim->styler >= 0 && prim->styler < 8 && textSurfaces[prim->styler])
        made = GraphOp(target, ox, oy, *prim, *textSurfaces[prim->styler], view, op);
      break;
    default:
      break;
  }
  if (made) ++count;
}
