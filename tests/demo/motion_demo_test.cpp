// The demo's motion show as a player sees it (demo/lib/motion.tps): the built demo run by the
// built tpx with `--headless --step 16`, the Up arrow at tick 20 and the Down arrow at tick
// 200, its shots compared with the demo's own pictures. The show dissolves in through a soft
// mask over 900 ms (ticks 20–76), the mascot slides in and fades in, a spark animates, the
// eyes blink from tick 114 (a cross-fade of parts frames); Down fades to black (covered at
// tick 224) and back without the show (from tick 249 on).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/png.h"

namespace {

namespace fs = std::filesystem;

const std::string kEngine = TPX_BINARY_DIR "/src/app/tpx";
const std::string kGame = TPX_BINARY_DIR "/demo/game";
const std::string kArt = TPX_BINARY_DIR "/demo/art/png";
const std::string kFx = TPX_BINARY_DIR "/demo/art/fx_png";

constexpr int kMascotX = 560, kMascotY = 240, kEyesX = 32, kEyesY = 56, kEyesW = 96, kEyesH = 28;
constexpr int kSparkX = 500, kSparkY = 210;
const char kInput[] = "20 keydown up\n21 keyup up\n200 keydown down\n201 keyup down\n";

uint8_t Ch(uint32_t px, int i) { return uint8_t(px >> (8 * i)); }

// A straight-alpha picture pixel drawn premultiplied at full alpha over d.
uint32_t Over(uint32_t straight, uint32_t d) {
  const unsigned sa = Ch(straight, 3);
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const unsigned s = (Ch(straight, i) * sa + 127) / 255;
    out |= std::min(255u, s + (Ch(d, i) * (255 - sa) >> 8)) << (8 * i);
  }
  return out;
}

// Scene 0 of the demo under the show: the room, the heroine at 440 (alpha 140), the hero at 60.
uint32_t OverAt(uint32_t straight, int k, uint32_t d) {
  const unsigned sa = Ch(straight, 3), a2 = sa * unsigned(k) >> 8;
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    unsigned s = (Ch(straight, i) * sa + 127) / 255;
    if (k < 255) s = s * unsigned(k) >> 8;
    out |= std::min(255u, s + (Ch(d, i) * (255 - (k < 255 ? a2 : sa)) >> 8)) << (8 * i);
  }
  return out;
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(Ch(a, i)) - int(Ch(b, i))) > tolerance) return false;
  return true;
}

class MotionShow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    for (const char* name : {"room", "hero", "heroine"}) ASSERT_TRUE(ReadPng((kArt + "/" + name + ".png").c_str(), art_[name], error));
    for (const char* name : {"mascot", "eyes", "spark0", "spark1", "spark2"})
      ASSERT_TRUE(ReadPng((kFx + "/" + name + ".png").c_str(), art_[name], error)) << error;
    dir_ = fs::temp_directory_path() / ("tpx_motion_demo_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "input.txt") << kInput;
    std::vector<int> ticks = {19, 30, 100, 115, 116, 119, 215, 224, 260};
    for (int t = 90; t <= 110; ++t) ticks.push_back(t);
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    std::string cmd = "timeout 120 '" + kEngine + "' --headless --step 16 --ticks 260 --input '" +
                      (dir_ / "input.txt").string() + "'";
    for (int t : ticks) cmd += " --shot " + std::to_string(t) + ":'" + (dir_ / (std::to_string(t) + ".png")).string() + "'";
    cmd += " '" + kGame + "' >'" + (dir_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int t : ticks) ASSERT_TRUE(ReadPng((dir_ / (std::to_string(t) + ".png")).c_str(), shots_[t], error)) << error;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static uint32_t At(const PngImage& p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
    return p.pixels[size_t(y) * p.width + x] & 0xFFFFFF;
  }
  static uint32_t Art(const char* name, int x, int y) {
    const PngImage& p = art_[name];
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
    return p.pixels[size_t(y) * p.width + x];
  }
  // Scene 0 without the show.
  static uint32_t Scene0(int x, int y) {
    uint32_t px = Art("room", x, y) & 0xFFFFFF;
    px = OverAt(Art("heroine", x - 440, y), 140, px);
    return OverAt(Art("hero", x - 60, y), 255, px);
  }
  // Scene 0 with the mascot at rest.
  static uint32_t WithMascot(int x, int y) { return Over(Art("mascot", x - kMascotX, y - kMascotY), Scene0(x, y)); }
  static const PngImage& Shot(int t) { return shots_.at(t); }
  // The eye band of a shot against frame f of the eye strip.
  static bool EyesShow(const PngImage& shot, int f) {
    for (int y = 0; y < kEyesH; ++y)
      for (int x = 0; x < kEyesW; ++x)
        if (At(shot, kMascotX + kEyesX + x, kMascotY + kEyesY + y) != (Art("eyes", x, f * kEyesH + y) & 0xFFFFFF)) return false;
    return true;
  }

  static fs::path dir_;
  static std::map<std::string, PngImage> art_;
  static std::map<int, PngImage> shots_;
};

