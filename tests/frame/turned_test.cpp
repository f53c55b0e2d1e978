// Turned and scaled pictures composed by the engine's own loop give pixman's very pixels:
// every byte of the target, for turns, scales, perspective, constant alphas, premultiplied and
// opaque pictures, source rectangles and clip rectangles.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gfx/render.h"
#include "gfx/scene.h"
#include "gfx_test_util.h"

namespace {

// One draw to be made twice, by the engine's loop and by pixman. Rotation is in tenths of a degree
// and scale in thousandths, so {300, 1000, 1000} is a turn of 30 degrees at natural size. The four
// flags choose the picture and switch on one extra feature each.
struct Case {
  int rotation, scaleX, scaleY, alpha;
  bool alphaPicture, perspective, sourceRect, clip;
};

class TurnedDraws : public ::testing::Test {
 protected:
  // The choice of loop outlives the fixture and each case ends with pixman selected, so it is put
  // back for the tests that follow.
  void TearDown() override { SetOwnTurnedDraws(true); }

  // The picture: premultiplied (a soft disc with varied colours, transparent corners) or
  // opaque noise.
  static void Picture(HGraph& g, bool alpha, uint32_t seed) {
    // A fixed seed makes both draws of a case start from the same picture.
    std::mt19937 rng(seed);
    const int w = 61, h = 47;
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t r = rng();
        const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
        const double e = 1.0 - dx * dx - dy * dy;
        // The rim fades over the last 0.3 of e: at e = 0.15 the alpha is 0.15 / 0.3 · 255 = 127,
        // from 0.3 inwards it is 255, and the corners, where e is negative, get 0.
        const uint32_t a = alpha ? (e <= 0 ? 0 : e > 0.3 ? 255 : uint32_t(e / 0.3 * 255)) : 255;
        // Scaling by a / 255 keeps every colour byte at or below alpha, as premultiplied data
        // requires. With a = 255 the noise is unchanged.
        px[size_t(y) * w + x] = Px((r & 0xFF) * a / 255, (r >> 8 & 0xFF) * a / 255, (r >> 16 & 0xFF) * a / 255, a);
      }
    MakeGraph(g, w, h, alpha, px);
    g.originX = 30, g.originY = 23;
  }

  static void Background(HGraph& back, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < back.width * back.height; ++i) back.pixels[i] = rng();  // alpha bytes too
  }

  std::vector<uint32_t> Draw(const Case& c, bool own) { return DrawAt(c, own, 0, 0); }

  // The same with the sprite moved by (dx, dy) from the target's centre.
  std::vector<uint32_t> DrawAt(const Case& c, bool own, int dx, int dy) {
    SetOwnTurnedDraws(own);
    HGraph back, picture;
    back.CreateSurface(160, 120, PixelFormat32bppRGB);
    Background(back, 7);
    Picture(picture, c.alphaPicture, 11);
    HPrim p = Sprite(0, 80 + dx, 60 + dy, c.alpha);
    p.rotation = int16_t(c.rotation);
    p.scaleX = int16_t(c.scaleX);
    p.scaleY = int16_t(c.scaleY);
    if (c.perspective) {
      p.drawFlags |= kDrawPerspective;
      p.z = 1500;
    }
    if (c.sourceRect) {
      p.drawFlags |= kDrawSourceRect;
      p.u = 5, p.v = -3, p.w = 40, p.h = 44;
    }
    if (c.clip) SetClip(back, 50, 20, 70, 65);
    HView view;
    view.clientWidth = 160, view.clientHeight = 120;
    DrawGraph(back, 3, -2, p, picture, view);
    return Pixels(back);
  }
};

TEST_F(TurnedDraws, OwnLoopGivesPixmansPixels) {
  // Turns of 1 and 3599 are the smallest in each direction. The cases with rotation 0 reach the
  // transformed path by scale or perspective alone.
  const Case cases[] = {
      {300, 1000, 1000, 255, true, false, false, false},  {450, 1000, 1000, 255, true, false, false, false},
      {1, 1000, 1000, 255, true, false, false, false},    {3599, 1000, 1000, 200, true, false, false, false},
      {900, 1000, 1000, 255, false, false, false, false}, {1800, 1500, 700, 255, true, false, false, false},
      {0, 2000, 2000, 255, true, false, false, false},    {0, 500, 500, 128, false, false, false, false},
      {0, 1000, 1333, 255, true, false, false, true},     {1234, 2700, 2700, 90, true, false, true, true},
      {2700, 1000, 1000, 255, false, false, true, false}, {77, 1000, 1000, 255, true, true, false, false},
      {0, 1000, 1000, 255, true, true, false, false},     {600, 333, 1777, 1, true, false, false, true},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t> own = Draw(c, true), pixman = Draw(c, false);
    int differ = 0;
    // Whole pixels are compared, so a difference in the unused alpha byte counts as well.
    for (size_t i = 0; i < own.size(); ++i) differ += own[i] != pixman[i];
    EXPECT_EQ(differ, 0) << "rotation " << c.rotation << " scale " << c.scaleX << "x" << c.scaleY << " alpha "
                         << c.alpha << (c.alphaPicture ? " premultiplied" : " opaque")
                         << (c.perspective ? " perspective" : "") << (c.sourceRect ? " source rect" : "")
                         << (c.clip ? " clipped" : "");
    // And the draw really drew something.
    HGraph back;
    back.CreateSurface(160, 120, PixelFormat32bppRGB);
    Background(back, 7);
    int changed = 0;
    for (size_t i = 0; i < own.size(); ++i) changed += own[i] != back.pixels[i];
    // Two untouched targets would also be equal, so at least 101 of the 19200 pixels must differ
    // from the bare background.
    EXPECT_GT(changed, 100) << c.rotation;
  }
}

// The rows are cut to the columns whose texels can reach the picture: every turn, scale and
// place (also mostly off the target, and at angles where a row runs along an axis) still gives
// pixman's very pixels.
TEST_F(TurnedDraws, RowsCutToThePictureGivePixmansPixelsEverywhere) {
  std::mt19937 rng(2024);
  const int rotations[] = {0, 900, 1800, 2700, 1, 3599, 450, 1350, 2250, 3150};
  for (int i = 0; i < 120; ++i) {
    Case c{};
    c.rotation = i < 10 ? rotations[i] : int(rng() % 3600);
    c.scaleX = 200 + int(rng() % 3000);
    c.scaleY = i % 3 == 0 ? c.scaleX : 200 + int(rng() % 3000);
    c.alpha = i % 4 == 0 ? int(1 + rng() % 254) : 255;
    c.alphaPicture = i % 5 != 0;
    c.sourceRect = i % 7 == 0;
    c.clip = i % 6 == 0;
    const int dx = int(rng() % 241) - 120, dy = int(rng() % 181) - 90;  // the picture's place moves off the target
    const std::vector<uint32_t> own = DrawAt(c, true, dx, dy), pixman = DrawAt(c, false, dx, dy);
    int differ = 0;
    for (size_t k = 0; k < own.size(); ++k) differ += own[k] != pixman[k];
    EXPECT_EQ(differ, 0) << "case " << i << " rotation " << c.rotation << " scale " << c.scaleX << "x" << c.scaleY
                         << " at " << dx << "," << dy;
  }
}

}  // namespace
