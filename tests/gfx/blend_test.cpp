// The pixel rules, byte by byte, and the vector loops against them.
#include <gtest/gtest.h>

#include <random>

#include "gfx/blend.h"
#include "gfx/render.h"
#include "gfx_test_util.h"

namespace {

// One source pixel laid over one target pixel d. sourceAlpha chooses between the opaque and the
// premultiplied rule, and k is the constant alpha from 0 to 255. Only k = 255 with an opaque
// source is a plain copy; the weights otherwise add up to 255 but are divided by 256, which is why
// even k = 0 darkens the target.
struct RuleCase {
  const char* name;
  bool sourceAlpha;
  int k;
  uint32_t s, d, expected;
};

// Expected bytes worked out by hand from the four rules.
const RuleCase kRules[] = {
    {"opaque copy", false, 255, Px(1, 2, 3, 4), Px(9, 9, 9, 9), Px(1, 2, 3, 4)},
    // (200·128>>8) + (100·127>>8) = 100 + 49; 0 + (255·127>>8) = 126; 127 + 0; 127 + 126.
    {"opaque k=128", false, 128, Px(200, 0, 255, 255), Px(100, 255, 0, 255), Px(149, 126, 127, 253)},
    {"opaque k=0 darkens", false, 0, Px(255, 255, 255, 255), Px(0, 1, 128, 255), Px(0, 0, 127, 254)},
    // 255 − 128 = 127: 200·127>>8 = 99, 255·127>>8 = 126.
    {"alpha k=255", true, 255, Px(50, 100, 0, 128), Px(200, 200, 200, 255), Px(149, 199, 99, 254)},
    {"alpha k=255 saturates", true, 255, Px(255, 255, 255, 128), Px(255, 255, 255, 255), Px(255, 255, 255, 254)},
    {"alpha k=255 opaque source", true, 255, Px(7, 8, 9, 255), Px(200, 200, 200, 200), Px(7, 8, 9, 255)},
    {"alpha-0 source darkens by 255/256", true, 255, 0, Px(0, 1, 128, 255), Px(0, 0, 127, 254)},
    // s' = 50, 100, 25, a' = 100; 80·155>>8 = 48.
    {"alpha k=128", true, 128, Px(100, 200, 50, 200), Px(80, 80, 80, 80), Px(98, 148, 73, 148)},
};

// Runs every test once for each vector width. The width is set outside the fixture, so TearDown
// returns it to 8 and later tests don't inherit a narrower one.
class BlendWidths : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { SetBlendVectorWidth(GetParam()); }
  void TearDown() override { SetBlendVectorWidth(8); }
};

// Each rule through BlitGraph on a 4 × 4 target with a 2 × 2 source at (1, 1): the covered
// pixels take the rule's bytes, the others stay.
TEST_P(BlendWidths, BlitGraphRulesOnTinySurfaces) {
  for (const RuleCase& c : kRules) {
    SCOPED_TRACE(c.name);
    HGraph target, source;
    // A single pixel in the list makes MakeGraph fill the whole graph with it, so position inside
    // the source or target can't affect the expected bytes.
    MakeGraph(target, 4, 4, false, {c.d});
    MakeGraph(source, 2, 2, c.sourceAlpha, {c.s});
    BlitGraph(target, 0, 0, Sprite(0, 1, 1, c.k), source, HView{});
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // The 2 × 2 source covers columns and rows 1 and 2. The ring around it must keep c.d,
        // which catches a loop that writes past either end of a row.
        const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
        EXPECT_EQ(target.Row(y)[x], inside ? c.expected : c.d) << x << "," << y;
      }
  }
}

// A fill has two alphas, the prim's own and the top byte of the colour. They combine as alpha ·
// colour alpha / 255 before the pixels are blended.
struct FillCase {
  const char* name;
  int alpha;
  uint32_t color, d, expected;
};

