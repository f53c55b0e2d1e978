// Parts: loading and its refusals, writing frames into the target graph and when nothing is
// written, the cross-fade of a parts motion, tint, the seven functions, and the saved forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/parts.h"
#include "motion_fixture.h"
#include "res/heap.h"
#include "res/memory.h"
#include "res/messages.h"

namespace {

// Counts bytes from the low end, so in a 32-bit ARGB pixel 0 is blue, 1 green, 2 red and 3 alpha.
uint8_t Ch(uint32_t px, int i) { return uint8_t(px >> (8 * i)); }

// Weights f by k and c by 255 - k, each product truncated on its own. For 120 and 200 at k = 63
// that gives 29 + 150 = 179. The weights add up to 255 but the shift divides by 256, so mixing two
// equal values comes out slightly lower: 255 with 255 gives 253. Alpha is mixed like the colours.
uint32_t Mix(uint32_t f, uint32_t c, int k) {
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) r |= std::min(255u, (Ch(f, i) * unsigned(k) >> 8) + (Ch(c, i) * (255u - k) >> 8)) << (8 * i);
  return r;
}

// Frame f, pixel i of a 4 × 2 frame.
uint32_t FramePixel(int f, int i) { return Px(uint32_t(30 * f + i), uint32_t(200 - 40 * f), uint32_t(10 + 60 * f), 255 - 20 * f); }

// The frames lie back to back, rows in order, each pixel low byte first. The index wraps at 8, so
// a frame larger than 4 × 2 repeats the same eight pixels.
std::vector<uint8_t> PartsData(int frames, int w = 4, int h = 2, int x = 2, int y = 1) {
  std::vector<uint8_t> payload;
  for (int f = 0; f < frames; ++f)
    for (int i = 0; i < w * h; ++i)
      for (int b = 0; b < 4; ++b) payload.push_back(Ch(FramePixel(f, i % 8), b));
  return Visual(kVisualParts, w, h, payload, x, y, 0, 0, frames);
}

class Parts : public MotionFixture {
 protected:
  // Its red, 0x12, occurs in none of the three test frames (10, 70, 130), so a pixel left alone
  // can't be mistaken for one that was written.
  static constexpr uint32_t kBase = 0xFF123456;
  // The files must be on disk before the load calls. Every test then starts with object 1 holding
  // three frames and aimed at graph 5, but with nothing written into the picture yet.
  void SetUp() override {
    MotionFixture::SetUp();
    WriteBytes(folder / "parts" / "eyes", PartsData(3));
    WriteBytes(folder / "cg" / "face", VisualPARGB(8, 4, std::vector<uint32_t>(32, kBase)));
    WriteBytes(folder / "bg" / "flat", Visual(kVisualRGB, 8, 4, std::vector<uint8_t>(8 * 4 * 3, 77)));
    Call(&HSystem::GraphLoad, I(5), Str("cg/face"));
    Call(&HSystem::PartsLoad, I(1), Str("parts/eyes"));
    Call(&HSystem::PartsAssign, I(1), I(5));
  }
  HGraph& G(int g) { return scene().graphs[g]; }
  HParts& Obj(int p) { return sys().parts[p]; }
  // The 4 × 2 rectangle at (2, 1) of graph g.
  std::vector<uint32_t> Region(int g) {
    std::vector<uint32_t> out;
    for (int y = 1; y < 3; ++y)
      for (int x = 2; x < 6; ++x) out.push_back(G(g).Row(y)[x]);
    return out;
  }
  // Same row-by-row order as Region, so the two vectors compare directly.
  std::vector<uint32_t> FrameRegion(int f) {
    std::vector<uint32_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(FramePixel(f, i));
    return out;
  }
  // Also true for a graph of width or height 0, where no pixel is compared.
  bool Untouched(int g, uint32_t px) {
    for (int y = 0; y < G(g).height; ++y)
      for (int x = 0; x < G(g).width; ++x)
        if (G(g).Row(y)[x] != px) return false;
    return true;
  }
};

