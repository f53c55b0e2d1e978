// The demo saves and loads through the File menu: a save made in the first scene and loaded
// after the player moved on brings back the same frames; タイトルに戻る brings back the
// frames of the start; the save's entry is named after its scene. A build of the demo with
// quick save and quick load keys is played through every kind of save and load with the
// motion show running.
#include <sys/wait.h>

#include "platform/png.h"
#include "save_fixture.h"

namespace savetest {
namespace {

struct DemoSaves : ::testing::Test {
  TempDir dir;
  fs::path game = fs::path(TPX_BINARY_DIR) / "demo" / "game";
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

// The demo with two keys more: F5 quick-saves into slot 0, F9 loads it (the demo itself has
// no quick slots). Its sources are copied and its input handler given the two keys; the
// pictures, sounds and movie are the built demo's.
fs::path QuickDemo(const fs::path& root) {
  const fs::path source = fs::path(TPX_SOURCE_DIR) / "demo";
  const fs::path build = root / "src";
  fs::create_directories(build);
  fs::copy(source / "lib", build / "lib", fs::copy_options::recursive);
  std::ifstream in(source / "game.tps");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string anchor = "  var code = event[0];\n";
  const size_t at = text.find(anchor);
  EXPECT_NE(at, std::string::npos) << "the demo's input handler has changed";
  if (at == std::string::npos) return {};
  text.insert(at + anchor.size(), "  if (code == 17) SaveQuick(0);\n  if (code == 21) LoadQuick(0);\n");
  const Bytes image = Compile(build, text);
  const fs::path game = root / "game";
  fs::create_directories(game);
  for (const auto& e : fs::directory_iterator(fs::path(TPX_BINARY_DIR) / "demo" / "game"))
    if (e.is_regular_file() && e.path().extension() != ".bch") fs::copy_file(e.path(), game / e.path().filename());
  WriteBytes(game / "demo.bch", image);
  return game;
}

// Save, quick save, quick load, load, quick load again and タイトルに戻る, all with the
// motion show on (Up at tick 20): the run ends normally (a sanitised build ends it otherwise
// on any finding), each load brings back the frames that followed its save, and the
// title return those of the start.
TEST_F(DemoSaves, EveryKindOfSaveAndLoadWithTheMotionShow) {
  game = QuickDemo(dir.path() / "quick");
  ASSERT_FALSE(game.empty());
  const std::string show = "20 keydown up\n21 keyup up\n";
  // a: the show, a file save at 100 and a quick save at 120, then it plays on.
  const std::string saves = show + "100 command 40006\n120 keydown f5\n121 keyup f5\n";
  Play("a", saves, "slot:1", {12, 120, 140, 150});
  // b: the same, then the next scene and the quick load at 160; the file load at 200; the
  // next scene and the quick load again at 240 (over a state that came from a file); the
  // next scene, タイトルに戻る at 280 and the show once more at 300.
  Play("b",
       saves + "130 click 400 300\n160 keydown f9\n161 keyup f9\n200 command 40005\n225 click 400 300\n"
               "240 keydown f9\n241 keyup f9\n265 click 400 300\n280 command 40003\n300 keydown up\n301 keyup up\n",
       "slot:1,slot:1", {150, 180, 220, 260, 290, 330});
  EXPECT_NE(ReadBytes(Shot("b", 150)), ReadBytes(Shot("a", 150)));  // b had moved on
  EXPECT_EQ(ReadBytes(Shot("b", 180)), ReadBytes(Shot("a", 140)));  // the quick load, 20 ticks on
  EXPECT_EQ(ReadBytes(Shot("b", 220)), ReadBytes(Shot("a", 120)));  // the file load
  EXPECT_EQ(ReadBytes(Shot("b", 260)), ReadBytes(Shot("a", 140)));  // the quick load once more
  EXPECT_EQ(ReadBytes(Shot("b", 290)), ReadBytes(Shot("a", 12)));   // the title return
  EXPECT_NE(ReadBytes(Shot("b", 330)), ReadBytes(Shot("b", 290)));  // the show came on again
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
