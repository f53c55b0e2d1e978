// The prim tree: kinds, groups, moves, refusals that keep it a tree, links and hit tests.
#include <gtest/gtest.h>

#include <memory>

#include "gfx/scene.h"
#include "gfx_test_util.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/memory.h"

namespace {

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene = std::make_unique<HScene>();
    scene->InitScene(64, 48);
  }
  HPrim& P(int i) { return scene->prims[i]; }
  std::vector<int> Children(int g) {
    std::vector<int> out;
    for (int c = P(g).firstChild; c != -1 && out.size() < 2000; c = P(c).next) out.push_back(c);
    return out;
  }
  // The list read backwards, to check prev links.
  std::vector<int> ChildrenBackwards(int g) {
    std::vector<int> out;
    for (int c = P(g).lastChild; c != -1 && out.size() < 2000; c = P(c).prev) out.insert(out.begin(), c);
    return out;
  }
  std::unique_ptr<HScene> scene;
};

// Every screen of pixels the scene keeps counts against the budget: the work graph and the
// copy of the picture before a frame. Past the budget the out-of-memory error is raised.
TEST(SceneBudget, TheScreensTheSceneKeepsAreCounted) {
  const int64_t base = MemoryInUse();
  {
    auto s = std::make_unique<HScene>();
    s->InitScene(64, 48);
    EXPECT_EQ(MemoryInUse(), base + 2 * 64 * 48 * 4);
  }
  EXPECT_EQ(MemoryInUse(), base);
  const int64_t limit = MemoryLimit();
  SetMemoryLimit(base + 64 * 48 * 4 + 1000);  // room for the work graph only
  auto s = std::make_unique<HScene>();
  bool refused = false;
  try {
    s->InitScene(64, 48);
  } catch (HException* e) {
    refused = true;
    delete e;
  }
  SetMemoryLimit(limit);
  EXPECT_TRUE(refused);
  s.reset();
  EXPECT_EQ(MemoryInUse(), base);
}

TEST_F(SceneTest, InitScene) {
  EXPECT_EQ(scene->colors[0], 0u);
  EXPECT_EQ(scene->colors[1], 0xFF000000u);
  EXPECT_EQ(scene->colors[2], 0xFFFFFFFFu);
  EXPECT_EQ(scene->colors[3], 0u);
  EXPECT_EQ(P(0).kind, kPrimGroup);
  EXPECT_EQ(P(0).firstChild, -1);
  EXPECT_EQ(P(0).next, -1);
  for (int i = 0; i < HScene::kPrimCount; ++i) EXPECT_EQ(P(i).link, -1);
  EXPECT_EQ(P(5).parent, -1);
  EXPECT_EQ(P(5).scaleX, 1000);
  EXPECT_TRUE(scene->workGraph.allocated);
  EXPECT_EQ(scene->workGraph.width, 64);
}

TEST_F(SceneTest, SetKindKeepsStateOnTheSameKind) {
  scene->SetKind(3, kPrimSprite);
  P(3).visible = 0;
  P(3).x = 9;
  P(3).link = 7;
  scene->SetKind(3, kPrimSprite);
  EXPECT_EQ(P(3).visible, 0);
  EXPECT_EQ(P(3).x, 9);
  EXPECT_EQ(P(3).link, -1);
  scene->SetKind(3, kPrimTile);
  EXPECT_EQ(P(3).visible, 1);
}

