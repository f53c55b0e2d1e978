// Rendering: BlitGraph, DrawGraph (pixman for transformed draws), FillRect, SetClip, and the
// scene walk HScene::DrawScene / DrawPrim.
#include "gfx/render.h"

#include <pixman.h>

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

void BlitGraph(HGraph& target, int ox, int oy, const HPrim& prim, const HGraph& source, const HView& view) {
  if (!source.allocated || !target.allocated) return;
  int dx = ox + prim.x + source.offsetX;
  int dy = oy + prim.y + source.offsetY;
  if (prim.drawFlags & kDrawPerspective) {
    int px, py;
    Pivot(prim, source, px, py);
    dx += -px + view.clientWidth / 2 - Div(int64_t(view.viewX) * 1000, prim.scaleX);
    dy += -py + view.clientHeight / 2 - Div(int64_t(view.viewY) * 1000, prim.scaleY);
  }
  HSourceRect r;
  if (!SourceRectFor(prim, source, r)) return;
  dx += r.shiftX;
  dy += r.shiftY;
  int su = r.su, sv = r.sv, sw = r.sw, sh = r.sh;
  if (!ClipToTarget(target, dx, dy, sw, sh, su, sv)) return;

  const int k = prim.alpha;
  for (int row = 0; row < sh; ++row) {
    uint32_t* d = target.Row(dy + row) + dx;
    const uint32_t* s = source.Row(sv + row) + su;
    if (!source.hasAlpha) {
      if (k == 255) CopyRow(d, s, sw);
      else BlendOpaqueRow(d, s, sw, k);
    } else {
      if (k == 255) BlendAlphaRow(d, s, sw);
      else BlendAlphaConstRow(d, s, sw, k);
    }
  }
}

