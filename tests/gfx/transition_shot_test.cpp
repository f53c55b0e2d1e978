// Frames of the built engine, exact to the byte: small games compiled by the built tpxtool and
// played by `tpx --headless --step 250 --shot TICK:FILE.png` — colour fades at their alphas and
// covered, the fade in, a rectangle fade, hard and soft mask dissolves (masks of all 0 and all
// 255 among them), a parts cross-fade, and what DissolveWait answers at each state.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/graph.h"
#include "platform/png.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = TPX_BINARY_DIR "/tools/tpxtool/tpxtool";
const std::string kEngine = TPX_BINARY_DIR "/src/app/tpx";
constexpr int kW = 640, kH = 480;

uint8_t Ch(uint32_t px, int i) { return uint8_t(px >> (8 * i)); }
uint32_t Rgb(uint32_t px) { return px & 0xFFFFFF; }

// A colour layer of alpha a over d (colour bytes).
uint32_t Over(uint32_t d, uint32_t c, int a) {
  if (a == 255) return Rgb(c);
  uint32_t r = 0;
  for (int i = 0; i < 3; ++i) r |= std::min(255u, (Ch(d, i) * (255u - a) >> 8) + (Ch(c, i) * unsigned(a) >> 8)) << (8 * i);
  return r;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> VisualData(uint16_t kind, int w, int h, const std::vector<uint8_t>& payload, int x = 0, int y = 0,
                                int frames = 0) {
  HVisualHeader hd;
  hd.kind = kind;
  hd.width = int16_t(w);
  hd.height = int16_t(h);
  hd.x = int16_t(x);
  hd.y = int16_t(y);
  hd.frames = int16_t(frames);
  std::vector<uint8_t> out(kVisualHeaderSize);
  hd.Write(out.data());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

class Shots : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tpx_shots_" + std::to_string(::getpid()) + "_" + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "game");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Compiles `main` into the game, plays it for `ticks` ticks of 250 ms (the first has a step
  // of 0) and returns the shots of `shots`, by tick; `info` gets the message-box lines.
  std::map<int, PngImage> Play(const std::string& main, int ticks, const std::vector<int>& shots,
                               std::vector<std::string>* info = nullptr) {
    std::ofstream(dir_ / "game.tps") << "title \"shots\";\nscreen 640x480;\nsystem_variables 17;\n" << main;
    const std::string compile = "'" + kTool + "' script compile '" + (dir_ / "game.tps").string() + "' -o '" +
                                (dir_ / "game" / "game.bch").string() + "' 2>&1";
    EXPECT_EQ(std::system(compile.c_str()), 0);
    std::string cmd = "timeout 120 '" + kEngine + "' --headless --step 250 --ticks " + std::to_string(ticks);
    for (int t : shots) cmd += " --shot " + std::to_string(t) + ":'" + Shot(t) + "'";
    cmd += " '" + (dir_ / "game").string() + "' >'" + (dir_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    const std::string printed = ReadText(dir_ / "out.txt");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    if (info) {
      std::istringstream in(printed);
      for (std::string line; std::getline(in, line);)
        if (line.rfind("[info] ", 0) == 0) info->push_back(line.substr(7));
    }
    std::map<int, PngImage> images;
    for (int t : shots) {
      std::string error;
      EXPECT_TRUE(ReadPng(Shot(t).c_str(), images[t], error)) << error;
      EXPECT_EQ(images[t].width, kW);
      EXPECT_EQ(images[t].height, kH);
    }
    return images;
  }
  std::string Shot(int t) const { return (dir_ / ("shot" + std::to_string(t) + ".png")).string(); }
  void Resource(const std::string& request, const std::vector<uint8_t>& bytes) { WriteFile(dir_ / "game" / request, bytes); }

  // Every pixel of the shot against `want`(x, y); stops at the first difference.
  static void ExpectPixels(const PngImage& shot, const std::function<uint32_t(int, int)>& want, const std::string& what) {
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x) {
        const uint32_t got = Rgb(shot.pixels[size_t(y) * shot.width + x]), w = want(x, y);
        ASSERT_EQ(got, w) << what << " at " << x << "," << y;
      }
  }

  fs::path dir_;
};

const uint32_t kBlue = 0x2878C8, kBlack = 0x000000, kWhite = 0xFFFFFF;

TEST_F(Shots, ColourFadesAndTheirWaits) {
  std::vector<std::string> info;
  const auto shots = Play(R"(
function main() {
  ColorSet(3, 40, 120, 200, 255);
  PrimSetTile(1, 3, 0, 0, 640, 480);
  PrimGroupIn(1, 0);
  Debmess("idle", DissolveWait(false));
  Dissolve(1000, 1, false, false, false, false, false);
  Debmess("fading out", DissolveWait(false));
  DissolveWait(1);
  Debmess("covered", DissolveWait(false));
  Dissolve(1000, false, false, false, false, false, false);
  Debmess("fading in", DissolveWait(false));
  DissolveWait(1);
  Debmess("faded in", DissolveWait(false));
  Dissolve(500, 2, false, 100, 50, 200, 100);
  DissolveWait(1);
  Dissolve(500, false, false, false, false, false, false);
  DissolveWait(1);
  Debmess("done", DissolveWait(false));
}
)",
                          15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, &info);
  // Tick 1 (a step of 0) fades out at alpha 0, then 63, 127, 191; covered from tick 5.
  const int out[] = {0, 63, 127, 191, 255};
  for (int t = 1; t <= 5; ++t)
    ExpectPixels(shots.at(t), [&](int, int) { return Over(kBlue, kBlack, out[t - 1]); }, "fade out " + std::to_string(t));
  // The thread goes on at tick 6 and fades in: 192, 128, 64, then nothing.
  const int in[] = {192, 128, 64};
  for (int t = 6; t <= 8; ++t)
    ExpectPixels(shots.at(t), [&](int, int) { return Over(kBlue, kBlack, in[t - 6]); }, "fade in " + std::to_string(t));
  ExpectPixels(shots.at(9), [](int, int) { return kBlue; }, "after the fade in");
  // A white rectangle (100, 50, 200, 100): 127, covered, back at 128, gone.
  const int rect[] = {127, 255, 128, 0};
  for (int t = 10; t <= 13; ++t)
    ExpectPixels(
        shots.at(t),
        [&](int x, int y) {
          const bool inside = x >= 100 && x < 300 && y >= 50 && y < 150;
          return inside && rect[t - 10] ? Over(kBlue, kWhite, rect[t - 10]) : kBlue;
        },
        "rectangle " + std::to_string(t));
  EXPECT_EQ(info, (std::vector<std::string>{"idle\\nfalse", "fading out\\ntrue", "covered\\ntrue", "fading in\\ntrue",
                                            "faded in\\nfalse", "done\\nfalse"}));
}