fs::path MotionShow::dir_;
std::map<std::string, PngImage> MotionShow::art_;
std::map<int, PngImage> MotionShow::shots_;

TEST_F(MotionShow, TheMascotAtRestWithOpenEyes) {
  // Tick 100: dissolve, slide and fade are over, the first blink has not begun.
  int checked = 0;
  for (int y = kMascotY; y < kMascotY + 160; y += 3)
    for (int x = kMascotX; x < kMascotX + 160; x += 3) {
      ASSERT_TRUE(Near(At(Shot(100), x, y), WithMascot(x, y), 3)) << x << "," << y;
      ++checked;
    }
  EXPECT_GT(checked, 2500);
  EXPECT_TRUE(EyesShow(Shot(100), 0));
  // Opaque inside: the mascot's own colours exactly.
  EXPECT_EQ(At(Shot(100), kMascotX + 80, kMascotY + 30), Art("mascot", 80, 30) & 0xFFFFFF);
}

TEST_F(MotionShow, BeforeTheShowAndWhileItDissolvesIn) {
  // Tick 19: the plain scene where the mascot will stand.
  for (int y = kMascotY; y < kMascotY + 160; y += 8)
    for (int x = kMascotX; x < kMascotX + 160; x += 8) ASSERT_TRUE(Near(At(Shot(19), x, y), Scene0(x, y), 3)) << x << "," << y;
  // Tick 30: the show has begun to show through the mask, far less of it than at rest.
  auto changed = [](const PngImage& shot) {
    int n = 0;
    for (int y = 180; y < 420; y += 2)
      for (int x = 480; x < 800; x += 2) n += !Near(At(shot, x, y), Scene0(x, y), 3);
    return n;
  };
  const int during = changed(Shot(30)), after = changed(Shot(100));
  EXPECT_GT(during, 0);
  EXPECT_LT(during * 4, after);
  EXPECT_GT(after, 4000);
}

TEST_F(MotionShow, TheEyesBlinkThroughThePartsFrames) {
  EXPECT_TRUE(EyesShow(Shot(116), 1));   // the half-shut frame after the first cross-fade
  EXPECT_FALSE(EyesShow(Shot(115), 0));  // a mix on the way there
  EXPECT_FALSE(EyesShow(Shot(115), 1));
  EXPECT_TRUE(EyesShow(Shot(119), 2));   // shut
  // Outside the eye band the picture is unchanged.
  EXPECT_EQ(At(Shot(119), kMascotX + 80, kMascotY + 30), At(Shot(100), kMascotX + 80, kMascotY + 30));
  EXPECT_EQ(At(Shot(119), kMascotX + 80, kMascotY + 110), At(Shot(100), kMascotX + 80, kMascotY + 110));
}

TEST_F(MotionShow, TheSparkPlaysItsFrames) {
  // The spark shows its frames of radius 8, 15, 22 and 15 in turn, 120 ms each.
  std::set<int> sizes;
  for (int t = 90; t <= 110; ++t) {
    int lit = 0;
    for (int y = kSparkY; y < kSparkY + 48; ++y)
      for (int x = kSparkX; x < kSparkX + 48; ++x) {
        const uint32_t px = At(Shot(t), x, y);
        lit += Ch(px, 2) > 230 && Ch(px, 1) > 230 && !Near(px, Scene0(x, y), 20);
      }
    sizes.insert(lit);
  }
  EXPECT_EQ(sizes.size(), 3u);
}

TEST_F(MotionShow, DownFadesToBlackAndBackWithoutTheShow) {
  const PngImage& covered = Shot(224);
  for (int y = 0; y < 600; y += 7)
    for (int x = 0; x < 800; x += 7) ASSERT_EQ(At(covered, x, y), 0u) << x << "," << y;
  // On the way out (tick 215) the whole screen is darker than the scene.
  EXPECT_LT(Ch(At(Shot(215), 300, 300), 0), Ch(At(Shot(100), 300, 300), 0));
  for (int y = kMascotY; y < kMascotY + 160; y += 4)
    for (int x = kSparkX; x < kMascotX + 160; x += 4) ASSERT_TRUE(Near(At(Shot(260), x, y), Scene0(x, y), 3)) << x << "," << y;
}

}  // namespace
