// Screen transitions: the pixel loops against their rules at every vector width, every
// dissolve state on a small back buffer, the restore fade, Dissolve's argument forms,
// DissolveWait, and the refusals of damaged or mis-sized masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gfx/blend.h"
#include "gfx/mix_rows.h"
#include "gfx/transition.h"
#include "motion_fixture.h"
#include "res/messages.h"

namespace {

// Checks screen transitions at two levels. The row loops are compared with one-pixel reference
// functions at several vector widths, and those references are pinned to bytes worked out by hand.
// The fade and dissolve states are then driven through script-style calls on a 16 × 8 back buffer:
// a call starts a transition, and each Frame paints a plain scene and lays the transition over it
// for a given time step. For mask dissolves the old picture must be on the back buffer before the
// call, because the call captures it.
uint8_t Ch(uint32_t px, int i) { return uint8_t(px >> (8 * i)); }

// The fill rule written out: each byte min(255, (d × (255 − a) >> 8) + (c′ × a >> 8)) with
// c′ the colour carrying alpha a.
uint32_t Fill(uint32_t d, uint32_t c, int a) {
  const uint32_t cc = (c & 0xFFFFFF) | uint32_t(a) << 24;
  uint32_t r = 0;
  // The two products are shifted down separately, so each loses its own fraction. A byte of 200
  // under black at a = 63 gives 200 × 192 >> 8 = 150.
  for (int i = 0; i < 4; ++i) r |= std::min(255u, (Ch(d, i) * (255u - a) >> 8) + (Ch(cc, i) * unsigned(a) >> 8)) << (8 * i);
  // Full alpha needs its own case: the formula would turn a colour byte of 255 into 255 × 255 >> 8
  // = 254.
  return a == 255 ? (c | 0xFF000000u) : r;
}

class Widths : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { SetBlendVectorWidth(GetParam()); }
  // The width outlives the test that sets it, so it is put back to 8 for the tests that follow.
  void TearDown() override { SetBlendVectorWidth(8); }
};

std::vector<uint32_t> Random(size_t n, uint32_t seed) {
  std::mt19937 r(seed);
  std::vector<uint32_t> v(n);
  for (uint32_t& x : v) x = r();
  return v;
}

TEST_P(Widths, LoopsGiveTheirRulesBytes) {
  // Lengths around multiples of 4 and 8 exercise both whole vectors and leftovers: 31 is three
  // groups of 8 and 7 over, 67 is eight groups and 3 over.
  for (int n : {0, 1, 3, 4, 7, 8, 9, 31, 67}) {
    const std::vector<uint32_t> work = Random(size_t(n), 7u + n), back = Random(size_t(n), 99u + n);
    for (int t = 0; t < 256; t += (t < 8 || t > 248) ? 1 : 17) {
      // The dissolve loops write over the back row in place, so every t starts from a new copy.
      // MixRow below has a separate destination instead.
      std::vector<uint32_t> got = back;
      HardDissolveRow(got.data(), work.data(), n, t);
      for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], HardDissolveReference(back[i], work[i], t)) << n << " " << t;
      std::vector<uint32_t> mixed(static_cast<size_t>(n), 0u);
      if (t < 255) {
        MixRow(mixed.data(), work.data(), back.data(), n, t);
        for (int i = 0; i < n; ++i) ASSERT_EQ(mixed[i], MixReference(work[i], back[i], t)) << n << " " << t;
      }
    }
    std::vector<int> soft;
    for (int s = 0; s < 512; s += (s < 4 || s > 508 || (s > 250 && s < 260)) ? 1 : 13) soft.push_back(s);
    // From s = 512 on, mask + s is at least 512 even for a mask of 0, so every pixel must be the
    // back row's.
    soft.insert(soft.end(), {512, 600, 767, 768, 100000});
    for (int s : soft) {
      std::vector<uint32_t> got = back;
      SoftDissolveRow(got.data(), work.data(), n, s);
      for (int i = 0; i < n; ++i) ASSERT_EQ(got[i], SoftDissolveReference(back[i], work[i], s)) << n << " " << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllWidths, Widths, ::testing::Values(1, 4, 8));