uint8_t Ramp(int x, int y) { return uint8_t((x + 2 * y) & 255); }

TEST_F(Shots, MaskDissolvesHardAndSoft) {
  std::vector<uint8_t> ramp, zero(kW * kH, 0), full(kW * kH, 255);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ramp.push_back(Ramp(x, y));
  Resource("mask/ramp", VisualData(kVisualMask, kW, kH, ramp));
  Resource("mask/zero", VisualData(kVisualMask, kW, kH, zero));
  Resource("mask/full", VisualData(kVisualMask, kW, kH, full));
  std::vector<std::string> info;
  const auto shots = Play(R"(
function main() {
  ColorSet(3, 200, 60, 20, 255);
  PrimSetTile(1, 3, 0, 0, 640, 480);
  PrimGroupIn(1, 0);
  ThreadNext();
  ColorSet(3, 20, 90, 240, 255);
  Dissolve(1000, "mask/ramp", false, false, false, false, false);
  Debmess("hard", DissolveWait(false));
  DissolveWait(true);
  ColorSet(3, 250, 250, 0, 255);
  Dissolve(1000, "mask/ramp", true, false, false, false, false);
  Debmess("soft", DissolveWait(false));
  DissolveWait(true);
  ColorSet(3, 10, 200, 10, 255);
  Dissolve(1000, "mask/zero", false, false, false, false, false);
  DissolveWait(true);
  ColorSet(3, 255, 255, 255, 255);
  Dissolve(1000, "mask/full", true, false, false, false, false);
  DissolveWait(true);
  Debmess("done", DissolveWait(false));
}
)",
                          18, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, &info);
  const uint32_t c1 = 0xC83C14, c2 = 0x145AF0, c3 = 0xFAFA00, c4 = 0x0AC80A, c5 = 0xFFFFFF;
  ExpectPixels(shots.at(1), [&](int, int) { return c1; }, "the old scene");
  auto hard = [](uint32_t old, uint32_t now, int m, int t) { return m + t < 256 ? old : now; };
  auto soft = [](uint32_t old, uint32_t now, int m, int s) {
    const int v = m + s;
    if (v < 256) return old;
    if (v >= 512) return now;
    const unsigned k = unsigned(v - 256);
    uint32_t r = 0;
    for (int i = 0; i < 3; ++i) r |= ((Ch(now, i) * k >> 8) + (Ch(old, i) * (255 - k) >> 8)) << (8 * i);
    return r;
  };
  // Ticks 2–4: the hard edge at t = 63, 127, 191; the new scene alone at tick 5.
  for (int t = 2; t <= 4; ++t)
    ExpectPixels(shots.at(t), [&](int x, int y) { return hard(c1, c2, Ramp(x, y), (t - 1) * 250 * 255 / 1000); },
                 "hard " + std::to_string(t));
  ExpectPixels(shots.at(5), [&](int, int) { return c2; }, "after the hard dissolve");
  // Ticks 6–8: the soft band at s = 128, 256, 384; the new scene at tick 9.
  for (int t = 6; t <= 8; ++t)
    ExpectPixels(shots.at(t), [&](int x, int y) { return soft(c2, c3, Ramp(x, y), (t - 5) * 250 * 512 / 1000); },
                 "soft " + std::to_string(t));
  ExpectPixels(shots.at(9), [&](int, int) { return c3; }, "after the soft dissolve");
  // A hard mask of all 0: the old picture until the end, then the new one at once.
  for (int t = 10; t <= 12; ++t) ExpectPixels(shots.at(t), [&](int, int) { return c3; }, "zero " + std::to_string(t));
  ExpectPixels(shots.at(13), [&](int, int) { return c4; }, "after the zero mask");
  // A soft mask of all 255: the new scene shows at once and has replaced the old one after
  // half the duration and a little more.
  for (int t = 14; t <= 16; ++t)
    ExpectPixels(shots.at(t), [&](int, int) { return soft(c4, c5, 255, (t - 13) * 250 * 512 / 1000); },
                 "full " + std::to_string(t));
  EXPECT_EQ(Rgb(shots.at(16).pixels[0]), c5);
  ExpectPixels(shots.at(17), [&](int, int) { return c5; }, "after the full mask");
  EXPECT_EQ(info, (std::vector<std::string>{"hard\\ntrue", "soft\\ntrue", "done\\nfalse"}));
}

