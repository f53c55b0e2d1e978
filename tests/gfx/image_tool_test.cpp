// PNG files and `tpxtool image`: encode every kind, decode back, refusals.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gfx_test_util.h"
#include "image_codec.h"
#include "platform/png.h"

namespace {

// Builds a picture in memory. A single given pixel fills the whole w×h area; a longer list is
// taken as it is and must hold w·h pixels, since nothing checks the count.
PngImage Picture(int w, int h, std::vector<uint32_t> px) {
  PngImage p;
  p.width = w;
  p.height = h;
  p.pixels = px.size() == 1 ? std::vector<uint32_t>(size_t(w) * h, px[0]) : std::move(px);
  return p;
}

TEST(Png, WriteAndReadBack) {
  const auto dir = TempFolder("png");
  const std::vector<uint32_t> px = {Px(1, 2, 3, 4), Px(5, 6, 7, 255), Px(0, 0, 0, 0), Px(9, 8, 7, 128),
                                    Px(255, 255, 255, 255), Px(10, 20, 30, 40)};
  std::string error;
  // The stride is in bytes: 3 pixels of 4 bytes make 12. Colours with low alpha, such as 1, 2, 3
  // at alpha 4, must come back exactly, which they would not if they were multiplied by alpha on
  // the way.
  ASSERT_TRUE(WritePng((dir / "a.png").c_str(), px.data(), 3, 2, 12, true, error)) << error;
  PngImage back;
  ASSERT_TRUE(ReadPng((dir / "a.png").c_str(), back, error)) << error;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, px);
  // Without alpha the fourth byte is dropped and reads back as 255; the stride is honoured.
  const std::vector<uint32_t> padded = {Px(1, 2, 3, 0), Px(4, 5, 6, 9), 0xDEADBEEF, Px(7, 8, 9, 0), Px(0, 0, 1, 0), 0xDEADBEEF};
  // Each row has 2 pixels in 8 bytes and then one filler word up to the stride of 12. A writer
  // that ignored the stride would put the filler into the second row.
  ASSERT_TRUE(WritePng((dir / "b.png").c_str(), padded.data(), 2, 2, 12, false, error)) << error;
  // `back` still holds the 3×2 picture from before, so the reader has to replace old contents, not
  // add to them.
  ASSERT_TRUE(ReadPng((dir / "b.png").c_str(), back, error));
  EXPECT_EQ(back.pixels, (std::vector<uint32_t>{Px(1, 2, 3, 255), Px(4, 5, 6, 255), Px(7, 8, 9, 255), Px(0, 0, 1, 255)}));
  EXPECT_FALSE(ReadPng((dir / "missing.png").c_str(), back, error));
  EXPECT_NE(error, "");
}

// Noise does not compress: the encoded file is larger than the pixels, and still whole.
TEST(Png, ReplacesAFileWholeAndLeavesNothingElse) {
  const auto dir = TempFolder("png-replace");
  std::vector<uint32_t> px(size_t(300) * 200);
  uint32_t state = 12345;
  // The fixed seed gives the same noise on each run; the unsigned arithmetic wraps at 32 bits by
  // definition.
  for (uint32_t& p : px) p = state = state * 1103515245u + 12345u;
  std::string error;
  // A small picture goes first, so the next write has an existing file to replace with a much
  // larger one.
  ASSERT_TRUE(WritePng((dir / "n.png").c_str(), px.data(), 2, 1, 8, true, error)) << error;
  ASSERT_TRUE(WritePng((dir / "n.png").c_str(), px.data(), 300, 200, 1200, true, error)) << error;
  PngImage back;
  ASSERT_TRUE(ReadPng((dir / "n.png").c_str(), back, error)) << error;
  EXPECT_EQ(back.width, 300);
  EXPECT_EQ(back.pixels, px);
  // The folder "none" does not exist. The write has to fail, not create it, and the error has to
  // name the file.
  EXPECT_FALSE(WritePng((dir / "none" / "x.png").c_str(), px.data(), 2, 1, 8, true, error));
  EXPECT_NE(error.find("x.png"), std::string::npos);
  int entries = 0;
  // Any other entry adds 100, so a sum of 1 proves both that n.png is there and that nothing else
  // is; one leftover would give 101.
  for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.path().filename() == "n.png" ? 1 : 100;
  EXPECT_EQ(entries, 1);  // no temporary file left beside it
}