TEST_F(Parts, LoadKeepsHeaderNameAndFrames) {
  EXPECT_TRUE(Obj(1).HasFrames());
  EXPECT_EQ(Obj(1).Width(), 4);
  EXPECT_EQ(Obj(1).Height(), 2);
  EXPECT_EQ(Obj(1).X(), 2);
  EXPECT_EQ(Obj(1).Y(), 1);
  EXPECT_EQ(Obj(1).Frames(), 3);
  EXPECT_STREQ(Obj(1).name.Text(), "parts/eyes");
  EXPECT_EQ(Obj(1).graph, 5);
  // A frame has 4 × 2 = 8 pixels, so index 8 is the first pixel of frame 1.
  EXPECT_EQ(Obj(1).frameData[8], FramePixel(1, 0));
  EXPECT_EQ(app->packs.loaded.size, 0);
}

// The frames are pixel memory of the engine's: counted while held, given back when released.
TEST_F(Parts, FramesCountInTheMemoryBudget) {
  const std::vector<uint8_t> data = PartsData(3);
  // Taken while the frames from SetUp are held, so releasing them must lower it by exactly 96
  // bytes and loading them again must bring it back.
  const int64_t loaded = MemoryInUse();
  EXPECT_EQ(Obj(1).FrameBytes(), size_t(4 * 2 * 4 * 3));
  Obj(1).ReleaseFrames();
  EXPECT_EQ(MemoryInUse(), loaded - 4 * 2 * 4 * 3);
  EXPECT_EQ(Obj(1).FrameBytes(), 0u);
  Obj(1).LoadPartsData(data.data(), int32_t(data.size()), "parts/eyes");  // the same name: no new text
  EXPECT_EQ(MemoryInUse(), loaded);
}

// The five files fail in different ways: last byte missing, no frames, another kind of picture, a
// header that breaks off, and no signature. All must give the same message with the requested
// name, and neither frames nor loaded file data may stay behind.
TEST_F(Parts, DamagedOrWrongDataIsRefused) {
  std::vector<uint8_t> cut = PartsData(3);
  cut.pop_back();
  WriteBytes(folder / "parts" / "cut", cut);
  WriteBytes(folder / "parts" / "none", PartsData(0));
  WriteBytes(folder / "parts" / "mask", Visual(kVisualMask, 4, 2, std::vector<uint8_t>(8)));
  WriteBytes(folder / "parts" / "short", {'T', 'P', 'X', 'G', 0, 0, 2});
  WriteBytes(folder / "parts" / "text", {'h', 'e', 'l', 'l', 'o'});
  for (const char* name : {"parts/cut", "parts/none", "parts/mask", "parts/short", "parts/text"}) {
    EXPECT_EQ(MessageOf([&] { Call(&HSystem::PartsLoad, I(2), Str(name)); }), Format(kMsgNotPartsData, name)) << name;
    EXPECT_FALSE(Obj(2).HasFrames());
    EXPECT_EQ(app->packs.loaded.size, 0);
  }
  // A file that does not exist only has to give some message; its wording is left open here.
  EXPECT_NE(MessageOf([&] { Call(&HSystem::PartsLoad, I(2), Str("parts/missing")); }), "");
}

TEST_F(Parts, SelectWritesTheFrameOnlyWhereItFits) {
  Call(&HSystem::PartsSelect, I(1), I(2));
  EXPECT_EQ(Region(5), FrameRegion(2));
  EXPECT_EQ(Obj(1).current, 2);
  // The neighbours above, left and right of the rectangle keep the base colour, so the write stays
  // within columns 2 to 5.
  EXPECT_EQ(G(5).Row(0)[2], kBase);
  EXPECT_EQ(G(5).Row(1)[1], kBase);
  EXPECT_EQ(G(5).Row(1)[6], kBase);
  Call(&HSystem::PartsSelect, I(1), I(3));  // beyond the frames held
  EXPECT_EQ(Obj(1).current, 2);
  // A target without alpha (kind-0 data), one not loaded, one too small: nothing written.
  Call(&HSystem::GraphLoad, I(6), Str("bg/flat"));
  // The current frame moves only when a frame is really written. It therefore stays 2 through the
  // refused targets below and becomes 0 at the first one that fits.
  Call(&HSystem::PartsAssign, I(1), I(6));
  Call(&HSystem::PartsSelect, I(1), I(0));
  EXPECT_TRUE(Untouched(6, 0xFF4D4D4D));
  EXPECT_EQ(Obj(1).current, 2);
  Call(&HSystem::PartsAssign, I(1), I(7));
  Call(&HSystem::PartsSelect, I(1), I(0));
  EXPECT_EQ(Obj(1).current, 2);
  G(8).CreateSurface(5, 3, PixelFormat32bppARGB);  // x + width = 6 > 5
  Call(&HSystem::PartsAssign, I(1), I(8));
  Call(&HSystem::PartsSelect, I(1), I(0));
  EXPECT_TRUE(Untouched(8, 0));
  G(8).CreateSurface(6, 3, PixelFormat32bppARGB);  // just fits
  Call(&HSystem::PartsSelect, I(1), I(0));
  // The bottom right corner: x 2 + 3 and y 1 + 1 hold the frame's last pixel, number 7.
  EXPECT_EQ(G(8).Row(2)[5], FramePixel(0, 7));
  EXPECT_EQ(Obj(1).current, 0);
  // Invalid numbers do nothing.
  Call(&HSystem::PartsAssign, I(1), I(256));
  EXPECT_EQ(Obj(1).graph, 8);
  // Nothing is checked after these two calls; they only have to return without an error.
  Call(&HSystem::PartsSelect, I(16), I(0));
  Call(&HSystem::PartsSelect, I(1), I(-1));
}

