// Frames are drawn only where they changed, and not at all when nothing did. Every frame of
// these tests is checked against the same frame drawn whole from the same picture (the tree,
// then the transitions): the pixels must be the same, every changed pixel must lie in the
// rectangles handed to the window, a change must be drawn and an unchanged frame skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gfx/render.h"
#include "gfx/transition.h"
#include "motion_fixture.h"
#include "platform/freetype/freetype_rasterizer.h"

namespace {

constexpr int kW = 160, kH = 120;

// Premultiplied pixels: a soft disc of varied colours on transparent corners.
std::vector<uint32_t> Disc(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
      const double e = 1.0 - dx * dx - dy * dy;
      const uint32_t a = e <= 0 ? 0 : e > 0.3 ? 255 : uint32_t(e / 0.3 * 255), r = rng();
      px[size_t(y) * w + x] = Px((r & 0xFF) * a / 255, (r >> 8 & 0xFF) * a / 255, (r >> 16 & 0xFF) * a / 255, a);
    }
  return px;
}

std::vector<uint8_t> OpaqueVisual(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> payload(size_t(w) * h * 3);
  for (uint8_t& b : payload) b = uint8_t(rng());
  return Visual(kVisualRGB, w, h, payload);
}

class FrameTest : public MotionFixture {
 protected:
  void SetUp() override {
    Start(kW, kH);
    rasterizer = CreateFreeTypeRasterizer();
    app->glyphSurface.Prepare(rasterizer.get());
    app->elapsed = 16;
    WriteBytes(folder / "bg" / "room", OpaqueVisual(kW, kH, 1));
    WriteBytes(folder / "cg" / "a", VisualPARGB(40, 30, Disc(40, 30, 2)));
    WriteBytes(folder / "cg" / "b", VisualPARGB(40, 30, Disc(40, 30, 3)));
    std::vector<uint8_t> mask;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) mask.push_back(uint8_t((x * 255 / kW + y) & 0xFF));
    WriteBytes(folder / "mask" / "wipe", Visual(kVisualMask, kW, kH, mask));
    scene().graphs[0].LoadVisual(app->packs, "bg/room");
    scene().graphs[1].LoadVisual(app->packs, "cg/a");
    scene().graphs[2].LoadVisual(app->packs, "cg/b");
    HTextStyler& s = app->stylers[0];
    s.Create(120, 24);
    scene().colors[1] = 0xFFFFFFFF;
    scene().colors[2] = 0xFF102040;
    s.bodyColour = 1;
    s.edgeColour = 2;
    s.UpdateRamp();
    scene().colors[3] = 0x80203050;
  }

  // The stage: a background, a sprite, a turned sprite, a translucent panel with a text prim.
  void Stage() {
    Call(&HSystem::PrimSetSprt, I(1), I(0), I(0), I(0));
    Call(&HSystem::PrimGroupIn, I(1), I(0));
    Call(&HSystem::PrimSetSprt, I(2), I(1), I(70), I(20));
    Call(&HSystem::PrimGroupIn, I(2), I(0));
    Call(&HSystem::PrimSetSprt, I(3), I(2), I(100), I(30));
    Call(&HSystem::PrimSetRS, I(3), I(300), I(1200));
    Call(&HSystem::PrimGroupIn, I(3), I(0));
    Call(&HSystem::PrimSetTile, I(4), I(3), I(0), I(88), I(kW), I(32));
    Call(&HSystem::PrimGroupIn, I(4), I(0));
    Call(&HSystem::PrimSetText, I(5), I(0), I(8), I(92));
    Call(&HSystem::PrimGroupIn, I(5), I(0));
    app->stylers[0].Print("\x82\xA0", 0);  // あ
  }

  // One tick's frame, checked against the same frame drawn whole. Returns what was done:
  // 'w' drawn whole, 'p' drawn in part, 's' skipped.
  char Frame(int step = 16) {
    HGraph& back = app->backBuffer;
    const std::vector<uint32_t> before = Pixels(back);
    const int16_t clip[4] = {back.clipLeft, back.clipTop, back.clipRight, back.clipBottom};
    const HTransitions transitions = sys().transitions;
    const HFrameCache& f = scene().frame;
    const int64_t whole = f.wholeFrames, part = f.partialFrames, skipped = f.skippedFrames;
    sys().RenderFrame(step);
    const char done = f.wholeFrames > whole ? 'w' : f.partialFrames > part ? 'p' : f.skippedFrames > skipped ? 's' : '?';

    // The reference: the frame before, the whole tree over it, the transitions from the state
    // they had before this frame.
    HGraph ref;
    ref.CreateSurface(kW, kH, PixelFormat32bppRGB);
    std::memcpy(ref.pixels, before.data(), before.size() * 4);
    SetClip(ref, clip[0], clip[1], clip[2] - clip[0], clip[3] - clip[1]);
    const HTransitions after = sys().transitions;
    sys().transitions = transitions;
    const bool valid = scene().frame.valid;
    scene().DrawScene(ref);
    scene().frame.valid = valid;
    sys().transitions.DissolveStep(step, ref, scene().workGraph, scene().colors);
    sys().transitions.FadeStep(0, ref);
    sys().transitions = after;

    const std::vector<uint32_t> now = Pixels(back);
    int wrong = 0, outside = 0, changed = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const size_t i = size_t(y) * kW + x;
        wrong += now[i] != ref.pixels[i];
        if (now[i] == before[i]) continue;
        ++changed;
        bool inside = false;
        for (int r = 0; r < f.damage.count; ++r) {
          const int32_t* d = f.damage.rects[r];
          inside |= x >= d[0] && x < d[2] && y >= d[1] && y < d[3];
        }
        outside += !inside;
      }
    EXPECT_EQ(wrong, 0) << "pixels that differ from the frame drawn whole";
    EXPECT_EQ(outside, 0) << "changed pixels the window is not told of";
    lastChanged = changed;
    return done;
  }

  std::unique_ptr<GlyphRasterizer> rasterizer;
  int lastChanged = 0;
};