TEST(ImageCodec, EncodesEachKindAsTheEngineReadsIt) {
  std::vector<uint8_t> out;
  std::string error;
  ImageEncodeOptions o;
  o.kind = 1;
  o.x = -3, o.y = 4, o.originX = 5, o.originY = 6;
  ASSERT_TRUE(EncodeVisual({Picture(2, 1, {Px(200, 100, 50, 128), Px(9, 9, 9, 0)})}, o, out, error)) << error;
  HGraph g;
  // Loading the encoder's output with the engine's own reader checks that both agree on the
  // layout, not just that the encoder agrees with itself.
  g.LoadVisualData(out.data(), int32_t(out.size()), "t");
  EXPECT_EQ(g.offsetX, -3);
  EXPECT_EQ(g.originY, 6);
  // Premultiplied with rounding: 200·128/255 → 100, 100 → 50, 50 → 25; alpha 0 → all 0.
  EXPECT_EQ(g.pixels[0], Px(100, 50, 25, 128));
  EXPECT_EQ(g.pixels[1], 0u);

  o = {};
  // The options were reset just before, so the offsets and origin of the first case do not carry
  // over.
  o.kind = 0;
  ASSERT_TRUE(EncodeVisual({Picture(1, 2, {Px(1, 2, 3, 255), Px(4, 5, 6, 255)})}, o, out, error));
  ASSERT_EQ(out.size(), 32u + 6);
  // With width 1 a row is 3 bytes and is not padded to 4, so the second row starts at payload byte
  // 3 with the value 4.
  EXPECT_EQ(out[32 + 3], 4);

  o = {};
  o.kind = 3;
  ASSERT_TRUE(EncodeVisual({Picture(2, 1, {Px(7, 7, 7, 255), Px(200, 200, 200, 255)})}, o, out, error));
  // A mask keeps one byte per pixel, the grey value. The payload is compared directly because
  // HGraph refuses to load masks.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 32, out.end()), (std::vector<uint8_t>{7, 200}));
}

TEST(ImageCodec, PartsFromStripsOrSeveralPictures) {
  std::vector<uint32_t> strip;
  for (int i = 0; i < 6; ++i) strip.push_back(Px(i, i, i, 255));
  std::string error, info;
  // Six pixels are cut into 3 frames both ways: the 1×6 strip gives frames of 1×2, the 6×1 strip
  // frames of 2×1. Each strip divides by 3 in one direction only.
  for (const auto& [w, h, strip_] : {std::tuple{1, 6, 'v'}, std::tuple{6, 1, 'h'}}) {
    std::vector<uint8_t> out;
    ImageEncodeOptions o;
    o.kind = 2;
    o.frames = 3;
    o.x = 10, o.y = 20;
    ASSERT_TRUE(EncodeVisual({Picture(w, h, strip)}, o, out, error)) << error;
    const HVisualHeader hd = HVisualHeader::Read(out.data());
    EXPECT_EQ(hd.frames, 3);
    EXPECT_EQ(hd.width, strip_ == 'v' ? 1 : 2);
    EXPECT_EQ(hd.height, strip_ == 'v' ? 2 : 1);
    EXPECT_EQ(hd.x, 10);
    // Parts take 4 bytes a pixel: 3 frames of 2 pixels are 24 bytes after the header.
    EXPECT_EQ(out.size(), 32u + 24);
    PngImage back;
    bool alpha;
    ASSERT_TRUE(DecodeVisual(out, back, alpha, info, error));
    // Decoding stacks the frames downwards whichever way the strip ran, so the wide strip comes
    // back 3 high, not in its first shape.
    EXPECT_EQ(back.height, strip_ == 'v' ? 6 : 3);
    EXPECT_NE(info.find("3 frames"), std::string::npos);
  }
  std::vector<uint8_t> out;
  ImageEncodeOptions o;
  o.kind = 2;
  // No frame count is set here; each of the two pictures becomes one frame.
  ASSERT_TRUE(EncodeVisual({Picture(1, 1, {Px(1, 1, 1, 255)}), Picture(1, 1, {Px(2, 2, 2, 255)})}, o, out, error));
  EXPECT_EQ(HVisualHeader::Read(out.data()).frames, 2);
}

