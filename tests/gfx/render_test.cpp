// Rendering the tree: clips carried between frames, links, tiles, source rectangles,
// perspective placement and the transformed draws.
#include <gtest/gtest.h>

#include <memory>

#include "gfx/render.h"
#include "gfx/scene.h"
#include "gfx_test_util.h"

namespace {

constexpr uint32_t kBlack = Px(0, 0, 0, 255);
constexpr uint32_t kWhite = Px(255, 255, 255, 255);

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = std::make_unique<HScene>();
    scene->InitScene(16, 12);
    back.CreateSurface(16, 12, PixelFormat32bppRGB);
    Clear(kBlack);
  }
  void Clear(uint32_t c) {
    for (int i = 0; i < back.width * back.height; ++i) back.pixels[i] = c;
  }
  HPrim& P(int i) { return scene->prims[i]; }
  // Prim p as a sprite of graph g at (x, y), appended to group `group`.
  HPrim& AddSprite(int p, int g, int x, int y, int group = 0) {
    scene->AddToGroup(group, p);
    HPrim s = Sprite(g, x, y);
    s.parent = P(p).parent, s.prev = P(p).prev, s.next = P(p).next;
    P(p) = s;
    return P(p);
  }
  uint32_t At(int x, int y) const { return back.Row(y)[x]; }
  int CountOf(uint32_t c) const {
    int n = 0;
    for (int i = 0; i < back.width * back.height; ++i) n += back.pixels[i] == c;
    return n;
  }
  void Frame() { scene->DrawScene(back); }
  std::unique_ptr<HScene> scene;
  HGraph back;
};

TEST_F(RenderTest, OpaqueSpriteIsACopyAtItsPlace) {
  MakeGraph(scene->graphs[1], 3, 2, false, {1, 2, 3, 4, 5, 6});
  scene->graphs[1].offsetX = 1;  // a trimmed picture keeps its place on the canvas
  AddSprite(1, 1, 4, 5);
  Frame();
  EXPECT_EQ(At(5, 5), 1u);
  EXPECT_EQ(At(7, 6), 6u);
  EXPECT_EQ(At(4, 5), kBlack);
  EXPECT_EQ(CountOf(kBlack), 16 * 12 - 6);
}

TEST_F(RenderTest, NothingDrawnWithoutPictureOrAlpha) {
  AddSprite(1, 1, 0, 0);  // graph 1 never loaded
  MakeGraph(scene->graphs[2], 2, 2, false, {kWhite});
  AddSprite(2, 2, 0, 0).alpha = 0;
  Frame();
  EXPECT_EQ(CountOf(kBlack), 16 * 12);
}

// A clip prim limits what follows it in the frame and what comes first in the next frame.
TEST_F(RenderTest, ClipCarriesIntoTheNextFrame) {
  MakeGraph(scene->graphs[1], 16, 12, false, {kWhite});
  scene->AddToGroup(0, 1);
  scene->SetKind(1, kPrimClip);
  P(1).x = 2, P(1).y = 3, P(1).w = 4, P(1).h = 2;
  AddSprite(2, 1, 0, 0);
  Frame();
  EXPECT_EQ(CountOf(kWhite), 8);
  EXPECT_EQ(At(2, 3), kWhite);
  EXPECT_EQ(At(5, 4), kWhite);
  EXPECT_EQ(At(6, 4), kBlack);

  // Next frame: the sprite now comes before the clip, which is widened.
  Clear(kBlack);
  scene->MoveAfter(1, 2);
  P(1).w = 16, P(1).h = 12, P(1).x = 0, P(1).y = 0;
  Frame();
  EXPECT_EQ(CountOf(kWhite), 8);  // still the old clip for the sprite
  Clear(kBlack);
  Frame();
  EXPECT_EQ(CountOf(kWhite), 16 * 12);
}

TEST_F(RenderTest, ClipPrimsAreCutToTheTargetAndOffsetByTheirGroup) {
  scene->AddToGroup(0, 3);
  scene->AddToGroup(3, 1);
  P(3).x = -5, P(3).y = 2;
  scene->SetKind(1, kPrimClip);
  P(1).x = 1, P(1).y = 1, P(1).w = 100, P(1).h = 4;
  Frame();
  EXPECT_EQ(back.clipLeft, 0);
  EXPECT_EQ(back.clipTop, 3);
  EXPECT_EQ(back.clipRight, 16);
  EXPECT_EQ(back.clipBottom, 7);
}