TEST_F(Parts, MotionCrossFadesAtThreeStepsAndEndsOnTheFrame) {
  Call(&HSystem::PartsSelect, I(1), I(0));
  Call(&HSystem::PartsMotion, I(1), I(2), I(400));
  EXPECT_TRUE(IsTrue(Call(&HSystem::PartsMotionTest, I(1))));
  // The weight is 255 * elapsed / duration, rounded down: 100 of 400 ms gives 63, 200 gives 127
  // and 300 gives 191. Each mix is made from frames 2 and 0, not from the picture, so rounding
  // does not build up from step to step.
  for (int k : {63, 127, 191}) {
    sys().AdvanceMotions(100);
    std::vector<uint32_t> want;
    for (int i = 0; i < 8; ++i) want.push_back(Mix(FramePixel(2, i), FramePixel(0, i), k));
    EXPECT_EQ(Region(5), want) << k;
    EXPECT_EQ(Obj(1).current, 0);
  }
  sys().AdvanceMotions(100);
  // The end must be the frame itself. A mix at weight 255 would still be off by one, 120 * 255 >>
  // 8 being 119.
  EXPECT_EQ(Region(5), FrameRegion(2));
  EXPECT_EQ(Obj(1).current, 2);
  EXPECT_FALSE(IsTrue(Call(&HSystem::PartsMotionTest, I(1))));
  // A skip shows the target frame at once.
  Call(&HSystem::PartsMotion, I(1), I(1), I(400));
  sys().AdvanceMotions(-16);
  EXPECT_EQ(Region(5), FrameRegion(1));
}

TEST_F(Parts, StopKeepsTheMixAndLoadAssignSelectStopToo) {
  Call(&HSystem::PartsSelect, I(1), I(0));
  Call(&HSystem::PartsMotion, I(1), I(2), I(400));
  sys().AdvanceMotions(100);
  const std::vector<uint32_t> mixed = Region(5);
  Call(&HSystem::PartsMotionStop, I(1));
  sys().AdvanceMotions(100);
  EXPECT_EQ(Region(5), mixed);
  // The motion is started anew in each round, because the call under test has just ended it.
  for (auto f : {&HSystem::PartsAssign, &HSystem::PartsSelect}) {
    Call(&HSystem::PartsMotion, I(1), I(2), I(400));
    Call(f, I(1), kFalse);  // an invalid second argument still stops the motion
    EXPECT_FALSE(IsTrue(Call(&HSystem::PartsMotionTest, I(1))));
  }
  Call(&HSystem::PartsMotion, I(1), I(2), I(400));
  // A number is no name, so the frames stay. False in the same place releases them, as ObjectBytes
  // shows.
  Call(&HSystem::PartsLoad, I(1), I(5));  // no loading, but stopped
  EXPECT_TRUE(Obj(1).HasFrames());
  EXPECT_FALSE(IsTrue(Call(&HSystem::PartsMotionTest, I(1))));
  // Invalid motion arguments start nothing.
  Call(&HSystem::PartsMotion, I(1), I(256), I(400));
  Call(&HSystem::PartsMotion, I(1), I(2), I(0));
  Call(&HSystem::PartsMotion, I(16), I(2), I(100));
  EXPECT_EQ(sys().partsMotions.stack.activeCount, 0);
}