// Each change, made once after a few steady frames: the next frame must be drawn and be the
// whole frame's pixels; the frame after it, with nothing changed, is not drawn at all.
TEST_F(FrameTest, EveryChangeIsDrawnAndAnUnchangedFrameIsNot) {
  struct Change {
    const char* name;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"a prim moved", [&] { Call(&HSystem::PrimSetXY, I(2), I(77), I(23)); }},
      {"a prim's alpha", [&] { Call(&HSystem::PrimSetAlpha, I(2), I(120)); }},
      {"a turned prim turned further", [&] { Call(&HSystem::PrimSetRS, I(3), I(310), I(1200)); }},
      {"a graph's pixels tinted", [&] { Call(&HSystem::GraphRGB, I(1), I(40), I(100), I(160)); }},
      {"a graph loaded anew", [&] { scene().graphs[1].LoadVisual(app->packs, "cg/b"); }},
      {"a graph's pixels written by the parts way",
       [&] {
         scene().graphs[2].pixels[5 * 40 + 20] = 0xFF00FF00u;
         scene().graphs[2].Touch();
       }},
      {"text printed", [&] { app->stylers[0].Print("\x82\xA2\x82\xA4", 0); }},
      {"a new text page", [&] { app->stylers[0].NewPage(); }},
      {"the colour table", [&] { Call(&HSystem::ColorSet, I(3), I(200), I(40), I(40), I(160)); }},
      {"the message-window colour",
       [&] {
         Call(&HSystem::PrimSetTile, I(4), I(-1), I(0), I(88), I(kW), I(32));
         sys().SetSystemVariable(5, 250);
         sys().SetSystemVariable(8, 200);
       }},
      {"the pointer over a sprite lights it",
       [&] {
         app->input.cursorX = 90, app->input.cursorY = 35, app->input.cursorInside = true;
         ASSERT_TRUE(IsTrue(Call(&HSystem::PrimHit, I(2), kFalse)));
         Call(&HSystem::PrimSetSprt, I(2), I(2), I(70), I(20));
       }},
      {"a prim hidden", [&] { Call(&HSystem::PrimSetDraw, I(2), I(0)); }},
      {"the drawing order", [&] { Call(&HSystem::PrimGroupMove, I(2), I(3)); }},
      {"a clip prim", [&] {
         Call(&HSystem::PrimSetClip, I(6));
         Call(&HSystem::PrimSetWH, I(6), I(90), I(70));
         Call(&HSystem::PrimGroupMove, I(6), I(1));
       }},
      {"the 3D view", [&] {
         scene().prims[3].drawFlags |= kDrawPerspective;
         scene().view.viewX = 40;
       }},
      {"the back buffer written by someone else", [&] {
         app->backBuffer.pixels[7] ^= 0x00FFFFFFu;
         app->backBuffer.Touch();
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    Stage();
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(Frame(), 's') << "a steady scene is not drawn";
    c.make();
    const char done = Frame();
    EXPECT_NE(done, 's');
    EXPECT_GT(lastChanged, 0) << "the change shows";
    // Nothing changed since: not drawn again. (A clip rectangle carried into the next frame
    // changes that frame's first steps, and the background no longer covers the frame: it is
    // drawn whole, once more whole and compared, found the same, and then skipped.)
    std::string after;
    for (int i = 0; i < 3; ++i) after += Frame();
    EXPECT_EQ(after, std::string(c.name) == "a clip prim" ? "wws" : "sss");
    TearDown();
    SetUp();
  }
}

// Text printed over time, a fade out and in, and a mask dissolve: every frame that moves on
// is drawn and exact; when they end, frames are skipped again.
TEST_F(FrameTest, PrintingFadesAndDissolvesAreDrawnFrameByFrame) {
  Stage();
  Frame();
  app->stylers[0].speed = 30;
  app->stylers[0].Print("\x82\xA0\x82\xA2\x82\xA4\x82\xA6", 0);
  std::string done;
  for (int i = 0; i < 10; ++i) done += Frame();
  EXPECT_EQ(std::count(done.begin(), done.end(), 'p'), 4) << done;  // one frame for each character
  EXPECT_EQ(done.substr(7), "sss") << done;

  // A fade out to colour 1 over 64 ms, covered after it, a fade in: the layer is laid over
  // every frame (the first one over the unchanged picture, which is not drawn again), and
  // each frame after a layer is drawn whole; the first frame after the fade in is the clean
  // picture again, and then frames are skipped.
  HValue fade[7] = {I(64), I(1), kFalse, kFalse, kFalse, kFalse, kFalse};
  sys().Dissolve(fade);
  done.clear();
  for (int i = 0; i < 8; ++i) done += Frame();
  EXPECT_EQ(done, "swwwwwww") << done;
  HValue back[7] = {I(64), kFalse, kFalse, kFalse, kFalse, kFalse, kFalse};
  sys().Dissolve(back);
  done.clear();
  for (int i = 0; i < 8; ++i) done += Frame();
  EXPECT_EQ(done, "wwwwssss") << done;
  EXPECT_EQ(sys().transitions.dissolveState, HTransitions::Idle);

  // A soft mask dissolve of 80 ms with a prim moved in its first frame.
  sys().transitions.StartMaskDissolve(80, true, "mask/wipe", app->backBuffer, scene().workGraph, app->packs);
  Call(&HSystem::PrimSetXY, I(2), I(60), I(60));
  done.clear();
  for (int i = 0; i < 9; ++i) done += Frame();
  EXPECT_EQ(done, "pwwwwssss") << done;
}

// A scene without a picture that covers the whole frame blends over the last frame: it is
// drawn whole (and compared) until drawing it again changes nothing, then it is skipped.
TEST_F(FrameTest, ABlendingSceneIsDrawnUntilItSettles) {
  std::fill(app->backBuffer.pixels, app->backBuffer.pixels + kW * kH, 0xFF808080u);
  app->backBuffer.Touch();
  Call(&HSystem::PrimSetTile, I(4), I(3), I(10), I(10), I(100), I(50));
  Call(&HSystem::PrimGroupIn, I(4), I(0));
  std::string done;
  for (int i = 0; i < 400 && done.find("ss") == std::string::npos; ++i) done += Frame();
  ASSERT_NE(done.find("ss"), std::string::npos) << "the tile's blend settles";
  EXPECT_EQ(done.find('p'), std::string::npos) << done;
  const std::vector<uint32_t> settled = Pixels(app->backBuffer);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Frame(), 's');
  EXPECT_EQ(Pixels(app->backBuffer), settled);
  // A change there starts it over.
  Call(&HSystem::PrimSetXY, I(4), I(12), I(10));
  EXPECT_EQ(Frame(), 'w');
}