TEST(Rules, SoftDissolveBytes) {
  const uint32_t old = 0x40C08020, now = 0x10204080;  // work pixel (mask 0x40), back pixel
  EXPECT_EQ(SoftDissolveReference(now, old, 0), old);         // 64 + 0 < 256
  EXPECT_EQ(SoftDissolveReference(now, old, 448), now);       // 512: the new scene
  // k = 64 + 300 − 256 = 108: (new × 108 >> 8) + (old × 147 >> 8), alpha 0.
  const uint32_t k = 108;
  uint32_t want = 0;
  // For the lowest byte: 128 × 108 >> 8 = 54 plus 32 × 147 >> 8 = 18 gives 72.
  for (int i = 0; i < 3; ++i) want |= ((Ch(now, i) * k >> 8) + (Ch(old, i) * (255 - k) >> 8)) << (8 * i);
  EXPECT_EQ(SoftDissolveReference(now, old, 300), want);
  // 64 + 447 = 511: k = 255, still a mix (with alpha 0).
  EXPECT_EQ(SoftDissolveReference(now, old, 447), (Ch(now, 0) * 255 >> 8) | (Ch(now, 1) * 255 >> 8) << 8 |
                                                        (Ch(now, 2) * 255 >> 8) << 16);
  // The work pixel's alpha byte is its mask value: 255 + 0 stays below 256 and keeps the old
  // pixel, while 255 + 1 reaches it and shows the new one.
  EXPECT_EQ(HardDissolveReference(now, 0xFF123456, 0), 0xFF123456u);
  EXPECT_EQ(HardDissolveReference(now, 0xFF123456, 1), now);
  EXPECT_EQ(MixReference(0xFFFFFFFF, 0xFFFFFFFF, 128), 0xFDFDFDFDu);  // 127 + 126: a mix never quite reaches 255
}

// ---- the states on a 16 × 8 back buffer ----

class Transitions : public MotionFixture {
 protected:
  static constexpr uint32_t kScene = 0xFF2878C8;
  HGraph& back() { return app->backBuffer; }
  HTransitions& tr() { return sys().transitions; }
  // The tree's share of a frame (a plain colour), then the transition layers.
  void Frame(int step, uint32_t scenePixel = kScene) {
    // Layers blend into the buffer in place, so the scene is repainted each frame; otherwise one
    // frame's fade would darken the next.
    std::fill(back().pixels, back().pixels + 16 * 8, scenePixel);
    // The first step drives the dissolve and the second the restore fade, which gets no time here.
    sys().LayTransitions(step, 0);
  }
  uint32_t At(int x, int y) { return back().pixels[y * 16 + x]; }
  void WriteMask(const char* name, int w, int h, uint8_t (*value)(int x, int y)) {
    std::vector<uint8_t> m;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) m.push_back(value(x, y));
    WriteBytes(folder / "mask" / name, Visual(kVisualMask, w, h, m));
  }
  // The last picture on the screen before a mask dissolve.
  void ShowOld(uint32_t px) { std::fill(back().pixels, back().pixels + 16 * 8, px); }
};

TEST_F(Transitions, StartUpLayers) {
  EXPECT_EQ(tr().dissolveState, 0);
  EXPECT_EQ(tr().loadFadeState, 0);
  EXPECT_EQ(tr().dissolveColor, 1);
  EXPECT_EQ(tr().dissolveLayer.kind, kPrimTile);
  EXPECT_EQ(tr().dissolveLayer.w, 16);
  EXPECT_EQ(tr().loadFadeLayer.h, 8);
}

TEST_F(Transitions, BlackFadeOutThenCoveredThenFadeIn) {
  const uint32_t black = scene().colors[1];
  Call(&HSystem::Dissolve, I(1000), I(1));
  // Alpha is elapsed × 255 / duration, rounded down: 250 × 255 / 1000 = 63.75 gives 63.
  for (int a : {63, 127, 191}) {
    Frame(250);
    EXPECT_EQ(tr().dissolveLayer.alpha, a);
    EXPECT_EQ(At(3, 3), Fill(kScene, black, a));
  }
  Frame(250);
  EXPECT_EQ(tr().dissolveState, HTransitions::Covered);
  EXPECT_EQ(At(15, 7), 0xFF000000u);
  Frame(250);
  EXPECT_EQ(At(0, 0), 0xFF000000u);  // stays covered
  // With no source argument the call fades back in, using the colour already set.
  Call(&HSystem::Dissolve, I(1000));
  // Fading in uses 255 minus the rounded-down value, so 63, 127 and 191 become 192, 128 and 64.
  for (int a : {192, 128, 64}) {
    Frame(250);
    EXPECT_EQ(At(3, 3), Fill(kScene, black, a));
  }
  Frame(250);
  EXPECT_EQ(tr().dissolveState, 0);
  EXPECT_EQ(At(3, 3), kScene);
}

