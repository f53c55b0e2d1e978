// Saved forms: the graph table's bytes, and save / change / restore giving the same bytes
// and the same rendered frame.
#include <gtest/gtest.h>

#include <memory>

#include "gfx/scene.h"
#include "gfx_test_util.h"
#include "res/heap.h"
#include "res/pack.h"

namespace {

// Checks that a scene's saved bytes can be read back into an equal scene. Each test gets a fresh
// folder holding two small pictures, a pack manager reading from it, an 8 × 6 scene and a back
// buffer to draw on. Save writes graphs, prims and colours one after another into one buffer, and
// Restore must read them in that same order, since nothing but position separates the three parts.
// Render turns the scene into a pixel list, so a test can compare states by picture as well as by
// bytes.
class SavedForms : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A 4 × 2 opaque picture and a 2 × 2 alpha picture with offsets.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 8; ++i) rgb.insert(rgb.end(), {uint8_t(20 * i), uint8_t(200 - 10 * i), 90});
    WriteBytes(folder / "bg" / "wall", Visual(kVisualRGB, 4, 2, rgb));
    WriteBytes(folder / "cg" / "face", VisualPARGB(2, 2, {Px(10, 20, 30, 40), 0, Px(100, 100, 100, 255), Px(1, 2, 3, 4)}, 1, 1));
    packs = std::make_unique<HPackManager>();
    packs->SetFolder(folder.string().c_str());
    scene = std::make_unique<HScene>();
    scene->InitScene(8, 6);
    back.CreateSurface(8, 6, PixelFormat32bppRGB);
  }
  std::vector<uint32_t> Render() {
    for (int i = 0; i < 48; ++i) back.pixels[i] = Px(7, 7, 7, 255);
    // Pixels and clip rectangle both start from fixed values, so two renders differ only when the
    // scene does.
    back.clipLeft = back.clipTop = 0, back.clipRight = 8, back.clipBottom = 6;
    scene->DrawScene(back);
    return Pixels(back);
  }
  std::vector<uint8_t> Save() {
    HByteBuffer b;
    scene->SaveGraphs(b);
    scene->SavePrims(b);
    scene->SaveColors(b);
    return std::vector<uint8_t>(b.data, b.data + b.position);
  }
  void Restore(const std::vector<uint8_t>& bytes) {
    HByteBuffer b;
    b.Write(bytes.data(), int32_t(bytes.size()));
    // Writing moved the position to the end; the readers start from it, so it goes back to 0.
    b.position = 0;
    scene->RestoreGraphs(b, *packs);
    scene->RestorePrims(b);
    scene->RestoreColors(b);
    // The three readers together must use up exactly what was written; a field read too short or
    // too long shows here.
    EXPECT_EQ(b.position, int32_t(bytes.size()));
  }
  std::filesystem::path folder;
  std::unique_ptr<HPackManager> packs;
  std::unique_ptr<HScene> scene;
  HGraph back;
};

TEST_F(SavedForms, GraphTableBytes) {
  scene->graphs[0].LoadVisual(*packs, "cg/face");
  scene->graphs[0].Tint(50, 150, 100);
  scene->graphs[2].CreateSurface(300, -2, PixelFormat32bppARGB);
  HByteBuffer b;
  scene->SaveGraphs(b);
  // graph 0: 1, 1, name "cg/face" (length 8 with the NUL), 50, 150, 100;
  // graph 1: 0; graph 2: 1, 0, width 300, height 0; graphs 3 … 255: 0.
  const std::vector<uint8_t> head = {1, 1, 8, 0, 'c', 'g', '/', 'f', 'a', 'c', 'e', 0, 50, 150, 100,
                                     0, 1, 0, 0x2C, 0x01, 0, 0};
  // The head is 22 bytes, and each of the 253 graphs from 3 to 255 adds a single 0, giving 275.
  ASSERT_EQ(b.position, int32_t(head.size()) + 253);
  EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + head.size()), head);
  for (int i = int(head.size()); i < b.position; ++i) EXPECT_EQ(b.data[i], 0);
}

TEST_F(SavedForms, SaveChangeRestoreGivesTheSameBytesAndFrame) {
  scene->graphs[1].LoadVisual(*packs, "bg/wall");
  scene->graphs[4].LoadVisual(*packs, "cg/face");
  scene->graphs[4].Tint(200, 0, 100);
  scene->graphs[9].CreateSurface(3, 3, PixelFormat32bppARGB);
  scene->AddToGroup(0, 1);
  HPrim s = Sprite(1, 1, 1);
  // Assigning a whole Sprite overwrites the links AddToGroup made, because Sprite sets them all to
  // -1. The parent is put back by hand; as the only child so far, prim 1 rightly keeps -1 for prev
  // and next.
  s.parent = 0;
  scene->prims[1] = s;
  scene->AddToGroup(0, 2);
  HPrim t = Sprite(4, 3, 2, 200);
  t.parent = 0, t.prev = 1;
  scene->prims[2] = t;
  // Sibling links must agree in both directions: prim 2 names 1 as prev, so prim 1 names 2 as
  // next.
  scene->prims[1].next = 2;
  scene->AddToGroup(0, 3);
  scene->SetKind(3, kPrimTile);
  scene->prims[3].x = 0, scene->prims[3].y = 4, scene->prims[3].w = 8, scene->prims[3].h = 2;
  scene->prims[3].alpha = 128, scene->prims[3].color = 5;
  scene->colors[5] = 0xC0FF8040u;
  const std::vector<uint32_t> frame = Render();
  const std::vector<uint8_t> saved = Save();

  // Change everything the save holds.
  scene->graphs[1].LoadVisual(*packs, "cg/face");
  scene->graphs[4].Tint(0, 0, 0);
  scene->prims[2].x = 5;
  scene->Detach(3);
  scene->colors[5] = 0;
  // Proves that the changes are visible; otherwise the frame comparison after the restore could
  // pass with nothing restored.
  ASSERT_NE(Render(), frame);

  Restore(saved);
  const std::vector<uint8_t> again = Save();
  ASSERT_EQ(again.size(), saved.size());
  for (size_t i = 0; i < saved.size(); ++i) ASSERT_EQ(again[i], saved[i]) << "byte " << i;
  EXPECT_EQ(Render(), frame);
  // Graph 9 has no resource name, so its size and format can come back only from the saved fields.
  EXPECT_EQ(scene->graphs[9].width, 3);
  EXPECT_EQ(scene->graphs[9].format, PixelFormat32bppARGB);
}

// A graph that was empty at save time is left as it is by the restore.
TEST_F(SavedForms, GraphsEmptyAtSaveTimeAreLeftUnchanged) {
  const std::vector<uint8_t> saved = Save();
  scene->graphs[7].LoadVisual(*packs, "bg/wall");
  Restore(saved);
  EXPECT_TRUE(scene->graphs[7].allocated);
  EXPECT_EQ(std::string(scene->graphs[7].name.Text()), "bg/wall");
}

TEST_F(SavedForms, MissingResourceOnRestoreRaisesTheOpenMessage) {
  HByteBuffer b;
  // A graph entry built by hand: the same two leading 1 bytes as a loaded graph in
  // GraphTableBytes, then a name for which SetUp wrote no file.
  b.WriteValue<uint8_t>(1);
  b.WriteValue<uint8_t>(1);
  HString name("cg/gone");
  b.WriteString(name);
  b.position = 0;
  EXPECT_NE(MessageOf([&] { scene->graphs[0].RestoreGraph(b, *packs); }), "");
}

}  // namespace