// Following a link copies x, y and alpha down the chain and draws the prim at its end.
TEST_F(RenderTest, LinksCopyPositionAndAlpha) {
  MakeGraph(scene->graphs[1], 2, 2, false, {kWhite});
  HPrim& a = AddSprite(1, 1, 3, 4);
  a.alpha = 128;
  a.graph = 99;  // the linking prim's own picture is not drawn
  HPrim frame = Sprite(1, 0, 0);
  P(2) = frame;  // detached but visible
  a.link = 2;
  Frame();
  EXPECT_EQ(P(2).x, 3);
  EXPECT_EQ(P(2).y, 4);
  EXPECT_EQ(P(2).alpha, 128);
  EXPECT_EQ(At(3, 4), Px(127, 127, 127, 253));  // white at k = 128 over opaque black
  EXPECT_EQ(CountOf(kBlack), 16 * 12 - 4);

  // A link to a hidden prim draws nothing, but the fields are copied all the same.
  Clear(kBlack);
  P(2).visible = 0;
  a.x = 9;
  Frame();
  EXPECT_EQ(P(2).x, 9);
  EXPECT_EQ(CountOf(kBlack), 16 * 12);

  // A chain that loops is cut: 1 → 2 → 3 → 2 draws 3.
  P(2).visible = 1;
  P(2).link = 3;
  P(3) = Sprite(1, 0, 0);
  P(3).link = 2;
  Frame();
  EXPECT_EQ(P(3).x, 9);
  EXPECT_EQ(At(9, 4), Px(127, 127, 127, 253));
}

TEST_F(RenderTest, TilesUseTheColourTableAndTheMessageWindowColour) {
  scene->AddToGroup(0, 1);
  scene->SetKind(1, kPrimTile);
  P(1).x = 1, P(1).y = 1, P(1).w = 2, P(1).h = 1, P(1).alpha = 255, P(1).color = 2;
  Frame();
  EXPECT_EQ(At(1, 1), kWhite);
  EXPECT_EQ(At(2, 1), kWhite);
  P(1).color = -1;
  scene->messageWindowColor = 0xFF102030u;
  Frame();
  EXPECT_EQ(At(1, 1), Px(0x30, 0x20, 0x10, 255));
  P(1).alpha = 0;  // a tile whose alpha is 0 is not drawn at all
  scene->messageWindowColor = 0xFF000000u;
  Frame();
  EXPECT_EQ(At(1, 1), Px(0x30, 0x20, 0x10, 255));
}

TEST_F(RenderTest, HiddenPrimsAndGroupsDrawNothing) {
  MakeGraph(scene->graphs[1], 2, 2, false, {kWhite});
  scene->AddToGroup(0, 5);
  AddSprite(1, 1, 0, 0, 5);
  P(5).visible = 0;
  Frame();
  EXPECT_EQ(CountOf(kWhite), 0);
  P(5).visible = 1;
  P(0).visible = 0;  // hiding prim 0 hides the scene
  Frame();
  EXPECT_EQ(CountOf(kWhite), 0);
}

// Source rectangles count u, v from the stored picture; a rectangle starting left of or above
// the picture loses the overhang and the rest keeps its place on the screen.
TEST_F(RenderTest, SourceRectangles) {
  MakeGraph(scene->graphs[1], 4, 1, false, {10, 11, 12, 13});
  HPrim& s = AddSprite(1, 1, 5, 0);
  s.drawFlags = kDrawSourceRect;
  s.u = 1, s.v = 0, s.w = 2, s.h = 1;
  Frame();
  EXPECT_EQ(At(5, 0), 11u);
  EXPECT_EQ(At(6, 0), 12u);
  EXPECT_EQ(At(7, 0), kBlack);
  Clear(kBlack);
  s.u = -2, s.w = 4;
  Frame();
  EXPECT_EQ(At(5, 0), kBlack);
  EXPECT_EQ(At(6, 0), kBlack);
  EXPECT_EQ(At(7, 0), 10u);
  EXPECT_EQ(At(8, 0), 11u);
  EXPECT_EQ(At(9, 0), kBlack);
  Clear(kBlack);
  s.u = 3, s.w = 9;  // beyond the right edge: cut
  Frame();
  EXPECT_EQ(At(5, 0), 13u);
  EXPECT_EQ(At(6, 0), kBlack);
}