TEST_F(Transitions, RectangleFadeAndItsFadeIn) {
  const uint32_t white = scene().colors[2];
  // The rectangle covers columns 4 to 11 and rows 2 to 5; the probes below take its two opposite
  // corners and the pixels just outside.
  Call(&HSystem::Dissolve, I(500), I(2), kFalse, I(4), I(2), I(8), I(4));
  Frame(250);
  EXPECT_EQ(At(4, 2), Fill(kScene, white, 127));
  EXPECT_EQ(At(11, 5), Fill(kScene, white, 127));
  EXPECT_EQ(At(3, 2), kScene);
  EXPECT_EQ(At(12, 5), kScene);
  EXPECT_EQ(At(4, 6), kScene);
  Frame(250);
  EXPECT_EQ(At(4, 2), 0xFFFFFFFFu);
  Call(&HSystem::Dissolve, I(500));  // the same rectangle comes back
  Frame(250);
  EXPECT_EQ(At(11, 5), Fill(kScene, white, 128));
  EXPECT_EQ(At(12, 5), kScene);
  // An Int source resets the rectangle; only the given fields replace it.
  Call(&HSystem::Dissolve, I(500), I(2), kFalse, kFalse, I(6));
  // Only y was given, so x, width and height are those of the whole screen again, not the earlier
  // 4, 8 and 4.
  EXPECT_EQ(tr().dissolveLayer.x, 0);
  EXPECT_EQ(tr().dissolveLayer.y, 6);
  EXPECT_EQ(tr().dissolveLayer.w, 16);
  EXPECT_EQ(tr().dissolveLayer.h, 8);
}

TEST_F(Transitions, SkipEndsAFadeOutCoveredAndOthersAtOnce) {
  Call(&HSystem::Dissolve, I(1000), I(2));
  // A negative step is the skip signal and ends the transition whatever its duration.
  Frame(-16);
  EXPECT_EQ(tr().dissolveState, HTransitions::Covered);
  EXPECT_EQ(At(0, 0), 0xFFFFFFFFu);
  Call(&HSystem::Dissolve, I(1000), kTrue);  // any other source: fade in
  EXPECT_EQ(tr().dissolveState, HTransitions::FadingIn);
  Frame(-16);
  EXPECT_EQ(tr().dissolveState, 0);
  EXPECT_EQ(At(0, 0), kScene);
}

TEST_F(Transitions, IntSourceOutOfRangeOnlyResetsTimeAndRectangle) {
  Call(&HSystem::Dissolve, I(1000), I(3));
  // Gives the fade some elapsed time, so that the 0 checked below can only come from the second
  // call.
  Frame(600);
  // The colour table has 256 entries, so 256 is one past its end. The running fade keeps its state
  // and colour 3, but takes the new duration and rectangle.
  Call(&HSystem::Dissolve, I(400), I(256), kFalse, I(1), I(1), I(2), I(2));
  EXPECT_EQ(tr().dissolveState, HTransitions::FadingOut);
  EXPECT_EQ(tr().dissolveColor, 3);
  EXPECT_EQ(tr().dissolveElapsed, 0);
  EXPECT_EQ(tr().dissolveDuration, 400);
  EXPECT_EQ(tr().dissolveLayer.w, 2);
  Call(&HSystem::Dissolve, I(0), I(2));  // duration required
  EXPECT_EQ(tr().dissolveColor, 3);
}