// Object 0 is a parts object like the others: its motion can be stopped and tested.
TEST_F(Parts, ObjectZeroMotionCanBeStoppedAndTested) {
  // SetUp fills object 1 only, so object 0 needs its own frames and target.
  Call(&HSystem::PartsLoad, I(0), Str("parts/eyes"));
  Call(&HSystem::PartsAssign, I(0), I(5));
  Call(&HSystem::PartsMotion, I(0), I(1), I(400));
  EXPECT_TRUE(IsTrue(Call(&HSystem::PartsMotionTest, I(0))));
  Call(&HSystem::PartsMotionStop, I(0));
  EXPECT_FALSE(IsTrue(Call(&HSystem::PartsMotionTest, I(0))));
}

TEST_F(Parts, EightMotionsAtMost) {
  // Only object 1 has frames, yet each of the first eight starts takes a slot; the ninth finds the
  // table full and is dropped.
  for (int p = 0; p < 9; ++p) Call(&HSystem::PartsMotion, I(p), I(1), I(400));
  EXPECT_TRUE(IsTrue(Call(&HSystem::PartsMotionTest, I(7))));
  EXPECT_FALSE(IsTrue(Call(&HSystem::PartsMotionTest, I(8))));
  Call(&HSystem::PartsMotion, I(3), I(2), I(100));  // replaces its own
  EXPECT_EQ(sys().partsMotions.stack.activeCount, 8);
}

TEST_F(Parts, TintChangesTheFramesNotThePictureWritten) {
  Call(&HSystem::PartsSelect, I(1), I(1));
  Call(&HSystem::PartsRGB, I(1), I(50), I(201), I(0));  // 201: 100
  // The tint alters the frames held in memory; the picture shows it only after the next select.
  EXPECT_EQ(Region(5), FrameRegion(1));
  EXPECT_EQ(Obj(1).tintRed, 50);
  EXPECT_EQ(Obj(1).tintGreen, 100);
  EXPECT_EQ(Obj(1).tintBlue, 0);
  Call(&HSystem::PartsSelect, I(1), I(1));
  const uint32_t p = FramePixel(1, 3);
  // Pixel 3 of the frame lands at x = 2 + 3. Red 70 at 50 percent becomes 35, green at 100 stays,
  // blue at 0 vanishes, and alpha is not tinted.
  EXPECT_EQ(G(5).Row(1)[5], Px(0, Ch(p, 1), Ch(p, 2) * 50u / 100, Ch(p, 3)));
}

// ---- saved forms ----

std::vector<uint8_t> Bytes(const HByteBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.position); }

class PartsSaves : public Parts {
 protected:
  std::vector<uint8_t> Save() {
    HByteBuffer b;
    scene().SaveGraphs(b);
    HSavedParts::Save(b, sys().parts);
    sys().partsMotions.Save(b);
    return Bytes(b);
  }
  // The graphs come back first because Apply writes each current frame into its target. Objects
  // and motions are both read into scratch copies before the live ones are replaced, so a refusal
  // in either section leaves the live parts and motions as they were. The order of reading must
  // match Save.
  void Restore(const std::vector<uint8_t>& bytes) {
    HByteBuffer b;
    b.Write(bytes.data(), int32_t(bytes.size()));
    b.position = 0;
    scene().RestoreGraphs(b, app->packs);
    HSavedParts objects;
    HPartsMotions motions;
    objects.Restore(b);
    motions.Restore(b);
    EXPECT_EQ(b.position, int32_t(bytes.size()));
    objects.Apply(sys().parts, app->packs, scene().graphs);
    sys().partsMotions = motions;
  }
};

TEST_F(PartsSaves, ObjectBytes) {
  Call(&HSystem::PartsSelect, I(1), I(2));
  Call(&HSystem::PartsRGB, I(1), I(150), I(100), I(20));
  HByteBuffer b;
  HSavedParts::Save(b, sys().parts);
  // Object 0 is absent and takes a single 0. Object 1 follows: present, graph 5, frame 2, and name
  // length 11, which counts the closing zero of the ten characters. After the name come the tints
  // in the order red, green, blue. No pixels are saved, so a restore has to load the frames again
  // by name.
  std::vector<uint8_t> want = {0, 1, 5, 0, 2, 0, 11, 0};
  for (char c : std::string("parts/eyes")) want.push_back(uint8_t(c));
  want.insert(want.end(), {0, 150, 100, 20});
  for (int i = 2; i < 16; ++i) want.push_back(0);
  EXPECT_EQ(Bytes(b), want);
  // Released frames: saved as absent.
  Call(&HSystem::PartsLoad, I(1), kFalse);
  EXPECT_FALSE(Obj(1).HasFrames());
  HByteBuffer c;
  HSavedParts::Save(c, sys().parts);
  EXPECT_EQ(Bytes(c), std::vector<uint8_t>(16, 0));
}