// The two drawing paths agree on where a source rectangle's pixels land, for a graph with
// offsets and for a rectangle starting left of and above the picture: a full turn (3600,
// which only a raw record holds) sends the same prim through pixman with an identity
// transform, where bilinear sampling at pixel centres reproduces the pixels exactly.
TEST_F(RenderTest, SourceRectanglesLandAlikeOnBothPaths) {
  std::vector<uint32_t> px;
  for (int i = 0; i < 20; ++i) px.push_back(Px(10 * i, 255 - 10 * i, 3 * i, 255));
  MakeGraph(scene->graphs[1], 5, 4, false, px);
  scene->graphs[1].offsetX = 2, scene->graphs[1].offsetY = 1;
  struct Rect {
    int u, v, w, h;
  };
  for (const Rect& rc : {Rect{1, 1, 3, 2}, Rect{-2, -1, 4, 4}, Rect{3, 2, 9, 9}}) {
    HPrim& s = AddSprite(1, 1, 4, 3);
    s.drawFlags = kDrawSourceRect;
    s.u = int16_t(rc.u), s.v = int16_t(rc.v), s.w = int16_t(rc.w), s.h = int16_t(rc.h);
    Clear(kBlack);
    Frame();
    const std::vector<uint32_t> blit = Pixels(back);
    s.rotation = 3600;
    Clear(kBlack);
    Frame();
    std::vector<uint32_t> turned = Pixels(back);
    for (size_t i = 0; i < turned.size(); ++i) {
      EXPECT_EQ(turned[i] & 0xFFFFFF, blit[i] & 0xFFFFFF) << rc.u << "," << rc.v << " pixel " << i;
    }
    // u, v count from the stored picture: pixel (u, v) lands at (x + offsetX, y + offsetY),
    // shifted by what was cut on the left and top.
    const int cutX = rc.u < 0 ? -rc.u : 0, cutY = rc.v < 0 ? -rc.v : 0;
    EXPECT_EQ(At(4 + 2 + cutX, 3 + 1 + cutY), px[(rc.v + cutY) * 5 + rc.u + cutX]);
    scene->Detach(1);
  }
}

// A perspective prim whose scales equal its depth, with the view at depth 0, is blitted: its
// pivot lands at the centre of the client area minus the view.
TEST_F(RenderTest, PerspectiveBlitPlacement) {
  MakeGraph(scene->graphs[1], 2, 2, false, {kWhite});
  scene->graphs[1].originX = 1, scene->graphs[1].originY = 1;
  HPrim& s = AddSprite(1, 1, 2, 1);
  s.drawFlags = kDrawPerspective;
  Frame();
  // dx = 2 - 1 + 8 = 9, dy = 1 - 1 + 6 = 6.
  EXPECT_EQ(At(9, 6), kWhite);
  EXPECT_EQ(At(10, 7), kWhite);
  EXPECT_EQ(CountOf(kWhite), 4);
  Clear(kBlack);
  scene->view.viewX = 3;  // 3·1000/1000 to the left
  Frame();
  EXPECT_EQ(At(6, 6), kWhite);
  EXPECT_EQ(CountOf(kWhite), 4);
  // At or behind the viewer: not drawn, on the pixel-loop path and on the pixman path.
  Clear(kBlack);
  scene->view.viewZ = 1000;
  Frame();
  EXPECT_EQ(CountOf(kWhite), 0);
  scene->view.viewZ = 1500;
  s.rotation = 450;
  Frame();
  EXPECT_EQ(CountOf(kWhite), 0);
}

// Transformed draws go through pixman; their edges are filtered, so these tests look at the
// interior and the far outside of the expected area.
class TransformTest : public RenderTest {
 protected:
  void SetUp() override {
    scene = std::make_unique<HScene>();
    scene->InitScene(40, 40);
    back.CreateSurface(40, 40, PixelFormat32bppRGB);
    Clear(kBlack);
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int i = 0; i < 3; ++i) {
      const int d = int((a >> (8 * i)) & 0xFF) - int((b >> (8 * i)) & 0xFF);
      if (d > tolerance || d < -tolerance) return false;
    }
    return true;
  }
};