TEST_F(Transitions, HardMaskDissolve) {
  WriteMask("ramp", 16, 8, [](int x, int y) { return uint8_t((y * 16 + x) * 2); });
  WriteMask("zero", 16, 8, [](int, int) { return uint8_t(0); });
  const uint32_t old = 0xFF102030, now = 0xFF405060;
  ShowOld(old);
  Call(&HSystem::Dissolve, I(1000), Str("mask/ramp"));
  EXPECT_EQ(tr().dissolveState, HTransitions::MaskHard);
  for (int t : {63, 127, 191}) {
    Frame(250, now);
    for (int i = 0; i < 128; ++i) {
      const int m = i * 2;
      // A pixel not yet replaced still carries its mask value in the alpha byte. At t = 63 the
      // change comes at m = 193, so with these even values pixel 97 (m = 194) is the first new
      // one.
      ASSERT_EQ(back().pixels[i], m + t < 256 ? (old & 0xFFFFFF) | uint32_t(m) << 24 : now) << t << " " << i;
    }
  }
  Frame(250, now);
  EXPECT_EQ(tr().dissolveState, 0);
  EXPECT_EQ(At(0, 0), now);
  // All 0: the old picture until the end, then the new one at once.
  ShowOld(old);
  Call(&HSystem::Dissolve, I(1000), Str("mask/zero"));
  // 999 × 255 / 1000 is 254, and a mask of 0 plus that stays under 256. Only reaching the full
  // duration brings in the new scene.
  Frame(999, now);
  EXPECT_EQ(At(7, 7), old & 0xFFFFFF);
  Frame(1, now);
  EXPECT_EQ(At(7, 7), now);
}

TEST_F(Transitions, SoftMaskDissolve) {
  WriteMask("full", 16, 8, [](int, int) { return uint8_t(255); });
  WriteMask("ramp", 16, 8, [](int x, int y) { return uint8_t((y * 16 + x) * 2); });
  const uint32_t old = 0xFF102030, now = 0xFF405060;
  auto blend = [&](int k) {
    uint32_t r = 0;
    for (int i = 0; i < 3; ++i) r |= ((Ch(now, i) * unsigned(k) >> 8) + (Ch(old, i) * (255u - k) >> 8)) << (8 * i);
    return r;
  };
  // All 255 over 512 ms: s = e; the new scene has replaced the old one once s reaches 257.
  ShowOld(old);
  Call(&HSystem::Dissolve, I(512), Str("mask/full"), kTrue);
  EXPECT_EQ(tr().dissolveState, HTransitions::MaskSoft);
  Frame(0, now);
  // The whole pixel equals old, alpha included, because the mask value 255 stored there happens to
  // match old's alpha of 255.
  EXPECT_EQ(At(1, 1), old);  // v = 255: still the old picture
  Frame(1, now);
  // Even at k = 0 the old bytes pass through × 255 >> 8, so 0x30 becomes 0x2F, and alpha drops to
  // 0.
  EXPECT_EQ(At(1, 1), blend(0));  // v = 256: k = 0
  Frame(255, now);
  EXPECT_EQ(At(1, 1), blend(255));  // v = 511
  Frame(1, now);
  EXPECT_EQ(At(1, 1), now);  // v = 512
  // A ramp: three kinds of pixel in one frame.
  ShowOld(old);
  // The previous dissolve has run for only 257 of its 512 ms; this call replaces it and starts
  // counting again from 0.
  Call(&HSystem::Dissolve, I(1000), Str("mask/ramp"), kTrue);
  Frame(500, now);  // s = 256
  // At s = 256 the sums run from 256 to 510, all inside the mixing band, so k is simply the mask
  // value.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(back().pixels[i], blend(i * 2)) << i;
  Frame(250, now);  // s = 384
  // Now mask + 384 reaches 512 from a mask of 128 upwards; below that k is mask + 128.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(back().pixels[i], i * 2 >= 128 ? now : blend(i * 2 + 128)) << i;
  Frame(250, now);
  EXPECT_EQ(tr().dissolveState, 0);
}

TEST_F(Transitions, MasksThatDoNotFitAreRefused) {
  WriteMask("small", 15, 8, [](int, int) { return uint8_t(9); });
  std::vector<uint8_t> bytes(16 * 8, 3);
  WriteBytes(folder / "mask" / "rgb", Visual(kVisualRGB, 16, 8, std::vector<uint8_t>(16 * 8 * 3)));
  std::vector<uint8_t> cut = Visual(kVisualMask, 16, 8, bytes);
  // The header still promises 16 × 8 bytes, but the payload is one short.
  cut.pop_back();
  WriteBytes(folder / "mask" / "cut", cut);
  WriteBytes(folder / "mask" / "junk", {'T', 'P', 'X'});
  ShowOld(0xFF0A0B0C);
  EXPECT_EQ(MessageOf([&] { Call(&HSystem::Dissolve, I(100), Str("mask/small")); }),
            Format(kMsgMaskSizeMismatch, "mask/small"));
  // The screen has been captured when the mask fails.
  EXPECT_EQ(scene().workGraph.pixels[5] & 0xFFFFFF, 0x0A0B0Cu);
  EXPECT_EQ(MessageOf([&] { Call(&HSystem::Dissolve, I(100), Str("mask/rgb")); }), Format(kMsgNotMaskData, "mask/rgb"));
  EXPECT_EQ(MessageOf([&] { Call(&HSystem::Dissolve, I(100), Str("mask/cut")); }), Format(kMsgNotMaskData, "mask/cut"));
  EXPECT_EQ(MessageOf([&] { Call(&HSystem::Dissolve, I(100), Str("mask/junk")); }), Format(kMsgNotMaskData, "mask/junk"));
  EXPECT_NE(MessageOf([&] { Call(&HSystem::Dissolve, I(100), Str("mask/none")); }), "");
  // None of the refused requests may leave an entry behind in the pack manager's loaded list.
  EXPECT_EQ(app->packs.loaded.size, 0);
}

