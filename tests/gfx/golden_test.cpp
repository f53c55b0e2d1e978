// Golden images: small scenes written as scripts, compiled with `tpxtool script compile`,
// played with `tpx --headless --step 16 --shot` and compared with tests/gfx/golden/*.png.
// Pixel-loop scenes must match exactly; scenes with rotated, scaled or perspective sprites
// (pixman's bilinear filtering) may differ by up to kTransformTolerance in any colour byte.
// TPX_UPDATE_GOLDEN=1 rewrites the golden images instead of comparing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "gfx_test_util.h"
#include "platform/png.h"

namespace {

// The largest difference allowed in one colour byte, not an average over the picture.
constexpr int kTransformTolerance = 3;

// Pictures the scenes load, made here so the test needs no binary fixtures.
void WritePictures(const std::filesystem::path& game) {
  // bg/sky: 640 × 480 opaque gradient.
  std::vector<uint8_t> sky;
  // Every expression stays within a byte: at most 239, 255 and 103. The gradients and the xor
  // pattern make a shifted or swapped background show up in an exact comparison.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) sky.insert(sky.end(), {uint8_t(120 + y / 4), uint8_t(x * 255 / 639), uint8_t(40 + (x ^ y) % 64)});
  WriteBytes(game / "bg" / "sky", Visual(kVisualRGB, 640, 480, sky));
  // cg/disc: 96 × 128 premultiplied disc with a soft rim and a stripe, offsets (8, 4), origin (56, 68).
  std::vector<uint32_t> disc;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 96; ++x) {
      // Distance from the centre (48, 64) measured in units of the ellipse's radii, 44 across and
      // 60 down, so the edge is at d = 1.
      const double d = std::hypot((x + 0.5 - 48) / 44.0, (y + 0.5 - 64) / 60.0);
      // The rim is the outer tenth: d = 0.95 gives 0.05 · 10 · 255 = 127. Inside 0.9 the disc is
      // opaque, and from 1 outwards it is fully transparent.
      const uint32_t a = d >= 1 ? 0 : d < 0.9 ? 255 : uint32_t((1 - d) * 10 * 255);
      const uint32_t r = (y / 16) % 2 ? 230 : 60, g = 90, b = 200 - x;
      disc.push_back(Px(b * a / 255, g * a / 255, r * a / 255, a));
    }
  auto data = VisualPARGB(96, 128, disc, 8, 4);
  // VisualPARGB takes no origin, so the low bytes of both fields are patched in the finished
  // header. The high bytes are already 0, which is enough for values under 256. The point is the
  // disc's centre plus its offsets: 48 + 8 = 56 and 64 + 4 = 68.
  data[16] = 56, data[18] = 68;  // origin
  WriteBytes(game / "cg" / "disc", data);
  // cg/card: 64 × 40 opaque card with a border.
  std::vector<uint8_t> card;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) {
      // The dark frame is three pixels wide on each side, which makes the card's edges easy to see
      // after a turn or a scale.
      const bool border = x < 3 || y < 3 || x >= 61 || y >= 37;
      card.insert(card.end(), {uint8_t(border ? 20 : 250), uint8_t(border ? 20 : 180 + y), uint8_t(border ? 20 : 4 * x)});
    }
  WriteBytes(game / "cg" / "card", Visual(kVisualRGB, 64, 40, card, 0, 0, 32, 20));
}

// A script body with the name used for its temporary folder, its golden image and its test.
// transformed must be set for any scene whose sprites are turned, scaled or in perspective, as it
// decides between the tolerance and an exact match.
struct Scene {
  const char* name;
  bool transformed;
  const char* body;
};