// Each case breaks one rule of the encoder, and only a fragment of the message is compared, so the
// wording around it can change.
TEST(ImageCodec, RefusesWhatDoesNotFit) {
  struct Case {
    std::vector<PngImage> pictures;
    ImageEncodeOptions o;
    const char* fragment;
  };
  ImageEncodeOptions rgb, mask, parts3, partsOrigin, bigOffset;
  rgb.kind = 0;
  mask.kind = 3;
  // Neither side of the 1×6 picture divides by 4, so no direction can be cut.
  parts3.kind = 2, parts3.frames = 4;
  partsOrigin.kind = 2, partsOrigin.originX = 1;
  // 40000 is above 32767, the top of the signed 16-bit range whose lower end the message names.
  bigOffset.kind = 1, bigOffset.x = 40000;
  const Case cases[] = {
      {{Picture(1, 1, {Px(1, 1, 1, 254)})}, rgb, "transparent"},
      {{Picture(1, 1, {Px(1, 2, 1, 255)})}, mask, "greyscale"},
      {{Picture(1, 6, {0}), Picture(1, 6, {0})}, rgb, "only --kind parts"},
      {{Picture(1, 6, {0})}, parts3, "does not divide"},
      {{Picture(1, 1, {0}), Picture(2, 1, {0})}, ImageEncodeOptions{2}, "same size"},
      {{Picture(1, 1, {0})}, partsOrigin, "no origin"},
      {{Picture(1, 1, {0})}, bigOffset, "-32768"},
      {{Picture(40000, 1, {0})}, ImageEncodeOptions{1}, "does not fit"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left from an earlier refusal cannot satisfy the search.
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(EncodeVisual(c.pictures, c.o, out, error)) << c.fragment;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
  PngImage back;
  bool alpha;
  std::string info, error;
  // One byte short of the 16 that 2×2 pixels need; decoding refuses it as the engine's loader
  // does.
  auto data = Visual(kVisualPARGB, 2, 2, std::vector<uint8_t>(15));
  EXPECT_FALSE(DecodeVisual(data, back, alpha, info, error));
  EXPECT_NE(error.find("shorter"), std::string::npos);
}

// The command line end to end: encode a PNG, decode it back to the same pixels.
TEST(ImageTool, EncodeDecodeRoundTrip) {
  const auto dir = TempFolder("tool");
  std::vector<uint32_t> px;
  // All pixels are opaque because `--kind rgb` refuses transparency. Red, green and blue differ,
  // so a swap of channels would show.
  for (int i = 0; i < 12; ++i) px.push_back(Px(i * 20, 255 - i * 20, 7, 255));
  std::string error;
  ASSERT_TRUE(WritePng((dir / "in.png").c_str(), px.data(), 4, 3, 16, true, error));
  // The path comes from the build folder, so the tool must be built before this test runs.
  const std::string tool = TPX_BINARY_DIR "/tools/tpxtool/tpxtool";
  const std::string in = (dir / "in.png").string(), vis = (dir / "pic").string(), out = (dir / "out.png").string();
  ASSERT_EQ(std::system((tool + " image encode " + in + " " + vis + " --kind rgb --offset 1,2 --origin 3,4").c_str()), 0);
  ASSERT_EQ(std::system((tool + " image decode " + vis + " " + out + " > " + (dir / "info").string()).c_str()), 0);
  PngImage back;
  ASSERT_TRUE(ReadPng(out.c_str(), back, error));
  EXPECT_EQ(back.pixels, px);
  // Refusals must reach the shell as a non-zero exit code, first for an unknown kind and then for
  // a PNG given where visual data is expected.
  EXPECT_NE(std::system((tool + " image encode " + in + " " + vis + " --kind nope 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((tool + " image decode " + in + " " + out + " 2>/dev/null").c_str()), 0);
}

}  // namespace
