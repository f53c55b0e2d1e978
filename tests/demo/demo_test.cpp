// The demo game as a player sees it: the built demo is run by the built tpx with
// `--headless --step 16 --ticks N --shot T:FILE.png`, input replayed with `--input FILE`, and
// the shots are checked pixel by pixel against the demo's own pictures (the PNG files the
// build draws before packing them), composed the way the engine composes them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/png.h"

namespace {

namespace fs = std::filesystem;

const std::string kEngine = TPX_BINARY_DIR "/src/app/tpx";
const std::string kGame = TPX_BINARY_DIR "/demo/game";
const std::string kArt = TPX_BINARY_DIR "/demo/art/png";

// Where the demo puts things (demo/game.tps).
constexpr int kStarCornerX = 46, kStarCornerY = 46;  // the star's centre is at (110, 110)
constexpr int kStarX = 110, kStarY = 110;
constexpr int kShelfX = 14, kShelfY = 196;
constexpr int kPanelTop = 500, kPanelAlpha = 170;
constexpr int kDotX = 707, kDotY = 573, kDotStep = 24;
constexpr uint32_t kDotOn = 0xFFECA0, kDotOff = 0x78788C;

struct Stage {
  int heroX, heroineX, heroAlpha, heroineAlpha;
  bool heroineInFront;
  uint32_t panel;
};
const Stage kScenes[4] = {
    {60, 440, 255, 140, false, 0x203060},
    {60, 300, 255, 255, true, 0x602038},
    {400, 40, 255, 255, false, 0x205030},
    {220, 120, 120, 255, true, 0x604818},
};

uint8_t Ch(uint32_t px, int i) { return uint8_t(px >> (8 * i)); }

// One picture drawn with the engine's rule for a premultiplied sprite at prim alpha k over d.
uint32_t OverSprite(uint32_t straight, int k, uint32_t d) {
  const unsigned sa = Ch(straight, 3);
  const unsigned a2 = sa * k >> 8;
  uint32_t out = 0xFF000000;
  for (int i = 0; i < 3; ++i) {
    unsigned s = (Ch(straight, i) * sa + 127) / 255;
    if (k < 255) s = s * k >> 8;
    const unsigned v = std::min(255u, s + (Ch(d, i) * (255 - (k < 255 ? a2 : sa)) >> 8));
    out |= v << (8 * i);
  }
  return out;
}

// A colour tile of alpha a over d.
uint32_t OverTile(uint32_t rgb, int a, uint32_t d) {
  uint32_t out = 0xFF000000;
  for (int i = 0; i < 3; ++i) out |= std::min(255u, unsigned(Ch(d, i) * (255 - a) >> 8) + unsigned(Ch(rgb, i) * a >> 8)) << (8 * i);
  return out;
}

std::string Hex(uint32_t px) {
  char s[16];
  std::snprintf(s, sizeof s, "%06X", px & 0xFFFFFF);
  return s;
}

// Each colour channel within `tolerance` (resampling and premultiplying round a little).
testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(int(Ch(got, i)) - int(Ch(want, i))) > tolerance)
      return testing::AssertionFailure() << "got " << Hex(got) << ", want " << Hex(want);
  return testing::AssertionSuccess();
}

// The star's own colours: yellow to orange, with little blue; nothing else in its corner of the
// room looks like that (wall, shelf, the hero's hair and skin all have much more blue or less red).
bool StarColoured(uint32_t px) { return Ch(px, 2) > 150 && Ch(px, 1) > 70 && Ch(px, 0) < 100; }