const Scene kScenes[] = {
    {"blits", false, R"(
  GraphLoad(0, "bg/sky");
  GraphLoad(1, "cg/disc");
  GraphLoad(2, "cg/card");
  GraphLoad(3, "cg/disc");
  GraphRGB(3, 150, 40, 100);
  PrimSetSprt(1, 0, 0, 0);            // background, opaque copy
  PrimGroupIn(1, 0);
  PrimSetSprt(2, 1, 20, 30);          // alpha at 255
  PrimGroupIn(2, 0);
  PrimSetSprt(3, 1, 140, 30);         // alpha at 128
  PrimSetAlpha(3, 128);
  PrimGroupIn(3, 0);
  PrimSetSprt(4, 2, 260, 40);         // opaque at 96
  PrimSetAlpha(4, 96);
  PrimGroupIn(4, 0);
  PrimSetSprt(5, 3, 340, 30);         // tinted
  PrimGroupIn(5, 0);
  PrimSetSprt(6, 1, 460, 30);         // source rectangle from left of the picture
  PrimSetUV(6, -20, 40);
  PrimSetWH(6, 80, 60);
  PrimGroupIn(6, 0);
  ColorSet(5, 30, 60, 200, 160);
  PrimSetTile(7, 5, 10, 300, 620, 160);  // message-window-like tile
  PrimGroupIn(7, 0);
  PrimSetTile(8, 2, 40, 320, 100, 20);
  PrimSetAlpha(8, 50);
  PrimGroupIn(8, 0);
  PrimSetTile(9, 5, 200, 320, 100, 20);
  PrimSetAlpha(9, 0);                 // not drawn at all
  PrimGroupIn(9, 0);
  PrimSetClip(10);                    // clip: only the lower right for what follows
  PrimSetXY(10, 400, 330);
  PrimSetWH(10, 120, 80);
  PrimGroupIn(10, 0);
  PrimSetSprt(11, 2, 380, 320);
  PrimGroupIn(11, 0);
  PrimSetSprt(12, 1, 480, 330);
  PrimGroupIn(12, 0);
  PrimSetClip(13);                    // the whole client area again
  PrimGroupIn(13, 0);
  PrimSetSprt(15, 2, 0, 0);           // a hidden group hides its sprite; a shown one moves it
  PrimGroupIn(15, 14);
  PrimSetXY(14, 560, 380);
  PrimGroupIn(14, 0);
  PrimSetSprt(16, 1, 0, 0);
  PrimGroupIn(16, 17);
  PrimSetDraw(17, 0);
  PrimGroupIn(17, 0);
)"},
    {"transforms", true, R"(
  GraphLoad(0, "bg/sky");
  GraphLoad(1, "cg/disc");
  GraphLoad(2, "cg/card");
  PrimSetSprt(1, 0, 0, 0);
  PrimGroupIn(1, 0);
  PrimSetSprt(2, 2, 60, 60);          // turned 30 degrees
  PrimSetRS(2, 300, 1000);
  PrimGroupIn(2, 0);
  PrimSetSprt(3, 2, 200, 60);         // half size around its pivot
  PrimSetRS(3, 0, 500);
  PrimGroupIn(3, 0);
  PrimSetSprt(4, 1, 320, 40);         // alpha picture turned and enlarged, at alpha 160
  PrimSetRS2(4, -450, 1500, 1200);
  PrimSetAlpha(4, 160);
  PrimGroupIn(4, 0);
  PrimSetSprt(5, 1, -100, 60);        // perspective at depth 2000: half size near the centre
  PrimSetZ(5, 2000);
  PrimGroupIn(5, 0);
  PrimSetSprt(6, 2, 100, 150);        // own pivot, turned a quarter
  PrimSetOP(6, 0, 0);
  PrimSetRS(6, 900, 1000);
  PrimGroupIn(6, 0);
)"},
};

// Waits for the command and returns an empty string on success. On failure the text holds the
// status and the whole command, so ASSERT_EQ against "" prints what was run.
std::string RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return status == 0 ? "" : "failed (" + std::to_string(status) + "): " + command;
}

class Golden : public ::testing::TestWithParam<Scene> {};

// Writes pictures and script, compiles the script, plays it and compares the shot. Each step needs
// the files of the one before, so failures use ASSERT and stop the test.
TEST_P(Golden, SceneMatches) {
  const Scene& s = GetParam();
  const auto dir = TempFolder(std::string("golden_") + s.name);
  const auto game = dir / "game";
  WritePictures(game);
  {
    // The stream lives in its own block so that the script is flushed and closed before the
    // compiler opens it.
    std::ofstream src(dir / "scene.tps");
    // The long wait keeps main from ending while the few ticks of the run are played, so the scene
    // is still up when the shot is taken.
    src << "title \"golden\";\nscreen 640x480;\nfunction main() {\n" << s.body << "\n  ThreadWait(100000);\n}\n";
  }
  const std::string bin = TPX_BINARY_DIR;
  // The compiled script goes into the game folder beside bg and cg, because the player is given
  // only that folder.
  ASSERT_EQ(RunCommand(bin + "/tools/tpxtool/tpxtool script compile " + (dir / "scene.tps").string() + " -o " +
                (game / "scene.bch").string()),
            "");
  const auto shot = dir / "shot.png";
  // The shot is asked for at 2 in a run of 3 ticks, so it falls within the run.
  ASSERT_EQ(RunCommand(bin + "/src/app/tpx --headless --step 16 --ticks 3 --shot 2:" + shot.string() + " " + game.string()), "");
  PngImage got, want;
  std::string error;
  ASSERT_TRUE(ReadPng(shot.c_str(), got, error)) << error;
  const auto golden = std::filesystem::path(TPX_SOURCE_DIR) / "tests" / "gfx" / "golden" / (std::string(s.name) + ".png");
  // Only the presence of the variable counts, so a value of 0 also rewrites the image. The test is
  // then reported as skipped, since nothing was compared.
  if (std::getenv("TPX_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(golden.parent_path());
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "golden image rewritten: " << golden;
  }
  ASSERT_TRUE(ReadPng(golden.c_str(), want, error)) << error;
  // The sizes must agree before the pixel loop, which uses one index for both pictures.
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  const int tolerance = s.transformed ? kTransformTolerance : 0;
  int worst = 0, differing = 0;
  // Only the three low bytes of each pixel are compared; alpha is left out.
  for (size_t i = 0; i < got.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(int((got.pixels[i] >> (8 * c)) & 0xFF) - int((want.pixels[i] >> (8 * c)) & 0xFF));
      // The single worst byte decides the result. The count of differing bytes only helps to tell
      // a stray rounding difference from a misplaced sprite in the failure message.
      worst = std::max(worst, d);
      differing += d != 0;
    }
  EXPECT_LE(worst, tolerance) << differing << " colour bytes differ; the shot is " << shot;
}

// Tests are named after their scene instead of by index, so a scene name may hold only letters,
// digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Scenes, Golden, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