TEST_F(SceneTest, GroupsAppendDetachAndLoseChildrenOnKindChange) {
  scene->AddToGroup(10, 11);
  scene->AddToGroup(10, 12);
  scene->AddToGroup(10, 13);
  EXPECT_EQ(Children(10), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(ChildrenBackwards(10), (std::vector<int>{11, 12, 13}));
  scene->Detach(12);
  EXPECT_EQ(Children(10), (std::vector<int>{11, 13}));
  EXPECT_EQ(ChildrenBackwards(10), (std::vector<int>{11, 13}));
  EXPECT_EQ(P(12).parent, -1);
  scene->Detach(12);  // nothing
  scene->AddToGroup(0, 10);
  scene->SetKind(10, kPrimSprite);
  EXPECT_EQ(P(11).parent, -1);
  EXPECT_EQ(P(13).parent, -1);
  EXPECT_EQ(P(10).parent, 0);  // the former group itself stays in the tree
  scene->AddToGroup(10, 11);   // becomes a group again, empty, at (0, 0)
  EXPECT_EQ(Children(10), (std::vector<int>{11}));
}

TEST_F(SceneTest, MoveAfter) {
  for (int p : {1, 2, 3}) scene->AddToGroup(0, p);
  scene->MoveAfter(1, 3);  // after the last child: the new last child
  EXPECT_EQ(Children(0), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(P(0).lastChild, 1);
  scene->MoveAfter(1, 2);  // after a middle child: between it and its follower
  EXPECT_EQ(Children(0), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(ChildrenBackwards(0), (std::vector<int>{2, 1, 3}));
  scene->MoveAfter(1, 50);  // after a prim in no group: left detached
  EXPECT_EQ(P(1).parent, -1);
  EXPECT_EQ(Children(0), (std::vector<int>{2, 3}));
}

// Requests that would make the tree loop are refused and change nothing.
TEST_F(SceneTest, RefusesLoops) {
  scene->AddToGroup(0, 20);
  scene->AddToGroup(20, 21);
  scene->AddToGroup(21, 22);
  EXPECT_FALSE(scene->AddToGroup(20, 20));
  EXPECT_FALSE(scene->AddToGroup(22, 20));  // into its own grandchild
  EXPECT_FALSE(scene->AddToGroup(21, 20));
  EXPECT_EQ(P(22).kind, kPrimNull);  // not even made a group
  scene->MoveAfter(20, 22);  // after its own descendant
  EXPECT_EQ(P(20).parent, 0);
  EXPECT_EQ(Children(0), std::vector<int>{20});
  EXPECT_EQ(Children(21), std::vector<int>{22});
  EXPECT_TRUE(scene->AddToGroup(22, 30));
}

TEST_F(SceneTest, LinkChainsEndAndLoopsAreCut) {
  P(1).link = 2;
  P(2).link = 3;
  EXPECT_EQ(scene->LinkEnd(1), 3);
  P(3).link = 1;  // 1 → 2 → 3 → 1: cut before coming back
  EXPECT_EQ(scene->LinkEnd(1), 3);
  EXPECT_EQ(scene->LinkEnd(2), 1);
  P(4).link = 4;
  EXPECT_EQ(scene->LinkEnd(4), 4);
}

class HitTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // A 4 × 2 picture whose left half is transparent, at (10, 20) inside group 5 at (100, 0).
    MakeGraph(scene->graphs[3], 4, 2, true, {0, 0, Px(1, 1, 1, 1), Px(9, 9, 9, 255), 0, 0, Px(1, 1, 1, 1), Px(9, 9, 9, 255)});
    scene->AddToGroup(0, 5);
    scene->AddToGroup(5, 6);  // makes 5 a group at (0, 0)
    P(5).x = 100;
    HPrim sprite = Sprite(3, 10, 20);
    sprite.parent = P(6).parent, sprite.prev = P(6).prev, sprite.next = P(6).next;
    P(6) = sprite;
  }
  bool Hit(int p, bool ignore, int x, int y) { return scene->HitTest(p, ignore, x, y); }
};

TEST_F(HitTest, SpritesHitOnlyWhereAlphaIsNotZero) {
  EXPECT_FALSE(Hit(6, false, 110, 20));
  EXPECT_FALSE(Hit(6, false, 111, 21));
  EXPECT_TRUE(Hit(6, false, 112, 20));
  EXPECT_TRUE(Hit(6, false, 113, 21));
  EXPECT_FALSE(Hit(6, false, 114, 20));
  EXPECT_FALSE(Hit(6, false, 113, 22));
  scene->graphs[3].offsetX = 2;  // the stored picture moves with its offset
  EXPECT_TRUE(Hit(6, false, 114, 20));
  scene->graphs[3].FreeSurface();
  EXPECT_FALSE(Hit(6, false, 114, 20));
}

TEST_F(HitTest, SourceRectSamplesFromUV) {
  P(6).drawFlags = kDrawSourceRect;
  P(6).u = 2, P(6).v = 0, P(6).w = 2, P(6).h = 2;
  EXPECT_TRUE(Hit(6, false, 110, 20));
  EXPECT_FALSE(Hit(6, false, 112, 20));
  P(6).u = -1;  // the sampled pixel left of the picture: no hit
  EXPECT_FALSE(Hit(6, false, 110, 20));
}

TEST_F(HitTest, VisibilityAndTheTree) {
  P(6).visible = 0;
  EXPECT_FALSE(Hit(6, false, 112, 20));
  EXPECT_TRUE(Hit(6, true, 112, 20));
  P(6).visible = 1;
  P(5).visible = 0;  // hidden group: false even with ignoreVisible
  EXPECT_FALSE(Hit(6, true, 112, 20));
  P(5).visible = 1;
  scene->Detach(5);  // not under prim 0
  EXPECT_FALSE(Hit(6, false, 112, 20));
  EXPECT_FALSE(Hit(5, false, 112, 20));
}

TEST_F(HitTest, GroupsTilesAndLinks) {
  EXPECT_TRUE(scene->AddToGroup(5, 7));
  scene->SetKind(7, kPrimTile);
  P(7).x = 0, P(7).y = 0, P(7).w = 5, P(7).h = 5, P(7).alpha = 255;
  scene->AddToGroup(0, 8);
  scene->AddToGroup(8, 5);
  P(8).y = 1;  // prims 5 … now under 8, offset by one row
  EXPECT_TRUE(Hit(8, false, 104, 5));
  EXPECT_FALSE(Hit(8, false, 104, 6));
  P(7).visible = 0;  // children of a tested group are tested whether or not visible
  EXPECT_TRUE(Hit(8, false, 104, 5));
  P(7).alpha = 0;
  EXPECT_FALSE(Hit(8, false, 104, 5));
  // A linked prim is tested by the prim at the end of its chain, with that prim's fields.
  scene->SetKind(9, kPrimTile);
  P(9).x = 0, P(9).y = 0, P(9).w = 1, P(9).h = 1, P(9).alpha = 255;
  P(7).link = 9;
  EXPECT_TRUE(Hit(8, false, 100, 1));
  EXPECT_FALSE(Hit(8, false, 101, 1));
}

TEST_F(SceneTest, PrimTableRoundTripAndDamagedTablesAreRefused) {
  scene->AddToGroup(0, 1);
  scene->AddToGroup(1, 2);
  P(2).reserved[0] = 0xAB;  // reserved bytes are carried as they are
  HByteBuffer saved;
  scene->SavePrims(saved);
  ASSERT_EQ(saved.position, 53248);
  EXPECT_EQ(std::memcmp(saved.data, scene->prims, 53248), 0);
  EXPECT_EQ(saved.data[2 * 52], 0xAB);
  EXPECT_EQ(saved.data[2 * 52 + 8], 1);  // parent at offset 8

  scene->Detach(2);
  P(7).x = 3;
  saved.position = 0;
  scene->RestorePrims(saved);
  HByteBuffer again;
  scene->SavePrims(again);
  EXPECT_EQ(std::memcmp(saved.data, again.data, 53248), 0);

  // A child list that loops back onto itself.
  HPrim* bytes = reinterpret_cast<HPrim*>(saved.data);
  bytes[2].next = 2;
  saved.position = 0;
  P(9).x = 77;
  EXPECT_NE(MessageOf([&] { scene->RestorePrims(saved); }), "");
  EXPECT_EQ(P(9).x, 77);
}

TEST_F(SceneTest, ColorTableRoundTrip) {
  scene->colors[3] = 0x12345678u;
  HByteBuffer saved;
  scene->SaveColors(saved);
  ASSERT_EQ(saved.position, 1024);
  EXPECT_EQ(saved.data[12], 0x78);  // stored B, G, R, A
  EXPECT_EQ(saved.data[15], 0x12);
  scene->colors[3] = 0;
  saved.position = 0;
  scene->RestoreColors(saved);
  EXPECT_EQ(scene->colors[3], 0x12345678u);
}

}  // namespace