TEST_F(TransformTest, HalfScaleAroundThePivot) {
  MakeGraph(scene->graphs[1], 8, 8, false, {kWhite});
  scene->graphs[1].originX = 4, scene->graphs[1].originY = 4;
  HPrim& s = AddSprite(1, 1, 10, 10);
  s.scaleX = s.scaleY = 500;
  Frame();
  // The pivot stays at (x + px, y + py) = (14, 14); the picture covers 12 … 16.
  for (int y = 12; y < 16; ++y)
    for (int x = 12; x < 16; ++x) EXPECT_TRUE(Near(At(x, y), kWhite, 2)) << x << "," << y;
  EXPECT_TRUE(Near(At(11, 14), kBlack, 0));
  EXPECT_TRUE(Near(At(16, 14), kBlack, 0));
  EXPECT_TRUE(Near(At(14, 11), kBlack, 0));
}

TEST_F(TransformTest, QuarterTurnClockwiseWithConstantAlpha) {
  // Left half red, right half blue, 8 × 4, pivot at its centre.
  std::vector<uint32_t> px(32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) px[y * 8 + x] = x < 4 ? Px(0, 0, 255, 255) : Px(255, 0, 0, 255);
  MakeGraph(scene->graphs[1], 8, 4, false, px);
  scene->graphs[1].originX = 4, scene->graphs[1].originY = 2;
  HPrim& s = AddSprite(1, 1, 16, 18);
  s.rotation = 900;
  Frame();
  // Pivot at (20, 20). Turned clockwise the left (red) half points up, blue down.
  EXPECT_TRUE(Near(At(20, 17), Px(0, 0, 255, 255), 2));
  EXPECT_TRUE(Near(At(19, 22), Px(255, 0, 0, 255), 2));
  EXPECT_TRUE(Near(At(14, 20), kBlack, 0));
  EXPECT_TRUE(Near(At(20, 25), kBlack, 0));
  // At alpha 128 the colour is about half.
  Clear(kBlack);
  s.alpha = 128;
  Frame();
  EXPECT_TRUE(Near(At(20, 17), Px(0, 0, 128, 255), 2));
  EXPECT_NEAR(back.colorMatrix[3][3], 128.0f / 255.0f, 1e-6);
}

// Perspective at z 2000 with scales 1000 and the view at the origin: half size around the
// centre, offset by half the position.
TEST_F(TransformTest, PerspectiveHalvesAtDepth2000) {
  MakeGraph(scene->graphs[1], 8, 8, false, {kWhite});
  scene->graphs[1].originX = 4, scene->graphs[1].originY = 4;
  HPrim& s = AddSprite(1, 1, 8, -8);
  s.drawFlags = kDrawPerspective;
  s.z = 2000;
  Frame();
  // Pivot at (20 + 4, 20 − 4) = (24, 16), picture 4 × 4 around it.
  for (int y = 14; y < 18; ++y)
    for (int x = 22; x < 26; ++x) EXPECT_TRUE(Near(At(x, y), kWhite, 2)) << x << "," << y;
  EXPECT_TRUE(Near(At(21, 16), kBlack, 0));
  EXPECT_TRUE(Near(At(26, 16), kBlack, 0));
  EXPECT_TRUE(Near(At(24, 13), kBlack, 0));
}

TEST_F(TransformTest, TransformedDrawsKeepToTheClip) {
  MakeGraph(scene->graphs[1], 8, 8, false, {kWhite});
  scene->AddToGroup(0, 2);
  scene->SetKind(2, kPrimClip);
  P(2).x = 0, P(2).y = 0, P(2).w = 13, P(2).h = 40;
  HPrim& s = AddSprite(1, 1, 8, 8);
  s.scaleX = s.scaleY = 2000;  // covers 8 … 24, the pivot being (0, 0)
  Frame();
  EXPECT_TRUE(Near(At(12, 14), kWhite, 2));
  EXPECT_TRUE(Near(At(13, 14), kBlack, 0));
}

}  // namespace