// The colour has the same byte order as a pixel, blue lowest: 0xFF102030 gives b = 0x30, g = 0x20,
// r = 0x10.
const FillCase kFills[] = {
    {"opaque", 255, 0xFF102030u, Px(1, 2, 3, 4), Px(0x30, 0x20, 0x10, 255)},
    {"opaque colour, alpha byte forced", 255, 0xFF000000u | 0x00ABCDEFu, 0, Px(0xEF, 0xCD, 0xAB, 255)},
    // a = 128·255/255 = 128; d·127>>8 = 49; c'·128>>8 = 24, 16, 8, 64.
    {"half", 128, 0xFF102030u, Px(100, 100, 100, 100), Px(73, 65, 57, 113)},
    // colour alpha 0: a = 0, the pixels darken by 255/256.
    {"colour alpha 0", 255, 0x00FFFFFFu, Px(0, 1, 128, 255), Px(0, 0, 127, 254)},
    // a = 100·200/255 = 78: 200·177>>8 = 138, 255·78>>8 = 77 (b), 0 (g, r), 78·78>>8 = 23.
    {"prim alpha × colour alpha", 100, 0xC80000FFu, Px(200, 200, 200, 200), Px(215, 138, 138, 161)},
};

TEST_P(BlendWidths, FillRectRulesOnTinySurfaces) {
  for (const FillCase& c : kFills) {
    SCOPED_TRACE(c.name);
    HGraph target;
    MakeGraph(target, 4, 3, false, {c.d});
    HPrim r{};
    // The rectangle runs from row 1 to row 5 but the target ends at row 2, so only rows 1 and 2
    // may change.
    r.x = 1, r.y = 1, r.w = 2, r.h = 5, r.alpha = uint8_t(c.alpha);  // taller than the target: cut
    FillRect(target, 0, 0, r, c.color);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(target.Row(y)[x], (x >= 1 && x < 3 && y >= 1) ? c.expected : c.d) << x << "," << y;
  }
}

// The vector loops give the scalar rule's bytes for every length and mix of pixels,
// including the opaque and zero runs the loops treat specially.
TEST_P(BlendWidths, RowLoopsMatchTheRules) {
  std::mt19937 rng(42);
  // Every kind draws one random number, even the zero pixel, so the sequence advances equally
  // whatever kind is asked for.
  auto pixel = [&](int kind) -> uint32_t {
    const uint32_t r = rng();
    switch (kind) {
      case 0: return 0;
      case 1: return r | 0xFF000000u;
      case 2: {  // premultiplied
        const uint32_t a = r >> 24;
        return Px((r & 0xFF) * a / 255, (r >> 8 & 0xFF) * a / 255, (r >> 16 & 0xFF) * a / 255, a);
      }
      default: return r;  // not premultiplied: exercises saturation
    }
  };
  // Lengths from 0 to 41 cover the empty row, rows shorter than one vector, and every remainder
  // after up to five full steps of eight.
  for (int n = 0; n <= 41; ++n) {
    for (int mode = 0; mode < 5; ++mode) {
      std::vector<uint32_t> s(n), d(n);
      for (int i = 0; i < n; ++i) {
        // Modes 0 to 3 fill the row with one kind, which gives the long zero and opaque runs. Mode
        // 4 picks a kind per pixel, so a single vector can hold several.
        s[i] = pixel(mode < 4 ? mode : int(rng() % 4));
        d[i] = rng();
      }
      const int k = int(rng() % 256);
      const uint32_t c = rng();
      const int a = int(rng() % 256);
      // The row functions write in place, so out is reset from d before each one; otherwise a loop
      // would blend over the previous loop's result.
      std::vector<uint32_t> out = d;
      BlendOpaqueRow(out.data(), s.data(), n, k);
      for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], BlendOpaqueReference(d[i], s[i], k)) << n << " " << i;
      out = d;
      BlendAlphaRow(out.data(), s.data(), n);
      for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], BlendAlphaReference(d[i], s[i])) << n << " " << i;
      out = d;
      BlendAlphaConstRow(out.data(), s.data(), n, k);
      for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], BlendAlphaConstReference(d[i], s[i], k)) << n << " " << i;
      out = d;
      BlendFillRow(out.data(), n, c, a);
      for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], BlendFillReference(d[i], c, a)) << n << " " << i;
      out = d;
      FillRow(out.data(), n, c);
      for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], c);
      out = d;
      CopyRow(out.data(), s.data(), n);
      // The copy is compared as a whole vector, which also holds for n = 0, where both are empty.
      EXPECT_EQ(out, s);
    }
  }
}

// All three widths must give identical bytes, since the expected values don't depend on the
// parameter.
INSTANTIATE_TEST_SUITE_P(Widths, BlendWidths, ::testing::Values(1, 4, 8));

}  // namespace
