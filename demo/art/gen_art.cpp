// Draws the demo game's pictures as PNG files: a room background, two characters with soft
// alpha edges, a stone tile and a star sprite meant to be rotated. Everything is computed
// (shapes sampled 4 × 4 per pixel), so the build needs no binary art.
//
//   demo_art_gen OUTDIR          writes OUTDIR/room.png hero.png heroine.png tile.png star.png
//   demo_art_gen --motion OUTDIR writes the motion show's pictures: mascot.png (a round
//                                creature whose eyes are a parts region), eyes.png (its three
//                                eye frames, a vertical strip), spark0-2.png (animation frames)
//                                and wipe.png (the greyscale mask of a dissolve)
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/png.h"

namespace {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

uint32_t Pack(const Rgba& c) {
  auto q = [](double v) { return uint32_t(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255)); };
  return q(c.b) | q(c.g) << 8 | q(c.r) << 16 | q(c.a) << 24;
}

// A picture whose colour at (x, y) is `shade`, averaged over 4 × 4 samples per pixel.
bool Draw(const std::string& file, int w, int h, const std::function<Rgba(double, double)>& shade) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgba sum;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const Rgba c = shade(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
          sum.r += c.r * c.a, sum.g += c.g * c.a, sum.b += c.b * c.a, sum.a += c.a;
        }
      Rgba avg;
      if (sum.a > 0) avg = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / 16};
      px[size_t(y) * w + x] = Pack(avg);
    }
  std::string error;
  if (!WritePng(file.c_str(), px.data(), w, h, w * 4, true, error)) {
    std::fprintf(stderr, "demo_art_gen: %s\n", error.c_str());
    return false;
  }
  return true;
}

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1;
}

Rgba Room(double x, double y) {
  const double W = 800;
  // Wall with a soft vertical light, a window with an evening sky, a wooden floor.
  Rgba c{0.86 - 0.2 * std::fabs(x / W - 0.5), 0.78 - 0.15 * std::fabs(x / W - 0.5), 0.66, 1};
  if (x > 470 && x < 730 && y > 70 && y < 330) {
    const double t = (y - 70) / 260;
    c = {0.95 - 0.3 * t, 0.55 + 0.2 * t, 0.45 + 0.4 * t, 1};
    if (InEllipse(x, y, 640, 250, 38, 38)) c = {1, 0.85, 0.55, 1};
    if (std::fabs(x - 600) < 5 || std::fabs(y - 200) < 5) c = {0.35, 0.24, 0.16, 1};
  }
  if ((x > 460 && x < 740 && (std::fabs(y - 65) < 6 || std::fabs(y - 335) < 6)) ||
      (y > 60 && y < 340 && (std::fabs(x - 465) < 6 || std::fabs(x - 735) < 6)))
    c = {0.35, 0.24, 0.16, 1};
  if (y > 440) {
    const double plank = std::fmod(x + (int(y / 40) % 2) * 70, 140);
    const double shade = 0.55 + 0.08 * std::sin(x * 0.05 + y * 0.3) - (plank < 3 ? 0.2 : 0);
    c = {shade, shade * 0.66, shade * 0.4, 1};
  }
  if (y > 430 && y <= 440) c = {0.3, 0.2, 0.13, 1};
  return c;
}

// A standing figure, 400 × 600: hair, face, body; `hue` tints the clothes.
Rgba Figure(double x, double y, Rgba clothes, Rgba hair, bool longHair) {
  Rgba c;
  const Rgba skin{0.98, 0.84, 0.72, 1};
  // Body: a rounded trapezoid from the shoulders down.
  if (y > 230 && y < 600) {
    const double half = 70 + (y - 230) * 0.28;
    if (std::fabs(x - 200) < half && !(y < 260 && std::fabs(x - 200) > half - (260 - y))) c = clothes;
    if (std::fabs(x - 200) < half && std::fabs(x - 200) > half - 6) c = {clothes.r * 0.7, clothes.g * 0.7, clothes.b * 0.7, 1};
  }
  // Neck and head.
  if (std::fabs(x - 200) < 22 && y > 190 && y < 245) c = skin;
  if (longHair && InEllipse(x, y, 200, 170, 98, 150) && y > 120) c = hair;
  if (InEllipse(x, y, 200, 140, 72, 86)) c = skin;
  // Eyes and mouth.
  if (InEllipse(x, y, 174, 145, 9, 12) || InEllipse(x, y, 226, 145, 9, 12)) c = {0.15, 0.12, 0.25, 1};
  if (InEllipse(x, y, 200, 188, 14, 4)) c = {0.8, 0.35, 0.35, 1};
  // Hair on top.
  if (InEllipse(x, y, 200, 110, 82, 62) && y < 118 + 10 * std::sin(x * 0.12)) c = hair;
  return c;
}

Rgba Tile(double x, double y) {
  // A 64 × 64 stone pattern, seamless: four stones with mortar between them.
  const double fx = std::fmod(x, 32), fy = std::fmod(y, 32);
  const double edge = std::fmin(std::fmin(fx, 32 - fx), std::fmin(fy, 32 - fy));
  const double grain = 0.05 * std::sin(x * 0.9) * std::cos(y * 0.7);
  if (edge < 2) return {0.42, 0.4, 0.38, 1};
  const double lit = 0.62 + grain + (edge < 5 ? (fx < fy ? 0.1 : -0.1) : 0);
  return {lit, lit * 0.97, lit * 0.9, 1};
}

