// The graph, prim and colour system functions through HSystem: argument checks, defaults,
// and what each one stores.
#include <gtest/gtest.h>

#include <memory>

#include "app/application.h"
#include "gfx_test_util.h"
#include "script/system.h"

namespace {

// Shorthand for script values. F often means that an argument is not given: the function then uses
// a default or leaves the stored value alone, depending on the call.
HValue I(int v) { return HValue::Int(v); }
const HValue F = HValue::False();
const HValue T = HValue::True();

// Gives each test a new application with an initialised scene, so prims, graphs and colours
// changed by one test never reach the next.
class Functions : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<HApplication>();
    // The client size has to be set before InitScene, which sizes the work graph from it.
    app->clientWidth = 64, app->clientHeight = 48;
    sys().InitScene();
  }
  void TearDown() override {
    app.reset();
    // The global pointer would otherwise still refer to the application just destroyed.
    theApp = nullptr;
  }
  HSystem& sys() { return app->system; }
  HScene& scene() { return app->system.scene; }
  HPrim& P(int i) { return scene().prims[i]; }
  // Calls a system function the way a script would, with its arguments in an array. The current
  // thread's result is set to false first, so a true result can only come from this call and not
  // from an earlier one.
  template <class... V>
  void Call(void (HSystem::*f)(HValue*), V... v) {
    HValue args[] = {v...};
    sys().threads[sys().currentThread].result = HValue::False();
    (sys().*f)(args);
  }
  std::unique_ptr<HApplication> app;
};

TEST_F(Functions, InitSceneUsesTheClientSize) {
  EXPECT_EQ(scene().workGraph.width, 64);
  Call(&HSystem::PrimSetClip, I(3));
  EXPECT_EQ(P(3).kind, kPrimClip);
  EXPECT_EQ(P(3).w, 64);
  EXPECT_EQ(P(3).h, 48);
}

TEST_F(Functions, PrimSetSprtNeedsAValidGraphAndKeepsHiddenSprites) {
  // Graph number 256 is out of range, so the call is refused and the prim stays null.
  Call(&HSystem::PrimSetSprt, I(5), I(256), I(1), I(2));
  EXPECT_EQ(P(5).kind, kPrimNull);
  // Nothing has been loaded into graph 7, yet the sprite is accepted: only the number is checked.
  // The false y becomes 0.
  Call(&HSystem::PrimSetSprt, I(5), I(7), I(1), F);
  EXPECT_EQ(P(5).kind, kPrimSprite);
  EXPECT_EQ(P(5).graph, 7);
  EXPECT_EQ(P(5).x, 1);
  EXPECT_EQ(P(5).y, 0);
  EXPECT_EQ(P(5).z, 1000);
  EXPECT_EQ(P(5).alpha, 255);
  Call(&HSystem::PrimSetDraw, I(5), I(0));
  Call(&HSystem::PrimSetSprt, I(5), I(7), I(1), I(2));
  EXPECT_EQ(P(5).visible, 0);  // already a sprite: stays hidden
  // Changing the kind from sprite to tile makes the prim visible again, unlike repeating
  // PrimSetSprt on a sprite.
  Call(&HSystem::PrimSetTile, I(5), I(300), I(1), I(2), F, I(4));
  EXPECT_EQ(P(5).visible, 1);
  EXPECT_EQ(P(5).color, 255);  // out of range: the default
  EXPECT_EQ(P(5).w, 0);
  EXPECT_EQ(P(5).h, 4);
  // Colour -1 is stored as it is and does not fall back to 255.
  Call(&HSystem::PrimSetTile, I(5), I(-1), F, F, F, F);
  EXPECT_EQ(P(5).color, -1);
  Call(&HSystem::PrimSetSprt, I(0), I(1), I(1), I(1));  // prim 0 is not the script's
  EXPECT_EQ(P(0).kind, kPrimGroup);
}