void FillRect(HGraph& target, int ox, int oy, const HPrim& rect, uint32_t color) {
  if (!target.allocated) return;
  int left = ox + rect.x, top = oy + rect.y, w = rect.w, h = rect.h, unusedX = 0, unusedY = 0;
  if (!ClipToTarget(target, left, top, w, h, unusedX, unusedY)) return;
  const int a = rect.alpha * int(color >> 24) / 255;
  for (int row = 0; row < h; ++row) {
    uint32_t* d = target.Row(top + row) + left;
    if (a == 255) FillRow(d, w, color | 0xFF000000u);
    else BlendFillRow(d, w, color, a);
  }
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
// surface before a transformed draw; it grows to the largest such source and is kept.
struct Scratch {
  uint32_t* pixels = nullptr;
  size_t count = 0;
  ~Scratch() { std::free(pixels); }
  uint32_t* Get(size_t n) {
    if (n > count) {
      void* p = std::realloc(pixels, n * 4);
      if (!p) return nullptr;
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
void CompositeParallelogram(HGraph& target, const HGraph& source, const HSourceRect& r, const double p[3][2],
                            int alpha) {
  // Forward map from the source rectangle's pixel space onto the target.
  const double ax = (p[1][0] - p[0][0]) / r.sw, ay = (p[1][1] - p[0][1]) / r.sw;
  const double bx = (p[2][0] - p[0][0]) / r.sh, by = (p[2][1] - p[0][1]) / r.sh;
  const double det = ax * by - bx * ay;
  if (!std::isfinite(det) || std::fabs(det) < 1e-9) return;
  // Inverse: target → source.
  const double ia = by / det, ib = -bx / det, ic = -ay / det, id = ax / det;
  const double tx = -(ia * p[0][0] + ib * p[0][1]), ty = -(ic * p[0][0] + id * p[0][1]);
  // pixman's matrix holds 16.16 fixed-point numbers; a map beyond them draws nothing.
  for (double v : {ia, ib, ic, id, tx, ty})
    if (!std::isfinite(v) || std::fabs(v) > 30000) return;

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
  if (x1 <= x0 || y1 <= y0) return;

  pixman_image_t* src = SourceImage(source, r);
  if (!src) return;
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = Fixed(ia);
  t.matrix[0][1] = Fixed(ib);
  t.matrix[0][2] = Fixed(tx);
  t.matrix[1][0] = Fixed(ic);
  t.matrix[1][1] = Fixed(id);
  t.matrix[1][2] = Fixed(ty);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);

  pixman_image_t* mask = nullptr;
  if (alpha != 255) {
    const pixman_color_t c{0, 0, 0, static_cast<uint16_t>(alpha * 0x101)};
    mask = pixman_image_create_solid_fill(&c);
  }
  pixman_image_composite32(PIXMAN_OP_OVER, src, mask, target.image, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(src);
}

}  // namespace

// A perspective prim at or behind the viewer (z − viewZ ≤ 0) is not drawn: no sensible size
// or place exists for it, and it reappears as soon as it is in front of the view again.
void DrawGraph(HGraph& target, int ox, int oy, const HPrim& prim, const HGraph& source, const HView& view) {
  if (!source.allocated || prim.alpha == 0 || !target.allocated) return;
  const bool perspective = (prim.drawFlags & kDrawPerspective) != 0;
  const int depth = prim.z - view.viewZ;
  if (perspective && depth <= 0) return;
  if (prim.rotation == 0 &&
      ((!perspective && prim.scaleX == 1000 && prim.scaleY == 1000) ||
       (perspective && prim.scaleX == prim.z && prim.scaleY == prim.z && view.viewZ == 0))) {
    BlitGraph(target, ox, oy, prim, source, view);
    return;
  }
  if (!target.image) return;
  int px, py;
  Pivot(prim, source, px, py);
  HSourceRect r;
  if (!SourceRectFor(prim, source, r)) return;
  const double x0 = source.offsetX - px + r.shiftX, y0 = source.offsetY - py + r.shiftY;

  Affine m;
  if (prim.rotation != 0) m = Rotation(prim.rotation * 0.1);
  if (perspective) {
    if (prim.scaleX == 0 || prim.scaleY == 0) return;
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
  // The alpha factor is kept in the target's colour matrix, as the last draw left it.
  if (prim.alpha != 255) target.colorMatrix[3][3] = prim.alpha * (1.0f / 255.0f);
  CompositeParallelogram(target, source, r, p, prim.alpha);
}

// ---- the scene ----

void HScene::DrawScene(HGraph& target) { DrawPrim(target, 0, 0, 0, 0); }

// Following a link copies x, y and alpha into each prim of the chain; a chain that comes back
// to a prim already on it is cut there (see LinkEnd). A group nested deeper than the table
// has prims can only come from a damaged table and is not drawn.
void HScene::DrawPrim(HGraph& target, int p, int ox, int oy, int depth) {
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
  switch (prim->kind) {
    case kPrimGroup: {
      const int gx = ox + prim->x, gy = oy + prim->y;
      int c = prim->firstChild;
      for (int n = 0; c >= 0 && c < kPrimCount && n < kPrimCount; ++n) {
        const int next = prims[c].next;  // read first: drawing a child may not move it, but be safe
        DrawPrim(target, c, gx, gy, depth + 1);
        c = next;
      }
      break;
    }
    case kPrimTile: {
      uint32_t color = messageWindowColor;
      if (prim->color >= 0 && prim->color < kColorCount) color = colors[prim->color];
      else if (prim->color != -1) break;
      if (prim->alpha != 0) FillRect(target, ox, oy, *prim, color);
      break;
    }
    case kPrimSprite:
      if (prim->graph >= 0 && prim->graph < kGraphCount) DrawGraph(target, ox, oy, *prim, graphs[prim->graph], view);
      break;
    case kPrimText:
      if (prim->styler >= 0 && prim->styler < 8 && textSurfaces[prim->styler])
        DrawGraph(target, ox, oy, *prim, *textSurfaces[prim->styler], view);
      break;
    case kPrimClip:
      SetClip(target, ox + prim->x, oy + prim->y, prim->w, prim->h);
      break;
    default:
      break;
  }
}
