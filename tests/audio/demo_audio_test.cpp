// The demo's sound, headless with --audio-out: the tune from the first tick and across its
// loop, the click of a scene change, the voice line on the Right arrow with the mouth moving.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "audio_test_util.h"

using namespace audiotest;
namespace fs = std::filesystem;

namespace {

TEST(DemoAudio, TuneLoopsClickAndVoiceWithMouth) {
  fs::path dir = fs::temp_directory_path() / ("tpx_demo_audio_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The click at tick 2 skips the opening movie (so no movie time passes before the tune).
  std::ofstream((dir / "input.txt").string()) << "2 click 10 10\n100 click 400 300\n200 keydown right\n201 keyup right\n";
  std::string cmd = "cd '" + dir.string() + "' && timeout 120 '" TPX_BINARY_DIR "/src/app/tpx' --headless --step 16 "
                    "--ticks 700 --input input.txt --audio-out out.wav --shot 215:talk.png --shot 400:quiet.png '" +
                    TPX_BINARY_DIR "/demo/game' > out.txt 2> err.txt";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile((dir / "out.txt").string()), "");
  EXPECT_EQ(ReadFile((dir / "err.txt").string()), "");
  Output o = ReadWave((dir / "out.wav").string());
  ASSERT_GE(o.Frames(), Ms(690 * 16));  // less the ticks after a file was read
  // The tune is heard from the start and still after its 8 seconds (a loop, no end).
  EXPECT_GT(o.Db(Ms(20), Ms(400), 0), -60);
  EXPECT_GT(o.Db(Ms(8100), Ms(8500), 0), -60);
  EXPECT_GT(o.Db(Ms(10500), Ms(11000), 0), -60);
  // The click (tick 100, about 1.6 s) and the voice (tick 200, about 3.2 s) are louder than
  // the tune alone around them.
  double tune = o.Db(Ms(1000), Ms(1500), 0);
  EXPECT_GT(o.Peak(Ms(1500), Ms(1700), 0), o.Peak(Ms(1000), Ms(1500), 0) * 2);
  EXPECT_GT(o.Db(Ms(3200), Ms(4600), 0), tune + 3);
  // The mouth: the shot while she speaks differs from the one after only around her mouth.
  std::string talk = ReadFile((dir / "talk.png").string()), quiet = ReadFile((dir / "quiet.png").string());
  EXPECT_FALSE(talk.empty());
  EXPECT_NE(talk, quiet);
  fs::remove_all(dir);
}

}  // namespace