TEST_F(Functions, RotationScaleAndDepth) {
  Call(&HSystem::PrimSetSprt, I(2), I(0), F, F);
  // Negative turns wrap into 0 to 3599: -900 + 3600 = 2700. The scale of 50 is raised to the
  // minimum of 100 on both axes.
  Call(&HSystem::PrimSetRS, I(2), I(-900), I(50));
  EXPECT_EQ(P(2).rotation, 2700);
  EXPECT_EQ(P(2).scaleX, 100);
  EXPECT_EQ(P(2).scaleY, 100);
  Call(&HSystem::PrimSetRS, I(2), I(-1), F);
  EXPECT_EQ(P(2).rotation, 3599);
  // 7201 is two full turns plus 1, and 20000 is cut to the maximum of 10000. Each axis is limited
  // separately, so 250 passes through.
  Call(&HSystem::PrimSetRS2, I(2), I(7201), I(20000), I(250));
  EXPECT_EQ(P(2).rotation, 1);
  EXPECT_EQ(P(2).scaleX, 10000);
  EXPECT_EQ(P(2).scaleY, 250);
  // Giving a depth also turns perspective on, and depths below 100 are raised to 100.
  Call(&HSystem::PrimSetZ, I(2), I(50));
  EXPECT_EQ(P(2).z, 100);
  EXPECT_TRUE(P(2).drawFlags & kDrawPerspective);
  // False and true only switch perspective off and on; the stored depth of 100 survives both.
  Call(&HSystem::PrimSetZ, I(2), F);
  EXPECT_FALSE(P(2).drawFlags & kDrawPerspective);
  Call(&HSystem::PrimSetZ, I(2), T);
  EXPECT_TRUE(P(2).drawFlags & kDrawPerspective);
  EXPECT_EQ(P(2).z, 100);
}

TEST_F(Functions, SizesSourcesAndPivots) {
  Call(&HSystem::PrimSetTile, I(4), I(1), F, F, F, F);
  Call(&HSystem::PrimSetUV, I(4), I(3), I(4));  // not a sprite: nothing
  Call(&HSystem::PrimSetOP, I(4), I(3), I(4));
  EXPECT_EQ(P(4).u, 0);
  EXPECT_EQ(P(4).drawFlags, 0);
  Call(&HSystem::PrimSetWH, I(4), F, I(9));  // any kind; one given sets SourceRect
  EXPECT_EQ(P(4).h, 9);
  EXPECT_EQ(P(4).drawFlags, kDrawSourceRect);
  Call(&HSystem::PrimSetSprt, I(6), I(0), F, F);
  Call(&HSystem::PrimSetOP, I(6), F, I(-5));
  EXPECT_EQ(P(6).pivotY, -5);
  EXPECT_EQ(P(6).drawFlags, kDrawOwnPivot);
  // The source flag is added to the pivot flag already set, not put in its place.
  Call(&HSystem::PrimSetUV, I(6), I(8), F);
  EXPECT_EQ(P(6).u, 8);
  EXPECT_EQ(P(6).drawFlags, kDrawOwnPivot | kDrawSourceRect);
  Call(&HSystem::PrimSetText, I(6), I(8), I(1), I(2));  // keeps the pivot flag, clears SourceRect
  EXPECT_EQ(P(6).styler, 0);
  EXPECT_EQ(P(6).drawFlags, kDrawOwnPivot);
  Call(&HSystem::PrimSetAlpha, I(6), I(256));
  EXPECT_EQ(P(6).alpha, 255);
  Call(&HSystem::PrimSetAlpha, I(6), I(9));
  EXPECT_EQ(P(6).alpha, 9);
  Call(&HSystem::PrimSetXY, I(6), I(70000), F);  // stored in 16 bits
  // 70000 - 65536 = 4464 is what remains in 16 bits.
  EXPECT_EQ(P(6).x, int16_t(70000));
}

