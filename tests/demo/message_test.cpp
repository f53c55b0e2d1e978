// The demo's messages as a player sees them: the built demo run headless with replayed input,
// the message window cut out of the shots. A full page and the same page shown one page back
// in the history colours are compared with golden images (tests/demo/golden), exactly: the
// glyphs come from the IPA faces through FreeType (Debian 12's FreeType 2.12), monochrome and
// unhinted, and every later step is integer arithmetic. Set TPX_UPDATE_GOLDEN=1 to write
// the golden images afresh after a deliberate change of the look.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/png.h"

namespace {

namespace fs = std::filesystem;

const std::string kEngine = TPX_BINARY_DIR "/src/app/tpx";
const std::string kGame = TPX_BINARY_DIR "/demo/game";
const std::string kGolden = TPX_SOURCE_DIR "/tests/demo/golden";

// The message window: the panel at the bottom, left of the scene dots.
constexpr int kLeft = 0, kTop = 500, kWidth = 696, kHeight = 100;

struct Crop {
  std::vector<uint32_t> pixels;
  bool operator==(const Crop&) const = default;
};

class DemoMessages : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("tpx_demo_text_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Plays the demo to the last shot tick with `input`; returns the message window of each shot.
  std::map<int, Crop> Play(const std::string& input, const std::vector<int>& shots) {
    std::ofstream(dir_ / "input.txt") << input;
    std::string cmd = "timeout 120 '" + kEngine + "' --headless --step 16 --ticks " +
                      std::to_string(*std::max_element(shots.begin(), shots.end())) + " --input '" +
                      (dir_ / "input.txt").string() + "'";
    // Saves of its own for every run: a system save left by another run would mark the
    // messages as read.
    static int runs = 0;
    cmd += " --save-dir '" + (dir_ / ("saves" + std::to_string(runs++))).string() + "'";
    for (int t : shots) cmd += " --shot " + std::to_string(t) + ":'" + Shot(t) + "'";
    cmd += " '" + kGame + "' >'" + (dir_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::map<int, Crop> crops;
    for (int t : shots) {
      PngImage p;
      std::string error;
      EXPECT_TRUE(ReadPng(Shot(t).c_str(), p, error)) << error;
      if (p.width < kLeft + kWidth || p.height < kTop + kHeight) continue;
      for (int y = kTop; y < kTop + kHeight; ++y)
        for (int x = kLeft; x < kLeft + kWidth; ++x) crops[t].pixels.push_back(p.pixels[size_t(y) * p.width + x] & 0xFFFFFF);
    }
    return crops;
  }
  std::string Shot(int t) const { return (dir_ / ("shot" + std::to_string(t) + ".png")).string(); }

  // Pixels much brighter than the dark panel: the white message text.
  static int TextPixels(const Crop& c) {
    int n = 0;
    for (uint32_t px : c.pixels) n += (px & 0xFF) > 200 && ((px >> 8) & 0xFF) > 200 && ((px >> 16) & 0xFF) > 200;
    return n;
  }

  static void ExpectGolden(const Crop& c, const std::string& name) {
    const std::string path = kGolden + "/" + name + ".png";
    std::string error;
    if (std::getenv("TPX_UPDATE_GOLDEN")) {
      fs::create_directories(kGolden);
      ASSERT_TRUE(WritePng(path.c_str(), c.pixels.data(), kWidth, kHeight, kWidth * 4, false, error)) << error;
    }
    PngImage golden;
    ASSERT_TRUE(ReadPng(path.c_str(), golden, error)) << error;
    ASSERT_EQ(golden.width, kWidth);
    ASSERT_EQ(golden.height, kHeight);
    int differ = 0;
    for (size_t i = 0; i < c.pixels.size(); ++i) differ += (golden.pixels[i] & 0xFFFFFF) != c.pixels[i];
    EXPECT_EQ(differ, 0) << name << ": pixels differ from the golden image";
  }

  fs::path dir_;
};

TEST_F(DemoMessages, TheFirstMessageIsPrintedOverTime) {
  // 22 characters 30 ms apart from tick 2 on: the last is due at 630 ms, in tick 41.
  std::map<int, Crop> c = Play("", {1, 6, 12, 30, 50, 60});
  EXPECT_EQ(TextPixels(c[1]), 0) << "the first tick has no time step";
  EXPECT_GT(TextPixels(c[6]), 0);
  EXPECT_GT(TextPixels(c[12]), TextPixels(c[6]));
  EXPECT_GT(TextPixels(c[30]), TextPixels(c[12]));
  EXPECT_GT(TextPixels(c[50]), TextPixels(c[30]));
  EXPECT_TRUE(c[60] == c[50]) << "complete";
  ExpectGolden(c[60], "message_page");
}

TEST_F(DemoMessages, TheWheelOverTheWindowShowsTheEarlierPageInTheHistoryColours) {
  // A click goes on to scene 1 and its message; once it is out, the wheel over the window
  // goes one page back and then forward again.
  const std::string input = "70 ldown 400 300\n71 lup 400 300\n150 move 400 550\n160 wheel 120\n180 wheel -120\n";
  std::map<int, Crop> c = Play(input, {140, 170, 190});
  ExpectGolden(c[170], "message_history");
  EXPECT_TRUE(c[190] == c[140]) << "back on the current page in its own colours";
  EXPECT_EQ(TextPixels(c[170]), 0) << "the history colours are grey, not white";
  // The wheel elsewhere leaves the message alone (it scales the star).
  std::map<int, Crop> star = Play("70 ldown 400 300\n71 lup 400 300\n150 move 400 300\n160 wheel 120\n", {170});
  EXPECT_TRUE(star[170] == c[140]);
}

TEST_F(DemoMessages, CtrlShowsTheMessageAtOnceAndAPressFinishesIt) {
  // Scene 1's message starts in tick 71; it needs about a second.
  const Crop complete = Play("70 ldown 400 300\n71 lup 400 300\n", {60, 140})[140];
  EXPECT_FALSE(Play("70 ldown 400 300\n71 lup 400 300\n", {100})[100] == complete) << "still printing";
  EXPECT_TRUE(Play("70 ldown 400 300\n71 lup 400 300\n80 keydown ctrl\n90 keyup ctrl\n", {100})[100] == complete);
  // Pressing the left button finishes it; the click goes on to the next scene only when the
  // button is released.
  EXPECT_TRUE(Play("70 ldown 400 300\n71 lup 400 300\n80 ldown 400 300\n120 lup 400 300\n", {100})[100] == complete);
}

}  // namespace
