// The demo saves and loads through the File menu: a save made in the first scene and loaded
// after the player moved on brings back the same frames; タイトルに戻る brings back the
// frames of the start; the save's entry is named after its scene.
#include <sys/wait.h>

#include "platform/png.h"
#include "save_fixture.h"

namespace savetest {
namespace {

struct DemoSaves : ::testing::Test {
  TempDir dir;
  const fs::path game = fs::path(TPX_BINARY_DIR) / "demo" / "game";
  fs::path Shot(const std::string& run, int tick) const { return dir.path() / (run + std::to_string(tick) + ".png"); }
  // Plays the demo headless with `input` replayed, saves in its own folder; shots at `ticks`.
  void Play(const std::string& run, const std::string& input, const std::string& answers, const std::vector<int>& ticks) {
    std::ofstream(dir.path() / (run + ".txt")) << input;
    std::string cmd = "timeout 120 '" + Engine() + "' --headless --step 16 --ticks " + std::to_string(ticks.back()) +
                      " --save-dir '" + (dir.path() / ("saves-" + run)).string() + "' --input '" +
                      (dir.path() / (run + ".txt")).string() + "'";
    if (!answers.empty()) cmd += " --answer " + answers;
    for (int t : ticks) cmd += " --shot " + std::to_string(t) + ":'" + Shot(run, t).string() + "'";
    cmd += " '" + game.string() + "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  }
};

TEST_F(DemoSaves, MenuSaveLoadAndReturnToTitle) {
  // a: saves at tick 100 and plays on. b: the same save, a click to the next scene, the load
  // at tick 200, then タイトルに戻る at tick 300. c: plays from the start, untouched.
  Play("a", "100 command 40006\n", "slot:1", {120, 150});
  Play("b", "100 command 40006\n110 click 400 300\n200 command 40005\n300 command 40003\n", "slot:1,slot:1",
       {150, 220, 250, 310});
  Play("c", "", "", {12});
  EXPECT_NE(ReadBytes(Shot("b", 150)), ReadBytes(Shot("a", 150)));  // b had moved on
  EXPECT_EQ(ReadBytes(Shot("b", 220)), ReadBytes(Shot("a", 120)));
  EXPECT_EQ(ReadBytes(Shot("b", 250)), ReadBytes(Shot("a", 150)));
  EXPECT_EQ(ReadBytes(Shot("b", 310)), ReadBytes(Shot("c", 12)));
  // The save's caption names its scene (cut to the 24 bytes of the field).
  const Bytes save = ReadBytes(dir.path() / "saves-a" / "save001.bin");
  ASSERT_GT(save.size(), 56u);
  EXPECT_EQ(std::string(save.begin(), save.begin() + 24), "Scene 1: the hero in fro");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&save[24])), "TPX demo");
}

// The read marks last from one run to the next: the first message, white on the first run,
// is printed in the read colour (pale blue) once the system save holds its mark.
TEST_F(DemoSaves, MessagesReadInAnEarlierRunShowInTheReadColour) {
  auto count = [&](const std::string& run, uint32_t rgb) {
    std::string error;
    PngImage p;
    EXPECT_TRUE(ReadPng(Shot(run, 60).c_str(), p, error)) << error;
    int n = 0;
    for (int y = 510; y < 590 && p.width == 800; ++y)
      for (int x = 56; x < 680; ++x) n += (p.pixels[size_t(y) * 800 + x] & 0xFFFFFF) == rgb;
    return n;
  };
  Play("first", "", "", {60});
  fs::rename(dir.path() / "saves-first", dir.path() / "saves-second");
  Play("second", "", "", {60});
  EXPECT_GT(count("first", 0xFFFFFF), 200);
  EXPECT_EQ(count("first", 0x96C8FF), 0);
  EXPECT_GT(count("second", 0x96C8FF), 200);
  EXPECT_EQ(count("second", 0xFFFFFF), 0);
}

}  // namespace
}  // namespace savetest