TEST_F(Functions, GroupsAndHits) {
  MakeGraph(scene().graphs[1], 2, 2, true, {Px(1, 1, 1, 255)});
  Call(&HSystem::PrimSetSprt, I(1), I(1), I(10), I(10));
  Call(&HSystem::PrimGroupIn, I(1), I(0));
  Call(&HSystem::PrimGroupIn, I(2), I(0));
  // Prim 2 must still be the last child after being moved relative to prim 1.
  Call(&HSystem::PrimGroupMove, I(2), I(1));
  EXPECT_EQ(P(0).lastChild, 2);
  // A prim that was its own parent would close a loop in the tree, so the old parent stays.
  Call(&HSystem::PrimGroupIn, I(2), I(2));  // refused
  EXPECT_EQ(P(2).parent, 0);
  // The 2 × 2 sprite at (10, 10) covers 10 and 11 both ways, so the cursor is on its upper right
  // pixel, which is opaque.
  app->input.cursorX = 11, app->input.cursorY = 10;
  Call(&HSystem::PrimHit, I(1), F);
  EXPECT_EQ(sys().threads[0].result.type, HValueType::True);
  Call(&HSystem::PrimSetDraw, I(1), I(0));
  Call(&HSystem::PrimHit, I(1), F);
  EXPECT_EQ(sys().threads[0].result.type, HValueType::False);
  Call(&HSystem::PrimHit, I(1), I(0));  // not false: ignores the prim's own visibility
  EXPECT_EQ(sys().threads[0].result.type, HValueType::True);
  // Outside the tree of prim 0 a prim can't be hit, even when its own visibility is ignored.
  Call(&HSystem::PrimGroupOut, I(1));
  Call(&HSystem::PrimHit, I(1), T);
  EXPECT_EQ(sys().threads[0].result.type, HValueType::False);
  Call(&HSystem::PrimSetDraw, I(0), I(2));  // only 0 or 1
  EXPECT_EQ(P(0).visible, 1);
}

TEST_F(Functions, ColorSetReplacesTheGivenBytes) {
  Call(&HSystem::ColorSet, I(3), I(300), F, F, F);
  EXPECT_EQ(scene().colors[3], 0x002C0000u);  // red = 300 & 0xFF = 44
  // The arguments are red, green, blue and alpha. Red keeps 0x2C from the call before, and -1
  // masked to a byte gives alpha 0xFF.
  Call(&HSystem::ColorSet, I(3), F, I(1), I(2), I(-1));
  EXPECT_EQ(scene().colors[3], 0xFF2C0102u);
  // Index 256 is ignored and not clamped, so the last colour stays 0.
  Call(&HSystem::ColorSet, I(256), I(1), I(1), I(1), I(1));
  EXPECT_EQ(scene().colors[255], 0u);
}

TEST_F(Functions, GraphLoadAndGraphRGB) {
  const auto dir = TempFolder("functions");
  WriteBytes(dir / "cg" / "a", VisualPARGB(1, 1, {Px(100, 100, 100, 255)}));
  app->packs.SetFolder(dir.string().c_str());
  const HValue name = sys().NewText("cg/a");
  Call(&HSystem::GraphRGB, I(4), I(0), I(0), I(0));  // never loaded: nothing recorded
  // A tint of 100 is the neutral value.
  EXPECT_EQ(scene().graphs[4].tintRed, 100);
  Call(&HSystem::GraphLoad, I(4), I(5));  // a name that is no string: nothing
  EXPECT_FALSE(scene().graphs[4].allocated);
  Call(&HSystem::GraphLoad, I(256), name);
  Call(&HSystem::GraphLoad, I(4), name);
  // The next lines read the pixels, so the test has to stop here if the load gave none.
  ASSERT_TRUE(scene().graphs[4].allocated);
  // Only blue is in range, so it alone changes: 100 · 50 / 100 = 50.
  Call(&HSystem::GraphRGB, I(4), I(201), I(-1), I(50));  // out of range counts as 100
  EXPECT_EQ(scene().graphs[4].pixels[0], Px(50, 100, 100, 255));
  EXPECT_EQ(scene().graphs[4].tintRed, 100);
  EXPECT_EQ(scene().graphs[4].tintBlue, 50);
  const HValue missing = sys().NewText("cg/none");
  // A name with no file behind it raises an exception. MessageOf catches and frees it, and the
  // message must not be empty.
  EXPECT_NE(MessageOf([&] { Call(&HSystem::GraphLoad, I(4), missing); }), "");
}

TEST_F(Functions, RenderFrameDrawsIntoTheBackBuffer) {
  app->backBuffer.CreateSurface(64, 48, PixelFormat32bppRGB);
  Call(&HSystem::PrimSetTile, I(1), I(2), I(1), I(1), I(2), I(2));
  Call(&HSystem::PrimGroupIn, I(1), I(0));
  sys().RenderFrame(16);
  // The tile covers columns and rows 1 and 2, and colour 2 is opaque white without any ColorSet.
  // Pixel (0, 0) lies outside it and stays 0.
  EXPECT_EQ(app->backBuffer.Row(1)[1], 0xFFFFFFFFu);
  EXPECT_EQ(app->backBuffer.Row(0)[0], 0u);
}

}  // namespace
