// Graphs: surfaces, visual data of every kind (and damaged data), tint.
#include <gtest/gtest.h>

#include "gfx/graph.h"
#include "gfx_test_util.h"
#include "res/messages.h"

namespace {

// ビジュアルデータ(%s)が壊れています
const char kDamaged[] = "\x83r\x83W\x83\x85\x83" "A\x83\x8B\x83" "f\x81[\x83^(%s)\x82\xAA\x89\xF3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7";

// A default graph owns no surface and holds the neutral tint of 100. CreateSurface sets the flags,
// opens the clip to the full size and zeroes the pixels, so a new surface is fully transparent.
TEST(Graph, CreateSurfaceIsClearedWithFullClip) {
  HGraph g;
  EXPECT_FALSE(g.allocated);
  EXPECT_EQ(g.tintRed, 100);
  g.CreateSurface(5, 3, PixelFormat32bppARGB);
  EXPECT_TRUE(g.allocated && g.hasAlpha && !g.fromFile);
  EXPECT_EQ(g.clipRight, 5);
  EXPECT_EQ(g.clipBottom, 3);
  for (uint32_t p : Pixels(g)) EXPECT_EQ(p, 0u);
  EXPECT_NE(g.image, nullptr);
}

TEST(Graph, KindZeroRowsFollowEachOtherAndGetAlpha255) {
  // Width 3: 9 bytes a row, no gap.
  std::vector<uint8_t> payload;
  // The bytes count up from 1, so pixel 1 must be bytes 4, 5, 6, and one skipped or repeated byte
  // would shift all the pixels after it.
  for (int i = 0; i < 18; ++i) payload.push_back(uint8_t(i + 1));
  HGraph g;
  // 32 is the header size and 18 the payload. The four positions differ in value and sign, so
  // swapped fields or a lost sign would fail.
  g.LoadVisualData(Visual(kVisualRGB, 3, 2, payload, -4, 5, 6, -7).data(), 32 + 18, "bg/a");
  EXPECT_TRUE(g.fromFile);
  EXPECT_FALSE(g.hasAlpha);
  EXPECT_EQ(g.format, PixelFormat32bppRGB);
  EXPECT_EQ(g.offsetX, -4);
  EXPECT_EQ(g.offsetY, 5);
  EXPECT_EQ(g.originX, 6);
  EXPECT_EQ(g.originY, -7);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g.pixels[i], Px(3 * i + 1, 3 * i + 2, 3 * i + 3, 255)) << i;
}

TEST(Graph, KindOneIsCopiedUnchanged) {
  // The colours are already multiplied by alpha. Multiplying again would show: 9 at alpha 10 would
  // become 9·10/255 = 0.
  const std::vector<uint32_t> px = {Px(1, 2, 3, 4), Px(0, 0, 0, 0), Px(200, 100, 50, 255), Px(9, 9, 9, 10)};
  HGraph g;
  const auto data = VisualPARGB(2, 2, px, 3, 4);
  g.LoadVisualData(data.data(), int32_t(data.size()), "cg/b");
  EXPECT_TRUE(g.hasAlpha);
  EXPECT_EQ(g.format, PixelFormat32bppPARGB);
  EXPECT_EQ(Pixels(g), px);
}

// Content that is not a picture is refused with its message; the surface stays as it was.
TEST(Graph, RefusesWhatIsNotAPicture) {
  struct Case {
    std::vector<uint8_t> data;
    const char* message;
  };
  std::vector<uint8_t> notVisual = Visual(kVisualRGB, 1, 1, {1, 2, 3});
  // One wrong byte in the signature is enough for the "not visual data" message. Seven bytes that
  // start with a correct signature count as damaged instead.
  notVisual[3] = 'X';
  // The short payloads miss by a single byte: 2×2 needs 12 bytes at 3 per pixel and 16 at 4. For
  // 32767×32767 the payload would be 4,294,705,156 bytes, more than a signed 32-bit size can hold.
  const Case cases[] = {
      {notVisual, kMsgNotVisualData},
      {{'T', 'P'}, kMsgNotVisualData},
      {Visual(kVisualParts, 1, 1, std::vector<uint8_t>(4), 0, 0, 0, 0, 1), kMsgPartsIntoBuffer},
      {Visual(kVisualMask, 1, 1, {7}), kMsgMaskIntoBuffer},
      {Visual(4, 1, 1, {7, 7, 7, 7}), kMsgUndefinedData},
      {Visual(0xFFFF, 1, 1, {7, 7, 7, 7}), kMsgUndefinedData},
      // Damaged: no full header, zero or negative sizes, a payload shorter than announced,
      // an enormous size backed by no data.
      {{'T', 'P', 'X', 'G', 0, 0, 1}, kDamaged},
      {Visual(kVisualRGB, 0, 1, {}), kDamaged},
      {Visual(kVisualPARGB, 2, -1, std::vector<uint8_t>(64)), kDamaged},
      {Visual(kVisualRGB, 2, 2, std::vector<uint8_t>(11)), kDamaged},
      {Visual(kVisualPARGB, 2, 2, std::vector<uint8_t>(15)), kDamaged},
      {Visual(kVisualPARGB, 32767, 32767, std::vector<uint8_t>(16)), kDamaged},
  };
  for (const Case& c : cases) {
    HGraph g;
    MakeGraph(g, 1, 1, false, {Px(5, 6, 7, 255)});
    g.name.Set("old");
    // The message must carry the name passed to the load, "bg/x", not the "old" one the graph
    // already has.
    EXPECT_EQ(MessageOf([&] { g.LoadVisualData(c.data.data(), int32_t(c.data.size()), "bg/x"); }),
              Format(c.message, "bg/x"));
    EXPECT_EQ(g.width, 1);
    EXPECT_EQ(g.pixels[0], Px(5, 6, 7, 255));
  }
}