TEST_F(PartsSaves, RestoreReappliesTintAndWritesTheCurrentFrame) {
  Call(&HSystem::PartsSelect, I(1), I(1));
  // Black in every frame makes a forgotten tint visible: freshly loaded frames would show their
  // colours again.
  Call(&HSystem::PartsRGB, I(1), I(0), I(0), I(0));
  Call(&HSystem::PartsSelect, I(1), I(2));
  const std::vector<uint32_t> shown = Region(5);
  const std::vector<uint8_t> saved = Save();
  Call(&HSystem::GraphLoad, I(5), Str("cg/face"));  // the frame is gone from the picture
  Call(&HSystem::PartsLoad, I(1), kFalse);
  // Loaded after the save, so the restore has to empty object 4 again.
  Call(&HSystem::PartsLoad, I(4), Str("parts/eyes"));
  Restore(saved);
  EXPECT_EQ(Region(5), shown);
  EXPECT_EQ(Obj(1).tintRed, 0);
  EXPECT_EQ(Obj(1).current, 2);
  EXPECT_FALSE(Obj(4).HasFrames());
  EXPECT_EQ(Save(), saved);
}

TEST_F(PartsSaves, MotionsCarryOnAfterARestore) {
  Call(&HSystem::PartsSelect, I(1), I(0));
  Call(&HSystem::PartsMotion, I(1), I(2), I(400));
  sys().AdvanceMotions(100);
  const std::vector<uint8_t> saved = Save();
  std::vector<std::vector<uint32_t>> expected;
  // Saved at 100 of 400 ms, so these steps cover two more mixes, the final frame, and one step
  // after the end that must change nothing.
  for (int i = 0; i < 4; ++i) {
    sys().AdvanceMotions(100);
    expected.push_back(Region(5));
  }
  Restore(saved);
  for (int i = 0; i < 4; ++i) {
    sys().AdvanceMotions(100);
    EXPECT_EQ(Region(5), expected[size_t(i)]) << i;
  }
}

TEST_F(PartsSaves, DamagedSectionsAreRefused) {
  Call(&HSystem::PartsMotion, I(1), I(2), I(400));
  HByteBuffer m;
  sys().partsMotions.Save(m);
  const std::vector<uint8_t> good = Bytes(m);
  // Each call damages a fresh copy in one byte, so a refusal can come from that byte alone. A slot
  // takes 12 bytes; the eight slots fill 96, followed by eight bytes of free stack and then
  // activeCount.
  auto refused = [&](int offset, uint8_t value) {
    std::vector<uint8_t> bad = good;
    bad[size_t(offset)] = value;
    HByteBuffer in;
    in.Write(bad.data(), int32_t(bad.size()));
    in.position = 0;
    HPartsMotions scratch;
    return MessageOf([&] { scratch.Restore(in); }) == std::string(kMsgDataTruncated);
  };
  EXPECT_TRUE(refused(2, 16));        // parts 16
  EXPECT_TRUE(refused(1, 3));         // slot number
  EXPECT_TRUE(refused(7, 0x80));      // elapsed negative
  EXPECT_TRUE(refused(96 + 8, 0));    // activeCount 0 with a slot in use
  EXPECT_FALSE(refused(12 + 2, 99));  // a free slot's leftovers
  // Objects: a graph beyond 255.
  std::vector<uint8_t> objects = {1, 0, 1, 0, 0, 2, 0, 'x', 0, 100, 100, 100};
  objects.resize(objects.size() + 15, 0);
  HByteBuffer in;
  in.Write(objects.data(), int32_t(objects.size()));
  in.position = 0;
  HSavedParts scratch;
  EXPECT_EQ(MessageOf([&] { scratch.Restore(in); }), kMsgDataTruncated);
}

}  // namespace