// Distance from (x, y) to the segment a-b.
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  double t = ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy);
  t = std::fmax(0, std::fmin(1, t));
  return std::hypot(x - (ax + t * vx), y - (ay + t * vy));
}

Rgba Star(double x, double y) {
  // A five-pointed star of radius 60 around (64, 64), outlined, transparent outside.
  double vx[10], vy[10];
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? 24 : 60, t = -M_PI / 2 + i * M_PI / 5;
    vx[i] = 64 + r * std::cos(t), vy[i] = 64 + r * std::sin(t);
  }
  bool inside = false;
  double edge = 1e9;
  for (int i = 0, j = 9; i < 10; j = i++) {
    if ((vy[i] > y) != (vy[j] > y) && x < (vx[j] - vx[i]) * (y - vy[i]) / (vy[j] - vy[i]) + vx[i]) inside = !inside;
    edge = std::fmin(edge, SegmentDistance(x, y, vx[i], vy[i], vx[j], vy[j]));
  }
  if (!inside) return {};
  if (edge < 4) return {0.7, 0.4, 0.05, 1};
  const double r = std::hypot(x - 64, y - 64);
  return {1, 0.9 - 0.3 * r / 60, 0.2, 1};
}


// ---- the motion show ----

// The mascot, 160 × 160: a round face with soft edges. Its eye band (96 × 28 at (32, 56)) is
// uniformly coloured face with the eyes drawn by Eyes, so a parts frame can replace it whole.
const Rgba kFace{1.0, 0.78, 0.3, 1};

// The eye band, 96 × 28; frame 0 open, 1 half shut, 2 shut.
Rgba Eyes(double x, double y, int frame) {
  Rgba c = kFace;
  for (double cx : {24.0, 72.0}) {
    const double cy = 14;
    if (frame == 2) {
      if (std::fabs(y - cy - 2) < 1.6 && std::fabs(x - cx) < 11) c = {0.35, 0.2, 0.1, 1};
      continue;
    }
    if (!InEllipse(x, y, cx, cy, 12, 11)) continue;
    if (frame == 1 && y < cy) {
      c = {0.9, 0.62, 0.22, 1};  // the lid
      continue;
    }
    c = {1, 1, 1, 1};
    if (InEllipse(x, y, cx + 2, cy + 1, 5, 6)) c = {0.15, 0.1, 0.2, 1};
  }
  return c;
}

Rgba Mascot(double x, double y) {
  if (!InEllipse(x, y, 80, 80, 75, 75)) return {};
  if (x >= 32 && x < 128 && y >= 56 && y < 84) return Eyes(x - 32, y - 56, 0);
  Rgba c = kFace;
  if (InEllipse(x, y, 80, 108, 18, 8) && y > 106) c = {0.75, 0.25, 0.2, 1};  // the mouth
  if (!InEllipse(x, y, 80, 80, 71, 71)) c = {0.8, 0.5, 0.1, 1};              // the rim
  return c;
}

// A four-pointed spark of radius r around (24, 24).
Rgba Spark(double x, double y, double r) {
  const double dx = std::fabs(x - 24), dy = std::fabs(y - 24);
  if (std::sqrt(dx) + std::sqrt(dy) > std::sqrt(r)) return {};
  return {1, 1, 0.75 - 0.4 * std::hypot(dx, dy) / r, 1};
}

// The dissolve's mask: the centre of the screen changes first, with a ripple in the edge.
Rgba Wipe(double x, double y) {
  const double d = std::hypot(x - 400, (y - 300) * 1.33) / 500 + 0.04 * std::sin(std::atan2(y - 300, x - 400) * 9);
  const double v = std::fmax(0, std::fmin(1, 1 - d));
  return {v, v, v, 1};
}

bool DrawMotionArt(const std::string& out) {
  bool ok = Draw(out + "/mascot.png", 160, 160, Mascot);
  ok = ok && Draw(out + "/eyes.png", 96, 28 * 3, [](double x, double y) { return Eyes(x, std::fmod(y, 28), int(y / 28)); });
  for (int i = 0; i < 3 && ok; ++i)
    ok = Draw(out + "/spark" + std::to_string(i) + ".png", 48, 48, [i](double x, double y) { return Spark(x, y, 8 + 7 * i); });
  return ok && Draw(out + "/wipe.png", 800, 600, Wipe);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--motion") return DrawMotionArt(argv[2]) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_art_gen [--motion] OUTDIR\n");
    return 2;
  }
  const std::string out = argv[1];
  bool ok = Draw(out + "/room.png", 800, 600, Room);
  ok = ok && Draw(out + "/hero.png", 400, 600, [](double x, double y) {
    return Figure(x, y, {0.25, 0.35, 0.7, 1}, {0.2, 0.15, 0.1, 1}, false);
  });
  ok = ok && Draw(out + "/heroine.png", 400, 600, [](double x, double y) {
    return Figure(x, y, {0.85, 0.4, 0.5, 1}, {0.55, 0.3, 0.15, 1}, true);
  });
  ok = ok && Draw(out + "/tile.png", 64, 64, Tile);
  ok = ok && Draw(out + "/star.png", 128, 128, Star);
  return ok ? 0 : 1;
}