class DemoGame : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* name : {"room", "hero", "heroine", "tile", "star"}) {
      std::string error;
      ASSERT_TRUE(ReadPng((kArt + "/" + name + ".png").c_str(), art_[name], error)) << error;
    }
  }

  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold a slash
    dir_ = fs::temp_directory_path() / ("tpx_demo_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Plays the demo headless for the last of `shots` ticks with `input` replayed; returns the
  // shots by tick. Standard output must stay empty: the demo shows no message boxes.
  std::map<int, PngImage> Play(const std::string& input, const std::vector<int>& shots) {
    std::string cmd = "timeout 120 '" + kEngine + "' --headless --step 16 --ticks " +
                      std::to_string(*std::max_element(shots.begin(), shots.end()));
    if (!input.empty()) {
      std::ofstream(dir_ / "input.txt") << input;
      cmd += " --input '" + (dir_ / "input.txt").string() + "'";
    }
    // Saves of its own for every run: a system save left by another run would mark the
    // messages as read.
    static int runs = 0;
    cmd += " --save-dir '" + (dir_ / ("saves" + std::to_string(runs++))).string() + "'";
    for (int t : shots) cmd += " --shot " + std::to_string(t) + ":'" + Shot(t) + "'";
    cmd += " '" + kGame + "' >'" + (dir_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream out(dir_ / "out.txt");
    const std::string printed((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    EXPECT_EQ(printed, "");
    std::map<int, PngImage> images;
    for (int t : shots) {
      std::string error;
      EXPECT_TRUE(ReadPng(Shot(t).c_str(), images[t], error)) << error;
      EXPECT_EQ(images[t].width, 800);
      EXPECT_EQ(images[t].height, 600);
    }
    return images;
  }

  std::string Shot(int tick) const { return (dir_ / ("shot" + std::to_string(tick) + ".png")).string(); }

  static uint32_t At(const PngImage& p, int x, int y) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return 0;
    return p.pixels[size_t(y) * p.width + x];
  }
  static uint32_t Art(const char* name, int x, int y) { return At(art_[name], x, y); }

  // What the characters of a scene, at rest, make of the room at (x, y).
  static uint32_t Characters(const Stage& s, int x, int y) {
    uint32_t px = Art("room", x, y);
    auto hero = [&] { px = OverSprite(Art("hero", x - s.heroX, y), s.heroAlpha, px); };
    auto heroine = [&] { px = OverSprite(Art("heroine", x - s.heroineX, y), s.heroineAlpha, px); };
    if (s.heroineInFront) hero(), heroine();
    else heroine(), hero();
    return px;
  }

  // Star-coloured pixels in the star's corner of the room, above the shelf.
  static int StarPixels(const PngImage& shot) {
    int n = 0;
    for (int y = 0; y < kShelfY; ++y)
      for (int x = 0; x < 240; ++x) n += StarColoured(At(shot, x, y));
    return n;
  }

  // Checks that `shot` shows scene s at rest: every layer but the star, sampled on a grid; the
  // panel with its dots, or (hidden by a right click) the room and characters in its place.
  static void ExpectScene(const PngImage& shot, int s, bool panelShown = true) {
    SCOPED_TRACE("scene " + std::to_string(s) + (panelShown ? "" : " without the panel"));
    const Stage& stage = kScenes[s];
    int checked = 0;
    for (int y = 4; y < kPanelTop; y += 16)
      for (int x = 4; x < 800; x += 16) {
        if (x < 250 && y < 270) continue;  // the star and the shelf
        const uint32_t want = Characters(stage, x, y);
        ASSERT_TRUE(Near(At(shot, x, y), want, 3)) << "at " << x << "," << y;
        ++checked;
      }
    EXPECT_GT(checked, 1000);
    // The panel over the floor at its left end, where no character stands in any scene.
    const uint32_t floor = Art("room", 10, 580);
    EXPECT_EQ(At(shot, 10, 580), panelShown ? OverTile(stage.panel, kPanelAlpha, floor) : floor);
    for (int d = 0; d < 4; ++d) {
      const int x = kDotX + d * kDotStep;
      if (panelShown)
        EXPECT_EQ(At(shot, x, kDotY) & 0xFFFFFF, d == s ? kDotOn : kDotOff) << "dot " << d;
      else
        EXPECT_TRUE(Near(At(shot, x, kDotY), Characters(stage, x, kDotY), 3)) << "dot " << d;
    }
  }

  fs::path dir_;
  static std::map<std::string, PngImage> art_;
};

std::map<std::string, PngImage> DemoGame::art_;

TEST_F(DemoGame, FirstFrameShowsEveryLayer) {
  // At tick 2 the star has not turned yet, so every picture is composed unscaled.
  const PngImage shot = Play("", {2})[2];
  ExpectScene(shot, 0);
  // Opaque pictures come out exactly as drawn where no other picture's canvas lies over them
  // (a transparent pixel of a picture still darkens what is below it by 1/256).
  for (auto [x, y] : {std::pair{30, 300}, {5, 450}, {50, 420}})
    EXPECT_EQ(At(shot, x, y), Art("room", x, y)) << "room " << x << "," << y;
  for (auto [x, y] : {std::pair{10, 10}, {40, 50}, {30, 63}})
    EXPECT_EQ(At(shot, kShelfX + x, kShelfY + y), Art("tile", x, y)) << "shelf " << x << "," << y;
  EXPECT_EQ(At(shot, 260, 140), Art("hero", 200, 140));  // his face
  EXPECT_EQ(At(shot, 260, 400), Art("hero", 200, 400));  // his clothes
  // She is partly transparent: neither her own colour nor the room's.
  for (int y : {140, 400}) {
    EXPECT_NE(At(shot, 640, y), Art("heroine", 200, y));
    EXPECT_NE(At(shot, 640, y), Art("room", 640, y));
  }
  // The star, upright: its centre and upper arm are the picture, below the centre is the room.
  EXPECT_TRUE(Near(At(shot, kStarX, kStarY), Art("star", 64, 64), 1));
  EXPECT_TRUE(Near(At(shot, kStarX, kStarY - 45), Art("star", 64, 19), 1));
  EXPECT_TRUE(Near(At(shot, kStarX, kStarY + 45), Art("room", kStarX, kStarY + 45), 2));
  EXPECT_TRUE(Near(At(shot, kStarCornerX + 4, kStarCornerY + 4), Art("room", kStarCornerX + 4, kStarCornerY + 4), 2));
}

TEST_F(DemoGame, StarTurnsEveryTick) {
  // 45 degrees a second, 16 ms a tick from tick 2 on: 18 degrees at tick 27, 36 at tick 52.
  std::map<int, PngImage> shots = Play("", {2, 10, 11, 27, 52});
  auto starBox = [](const PngImage& a, const PngImage& b) {
    int differ = 0;
    for (int y = kStarY - 64; y < kStarY + 64; ++y)
      for (int x = kStarX - 64; x < kStarX + 64; ++x) differ += At(a, x, y) != At(b, x, y);
    return differ;
  };
  EXPECT_GT(starBox(shots[10], shots[11]), 0) << "turned from one tick to the next";
  EXPECT_GT(starBox(shots[2], shots[27]), 200);
  EXPECT_GT(starBox(shots[27], shots[52]), 200);
  // Turned by 36 degrees a five-pointed star points down: the arm above the centre is gone.
  const PngImage& turned = shots[52];
  EXPECT_TRUE(StarColoured(At(turned, kStarX, kStarY + 45)));
  EXPECT_FALSE(StarColoured(At(turned, kStarX, kStarY - 45)));
  EXPECT_TRUE(Near(At(turned, kStarX, kStarY - 45), Art("room", kStarX, kStarY - 45), 2));
  // Turning keeps its size: about as many star pixels as upright.
  const int upright = StarPixels(shots[2]);
  EXPECT_NEAR(StarPixels(turned), upright, upright / 10);
  // Nothing but the star moves.
  ExpectScene(turned, 0);
}

TEST_F(DemoGame, StarKeepsTurningWhenItsTimerStartsOver) {
  // The star's timer runs 100 s and is then set again. At 160 ms a tick it has turned 36
  // degrees at tick 7 and 36 + 13 × 360 degrees at tick 657, 104.8 s in, past the restart.
  const std::string cmd = "timeout 120 '" + kEngine + "' --headless --step 160 --ticks 657 --shot 7:'" + Shot(7) +
                          "' --shot 657:'" + Shot(657) + "' --save-dir '" + (dir_ / "saves").string() + "' '" + kGame +
                          "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  PngImage early, late;
  std::string error;
  ASSERT_TRUE(ReadPng(Shot(7).c_str(), early, error)) << error;
  ASSERT_TRUE(ReadPng(Shot(657).c_str(), late, error)) << error;
  EXPECT_TRUE(StarColoured(At(early, kStarX, kStarY + 45)));
  EXPECT_EQ(late.pixels, early.pixels);
}

struct WheelCase {
  const char* input;
  double lo, hi;  // star pixels relative to the unscrolled star
};

void PrintTo(const WheelCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class DemoWheel : public DemoGame, public testing::WithParamInterface<WheelCase> {};

TEST_P(DemoWheel, ScalesTheStar) {
  // At tick 102 the star has turned 72 degrees, which looks like upright.
  const int plain = StarPixels(Play("", {102})[102]);
  const PngImage shot = Play(GetParam().input, {102})[102];
  const int scaled = StarPixels(shot);
  EXPECT_GE(scaled, plain * GetParam().lo) << scaled << " vs " << plain;
  EXPECT_LE(scaled, plain * GetParam().hi) << scaled << " vs " << plain;
  ExpectScene(shot, 0);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoWheel,
                         testing::Values(
                             // Five notches away: 1.5 times as large, 2.25 times the area.
                             WheelCase{"10 wheel 600\n", 2.0, 2.5},
                             // Notches add up over ticks: two and three make the same five.
                             WheelCase{"10 wheel 240\n40 wheel 360\n", 2.0, 2.5},
                             // Towards the player it shrinks, but never below 0.4.
                             WheelCase{"10 wheel -1200\n", 0.12, 0.2},
                             // Up to twice the size at most.
                             WheelCase{"10 wheel 3600\n", 3.6, 4.4}));

TEST_F(DemoGame, WheelGrowsTheStarPastItsTips) {
  const PngImage plain = Play("", {102})[102];
  const PngImage grown = Play("10 wheel 600\n", {102})[102];
  // 70 pixels above the centre: beyond the tip (60) of the plain star, inside the grown one's.
  EXPECT_FALSE(StarColoured(At(plain, kStarX, kStarY - 70)));
  EXPECT_TRUE(StarColoured(At(grown, kStarX, kStarY - 70)));
}

struct HoverCase {
  const char* input;
  bool lit;
};

void PrintTo(const HoverCase& c, std::ostream* os) { *os << '"' << c.input << "\" lit " << c.lit; }

class DemoHover : public DemoGame, public testing::WithParamInterface<HoverCase> {};

TEST_P(DemoHover, PointerOverTheStarLightsItUp) {
  const PngImage shot = Play(GetParam().input, {20})[20];
  // The centre of the star tinted 45 % red, 115 % green, 200 % blue.
  const uint32_t centre = Art("star", 64, 64);
  const uint32_t lit = uint32_t(Ch(centre, 2) * 45 / 100) << 16 |
                       uint32_t(std::min(255, Ch(centre, 1) + 15)) << 8 | uint32_t(std::min(255, Ch(centre, 0) + 100));
  EXPECT_TRUE(Near(At(shot, kStarX, kStarY), GetParam().lit ? lit : centre, 3));
  ExpectScene(shot, 0);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoHover,
                         testing::Values(HoverCase{"", false},
                                         HoverCase{"10 move 110 110\n", true},
                                         HoverCase{"10 move 146 101\n", true},  // the right arm
                                         HoverCase{"10 move 110 110\n15 move 400 300\n", false},
                                         // The picture's transparent corner is not the star.
                                         HoverCase{"10 move 50 50\n", false}));

struct SceneCase {
  const char* input;
  int tick;
  int scene;
};

void PrintTo(const SceneCase& c, std::ostream* os) {
  *os << '"' << c.input << "\" tick " << c.tick << " scene " << c.scene;
}

class DemoScenes : public DemoGame, public testing::WithParamInterface<SceneCase> {};

TEST_P(DemoScenes, ClicksAndKeysWalkThroughTheScenes) {
  ExpectScene(Play(GetParam().input, {GetParam().tick})[GetParam().tick], GetParam().scene);
}

// Each advance glides for 400 ms (25 ticks); the shots are taken when the glide is over.
INSTANTIATE_TEST_SUITE_P(
    Demo, DemoScenes,
    testing::Values(SceneCase{"30 click 400 300\n", 60, 1}, SceneCase{"30 keydown enter\n32 keyup enter\n", 60, 1},
                    SceneCase{"30 keydown space\n32 keyup space\n", 60, 1},
                    // A click on the star is a click too.
                    SceneCase{"30 click 110 110\n", 60, 1},
                    SceneCase{"30 click 400 300\n60 click 300 200\n", 90, 2},
                    SceneCase{"30 click 400 300\n60 keydown enter\n61 keyup enter\n90 click 300 200\n", 120, 3},
                    // Four advances come back to the first scene.
                    SceneCase{"30 click 400 300\n35 click 400 300\n40 click 400 300\n45 click 400 300\n", 80, 0},
                    // Advancing during a glide glides on from where the characters are.
                    SceneCase{"30 click 400 300\n40 click 400 300\n", 70, 2},
                    // Escape and Shift do not advance.
                    SceneCase{"40 keydown escape\n41 keyup escape\n", 60, 0},
                    SceneCase{"30 keydown shift\n40 keyup shift\n", 60, 0}));

TEST_F(DemoGame, RightClickHidesAndShowsThePanel) {
  std::map<int, PngImage> shots = Play("10 rdown 400 300\n11 rup 400 300\n40 rdown 300 550\n41 rup 300 550\n", {30, 60});
  ExpectScene(shots[30], 0, false);
  ExpectScene(shots[60], 0, true);
  // Going on to the next scene brings the hidden panel back.
  shots = Play("10 rdown 400 300\n11 rup 400 300\n20 keydown enter\n21 keyup enter\n", {60});
  ExpectScene(shots[60], 1, true);
}

TEST_F(DemoGame, GlideMovesTheCharactersBetweenScenes) {
  // Half-way through the glide to scene 1 she has come part of the way from 440 to 300 and is
  // already in front; the frames before and after differ from it.
  std::map<int, PngImage> shots = Play("30 click 400 300\n", {29, 42, 60});
  ExpectScene(shots[29], 0);
  ExpectScene(shots[60], 1);
  const PngImage& mid = shots[42];
  int moved = 0;
  for (int x = 300; x < 800; x += 4) moved += At(mid, x, 300) != At(shots[29], x, 300) && At(mid, x, 300) != At(shots[60], x, 300);
  EXPECT_GT(moved, 20);
}

TEST_F(DemoGame, FourAdvancesGiveBackTheSameFrame) {
  // The star depends only on time, so after a full round the whole frame is the same — but
  // for the first scene's message, read once already and so shown in the read colour.
  const PngImage plain = Play("", {200})[200];
  const PngImage round = Play("30 click 400 300\n60 click 400 300\n90 click 400 300\n120 click 400 300\n", {200})[200];
  ASSERT_EQ(round.pixels.size(), plain.pixels.size());
  int outside = 0, inside = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const bool text = x >= 48 && x < 688 && y >= 510 && y < 590;
      const size_t i = size_t(y) * 800 + x;
      (text ? inside : outside) += round.pixels[i] != plain.pixels[i];
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 0);
}

}  // namespace