// ---- DissolveWait ----

TEST_F(Transitions, DissolveWaitAtEachState) {
  HThread& t = thread();
  t.state = HThread::Running;
  EXPECT_FALSE(IsTrue(Call(&HSystem::DissolveWait, kFalse)));  // idle: nothing, false
  Call(&HSystem::DissolveWait, I(1));
  EXPECT_EQ(t.state, HThread::Running);
  Call(&HSystem::Dissolve, I(500), I(1));
  EXPECT_TRUE(IsTrue(Call(&HSystem::DissolveWait, kFalse)));
  EXPECT_TRUE(sys().DissolveInProgress());
  // Cleared first, so the check below shows that this call set it.
  t.yieldNow = false;
  // An Int argument asks to wait even when it is 0; only False merely queries. The wait flag is
  // added to Running rather than replacing it.
  Call(&HSystem::DissolveWait, I(0));
  EXPECT_EQ(t.state, HThread::Running | HThread::WaitDissolve);
  EXPECT_TRUE(t.yieldNow);
  Frame(500);
  EXPECT_FALSE(sys().DissolveInProgress());  // covered: the wait ends at the next tick
  // The query still answers true while the screen is covered, although nothing is in progress any
  // more.
  EXPECT_TRUE(IsTrue(Call(&HSystem::DissolveWait, kFalse)));
  // The wait flag is cleared by hand, since laying a frame does not run the thread.
  t.state = HThread::Running;
  Call(&HSystem::Dissolve, I(500));
  EXPECT_TRUE(sys().DissolveInProgress());
  Frame(500);
  EXPECT_FALSE(IsTrue(Call(&HSystem::DissolveWait, kFalse)));
}

// ---- the restore fade ----

TEST_F(Transitions, RestoreFadeOutAndIn) {
  tr().StartRestoreFade(true);
  EXPECT_EQ(tr().loadFadeDuration, 600);
  std::fill(back().pixels, back().pixels + 128, kScene);
  // Time goes in through the second argument: 300 × 255 / 600 = 127.
  sys().LayTransitions(0, 300);
  EXPECT_EQ(At(2, 2), Fill(kScene, 0xFF000000, 127));
  std::fill(back().pixels, back().pixels + 128, kScene);
  sys().LayTransitions(0, 300);
  EXPECT_EQ(tr().loadFadeState, HTransitions::Covered);
  EXPECT_EQ(At(2, 2), 0xFF000000u);
  tr().StartRestoreFade(false);
  std::fill(back().pixels, back().pixels + 128, kScene);
  sys().LayTransitions(0, 150);
  // 150 × 255 / 600 rounds down to 63, so the black layer is still at 192.
  EXPECT_EQ(At(2, 2), Fill(kScene, 0xFF000000, 255 - 63));
  sys().LayTransitions(0, -1);
  EXPECT_EQ(tr().loadFadeState, 0);
  // The dissolve's skip signal does not touch the restore fade, nor the other way round.
  Call(&HSystem::Dissolve, I(1000), I(1));
  tr().StartRestoreFade(true);
  // Only the restore fade is skipped, and as a fade out it ends covered; the dissolve gets a step
  // of 0 and must still be fading out.
  sys().LayTransitions(0, -1);
  EXPECT_EQ(tr().dissolveState, HTransitions::FadingOut);
  EXPECT_EQ(tr().loadFadeState, HTransitions::Covered);
}

}  // namespace