// One percentage applied to all three colours, with the results for three start pixels. At 150 the
// half-transparent 20 gains 50·128/255 = 25 and becomes 45. The transparent pixel's 10 is capped
// at its alpha of 0, while at 37 it only shrinks to 3.
struct TintCase {
  int k;
  uint32_t opaque;       // from Px(10, 100, 200, 255)
  uint32_t transparent;  // from Px(10, 0, 0, 0)
  uint32_t half;         // from Px(20, 20, 20, 128)
};

// k < 100: v·k/100; k > 100: min(A, v + (k − 100)·A/255); alpha never changes.
const TintCase kTints[] = {
    {0, Px(0, 0, 0, 255), Px(0, 0, 0, 0), Px(0, 0, 0, 128)},
    {100, Px(10, 100, 200, 255), Px(10, 0, 0, 0), Px(20, 20, 20, 128)},
    {150, Px(60, 150, 250, 255), Px(0, 0, 0, 0), Px(45, 45, 45, 128)},
    {200, Px(110, 200, 255, 255), Px(0, 0, 0, 0), Px(70, 70, 70, 128)},
    {37, Px(3, 37, 74, 255), Px(3, 0, 0, 0), Px(7, 7, 7, 128)},
};

TEST(Graph, TintRules) {
  for (const TintCase& c : kTints) {
    SCOPED_TRACE(c.k);
    // TintPixels works in place, so the start pixels are built again for each case.
    uint32_t px[3] = {Px(10, 100, 200, 255), Px(10, 0, 0, 0), Px(20, 20, 20, 128)};
    TintPixels(px, c.k, c.k, c.k, 3);
    EXPECT_EQ(px[0], c.opaque);
    EXPECT_EQ(px[1], c.transparent);
    EXPECT_EQ(px[2], c.half);
  }
  // Each percentage works on its own byte: red is byte 2, green 1, blue 0.
  uint32_t p = Px(10, 100, 200, 255);
  // The percentages come as red, green, blue, but Px lists its bytes from 0 up, blue first. So
  // blue 10 at 200 gives 110, green 100 at 150 gives 150, and red 200 at 0 gives 0.
  TintPixels(&p, 0, 150, 200, 1);
  EXPECT_EQ(p, Px(110, 150, 0, 255));
}

TEST(Graph, TintOnlyOnLoadedPicturesAndMultiplies) {
  HGraph blank;
  MakeGraph(blank, 1, 1, false, {Px(100, 100, 100, 255)});
  // This graph was not filled from visual data, so the call changes neither its pixels nor its
  // stored percentages.
  blank.Tint(0, 0, 0);
  EXPECT_EQ(blank.pixels[0], Px(100, 100, 100, 255));
  EXPECT_EQ(blank.tintRed, 100);

  HGraph g;
  const auto data = VisualPARGB(1, 1, {Px(100, 100, 100, 255)});
  g.LoadVisualData(data.data(), int32_t(data.size()), "x/y");
  g.Tint(50, 50, 50);
  // Pixels accumulate but the stored percentages do not: red goes 100 → 50 → 25, while tintRed
  // holds the last 50 and tintGreen the last 100.
  g.Tint(50, 100, 100);
  EXPECT_EQ(g.pixels[0], Px(50, 50, 25, 255));
  EXPECT_EQ(g.tintRed, 50);
  EXPECT_EQ(g.tintGreen, 100);
}

TEST(Graph, EmptySizesGiveAnEmptySurface) {
  HGraph g;
  // A negative width becomes 0. Such a surface still counts as allocated although its pixel
  // pointer is null, so the flag alone does not mean there is a pixel to read.
  g.CreateSurface(-3, 4, PixelFormat32bppARGB);
  EXPECT_TRUE(g.allocated);
  EXPECT_EQ(g.width, 0);
  EXPECT_EQ(g.clipRight, 0);
  EXPECT_EQ(g.pixels, nullptr);
}

}  // namespace