// Of a covered scene only the changed part is drawn: a small sprite moving over a background
// is drawn in part, in a rectangle about its old and new places, and the counts say so.
TEST_F(FrameTest, ASmallChangeRedrawsOnlyItsRectangle) {
  Stage();
  Frame();
  Frame();
  Call(&HSystem::PrimSetXY, I(2), I(74), I(20));
  EXPECT_EQ(Frame(), 'p');
  const HDamage& d = scene().frame.damage;
  ASSERT_EQ(d.count, 1);
  EXPECT_EQ(d.rects[0][0], 70);
  EXPECT_EQ(d.rects[0][1], 20);
  EXPECT_EQ(d.rects[0][2], 114);
  EXPECT_EQ(d.rects[0][3], 50);
  // Two changes far apart: two rectangles, not one around both.
  Call(&HSystem::PrimSetXY, I(2), I(70), I(20));
  Call(&HSystem::ColorSet, I(3), I(10), I(200), I(10), I(90));
  EXPECT_EQ(Frame(), 'p');
  EXPECT_EQ(d.count, 2);
}

// The damage rectangles stay disjoint (a pixel drawn twice would be blended twice), however
// many boxes are added.
TEST(Damage, RectanglesStayDisjointAndCoverEveryBox) {
  std::mt19937 rng(5);
  for (int round = 0; round < 50; ++round) {
    HDamage d;
    std::vector<std::array<int32_t, 4>> boxes;
    for (int i = 0; i < 20; ++i) {
      const int32_t x = int32_t(rng() % 300), y = int32_t(rng() % 200);
      const int32_t box[4] = {x, y, x + 1 + int32_t(rng() % 60), y + 1 + int32_t(rng() % 60)};
      boxes.push_back({box[0], box[1], box[2], box[3]});
      d.Add(box);
    }
    ASSERT_LE(d.count, HDamage::kMaxRects);
    for (int a = 0; a < d.count; ++a)
      for (int b = a + 1; b < d.count; ++b) {
        const int32_t* p = d.rects[a];
        const int32_t* q = d.rects[b];
        EXPECT_FALSE(p[0] < q[2] && q[0] < p[2] && p[1] < q[3] && q[1] < p[3]);
      }
    for (const auto& box : boxes) {
      bool covered = false;
      for (int r = 0; r < d.count && !covered; ++r)
        covered = d.rects[r][0] <= box[0] && d.rects[r][1] <= box[1] && d.rects[r][2] >= box[2] &&
                  d.rects[r][3] >= box[3];
      // A box may also be split across merged rectangles only if they overlap; they do not,
      // so each box lies in one rectangle.
      EXPECT_TRUE(covered);
    }
  }
}

}  // namespace