uint32_t FramePixel(int f, int x, int y) {
  return 0xFF000000u | uint32_t(40 + 90 * f) << 16 | uint32_t(10 * x + 5) << 8 | uint32_t(250 - 20 * y - 70 * f);
}

TEST_F(Shots, PartsCrossFade) {
  constexpr int fw = 16, fh = 8, fx = 8, fy = 4, sx = 100, sy = 100;
  std::vector<uint8_t> face, frames;
  for (int i = 0; i < 64 * 32; ++i) face.insert(face.end(), {0x80, 0x80, 0x80, 0xFF});
  for (int f = 0; f < 3; ++f)
    for (int y = 0; y < fh; ++y)
      for (int x = 0; x < fw; ++x)
        for (int b = 0; b < 4; ++b) frames.push_back(Ch(FramePixel(f, x, y), b));
  Resource("cg/face", VisualData(kVisualPARGB, 64, 32, face));
  Resource("parts/eyes", VisualData(kVisualParts, fw, fh, frames, fx, fy, 3));
  const auto shots = Play(R"(
function main() {
  GraphLoad(0, "cg/face");
  PrimSetTile(1, 1, 0, 0, 640, 480);
  PrimGroupIn(1, 0);
  PrimSetSprt(2, 0, 100, 100);
  PrimGroupIn(2, 0);
  PartsLoad(0, "parts/eyes");
  PartsAssign(0, 0);
  PartsSelect(0, 0);
  ThreadNext();
  ThreadNext();
  PartsMotion(0, 2, 1000);
}
)",
                          7, {2, 3, 4, 5, 6});
  // Tick 2 shows frame 0 (the loading tick and the one after it have steps of 0); the motion
  // starts in tick 3 and mixes at k = 63, 127, 191; tick 6 shows frame 2 alone.
  auto region = [&](int x, int y, const std::function<uint32_t(int, int)>& inside) -> uint32_t {
    const int px = x - sx, py = y - sy;
    if (px < 0 || py < 0 || px >= 64 || py >= 32) return 0;
    if (px < fx || py < fy || px >= fx + fw || py >= fy + fh) return 0x808080;
    return inside(px - fx, py - fy);
  };
  auto mix = [](uint32_t f, uint32_t c, int k) {
    uint32_t r = 0;
    for (int i = 0; i < 3; ++i) r |= std::min(255u, (Ch(f, i) * unsigned(k) >> 8) + (Ch(c, i) * (255u - k) >> 8)) << (8 * i);
    return r;
  };
  ExpectPixels(shots.at(2), [&](int x, int y) { return region(x, y, [](int u, int v) { return Rgb(FramePixel(0, u, v)); }); },
               "frame 0");
  const int ks[] = {63, 127, 191};
  for (int t = 3; t <= 5; ++t)
    ExpectPixels(
        shots.at(t),
        [&](int x, int y) {
          return region(x, y, [&](int u, int v) { return mix(FramePixel(2, u, v), FramePixel(0, u, v), ks[t - 3]); });
        },
        "mix " + std::to_string(t));
  ExpectPixels(shots.at(6), [&](int x, int y) { return region(x, y, [](int u, int v) { return Rgb(FramePixel(2, u, v)); }); },
               "frame 2");
}

}  // namespace
