// `tpx --headless --step 10 --audio-out FILE.wav` on small games written by the test, with
// WAVE fixtures written by the test: the output measured numerically (levels of the volume
// and pan laws, fades, lengths and pitch of every format, loops) and the chunk walk's
// refusals as the game shows them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "audio_test_util.h"

using namespace audiotest;
namespace fs = std::filesystem;

namespace {

const std::string kTool = TPX_BINARY_DIR "/tools/tpxtool/tpxtool";
const std::string kEngine = TPX_BINARY_DIR "/src/app/tpx";
constexpr double kSine = 3.0103;  // a full-scale sine's RMS below full scale, in dB

class AudioOut : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tpx_audio_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "game" / "se");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Sound(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile((dir_ / "game" / "se" / name).string(), bytes);
  }
  // Compiles `script` and runs it for `ticks` ticks of 10 ms; the output in `out`.
  int Play(const std::string& script, int ticks, Output* out, std::string* stdoutText = nullptr,
           const std::string& extra = "") {
    std::ofstream((dir_ / "game.tps").string()) << "system_variables 17;\nsystem VOICE = 9;\nsystem MUSIC = 10;\n"
                                                   "system SE = 11;\n" << script;
    std::string cmd = "cd '" + dir_.string() + "' && '" + kTool + "' script compile game.tps -o game/game.bch && '" +
                      kEngine + "' --headless --step 10 --ticks " + std::to_string(ticks) +
                      " --audio-out out.wav " + extra + " game >stdout.txt 2>stderr.txt";
    int status = std::system(cmd.c_str());
    if (out) *out = ReadWave((dir_ / "out.wav").string());
    if (stdoutText) *stdoutText = ReadFile((dir_ / "stdout.txt").string());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

// One looping tone; every 200 ms the script changes one factor of the volume or pan law.
TEST_F(AudioOut, VolumeAndPanLawsStepByStep) {
  WaveFormat f = Format(44100, 2, 16);
  Sound("tone.wav", Wave(f, Tone(f, 1000, 22050)));  // 0.5 s: exactly 500 periods
  Output o;
  ASSERT_EQ(Play(R"(
function main() {
  SE = 100;
  SoundLoad(0, "se/tone.wav"); SoundType(0, 2); SoundPlay(0, 0);
  ThreadWait(200); SoundVol(0, 50);
  ThreadWait(200); SoundVol(0, 100); SE = 50;
  ThreadWait(200); SoundVol(0, 50);
  ThreadWait(200); SE = 100; SoundVol(0, 1);
  ThreadWait(200); SoundVol(0, 100); SoundPan(0, 50);
  ThreadWait(200); SoundPan(0, -20);
  ThreadWait(200); SoundPan(0, 100);
  ThreadWait(200); SoundType(0, 3);
  ThreadWait(200); SoundVol(0, 100);
  ThreadWait(200); ThreadExit(false);
})", 220, &o), 0);
  ASSERT_GE(o.Frames(), Ms(1990));
  struct Step { double left, right; };
  // Class 2 at 100, 50, ...; SoundType to class 3 (level 0) is heard only at the next volume.
  const Step want[] = {{0, 0}, {-25, -25}, {-25, -25}, {-37.5, -37.5}, {-49.5, -49.5},
                       {0, -25}, {-40, 0}, {0, 0}, {0, 0}, {-200, -200}};
  for (int k = 0; k < 10; ++k) {
    size_t from = Ms(k * 200 + 30), to = Ms(k * 200 + 170);
    for (int side = 0; side < 2; ++side) {
      double w = side == 0 ? want[k].left : want[k].right;
      double got = o.Db(from, to, side) + kSine;
      if (w < -100) EXPECT_LT(got, -100) << "step " << k;
      else EXPECT_NEAR(got, w, 0.1) << "step " << k << " side " << side;
    }
  }
  EXPECT_EQ(o.Peak(Ms(30), Ms(170), 0), 32767);   // full scale at full volume and class
  EXPECT_NEAR(o.Hz(Ms(0), Ms(190)), 1000, 1);      // across the loop's joins
}

TEST_F(AudioOut, FadeReachesSilenceAtItsDurationAndTheLevelComesBack) {
  WaveFormat f = Format(44100, 1, 16);
  Sound("tone.wav", Wave(f, Tone(f, 1000, 44100)));
  Output o;
  ASSERT_EQ(Play(R"(
function main() {
  SE = 100;
  SoundLoad(3, "se/tone.wav"); SoundType(3, 2); SoundPlay(3, true);
  ThreadWait(200); SoundStop(3, 1000);
  ThreadWait(1200); SoundPlay(3, false);
  ThreadWait(300); ThreadExit(false);
})", 180, &o), 0);
  // The fade runs from 200 to 1200 ms: half way it is at fade level 50 (-25 dB).
  EXPECT_NEAR(o.Db(Ms(195), Ms(200), 0) + kSine, 0, 0.1);
  EXPECT_NEAR(o.Db(Ms(700), Ms(710), 0) + kSine, -25, 0.6);
  EXPECT_LT(o.Db(Ms(1205), Ms(1380), 0), -100);
  EXPECT_NEAR(static_cast<double>(o.EndOfSound(Ms(150), Ms(1380))), Ms(1190), Ms(10));
  EXPECT_NEAR(o.Db(Ms(1420), Ms(1580), 0) + kSine, 0, 0.1);  // played again at full level
}

// 250 ms of a 441 Hz tone in each format, one after another on channels 0-11.
TEST_F(AudioOut, EveryFormatAtItsPitchAndLength) {
  std::string script = "function main() {\n  SE = 100;\n";
  int k = 0;
  for (uint32_t rate : {11025u, 22050u, 44100u}) {
    for (uint16_t bits : {8, 16}) {
      for (uint16_t ch : {1, 2}) {
        WaveFormat f = Format(rate, ch, bits);
        std::string name = "f" + std::to_string(k) + ".wav";
        Sound(name, Wave(f, Tone(f, 441, rate / 4, 0.5)));
        script += "  SoundLoad(" + std::to_string(k) + ", \"se/" + name + "\"); SoundType(" + std::to_string(k) +
                  ", 2); SoundPlay(" + std::to_string(k) + ", false); ThreadWait(400);\n";
        ++k;
      }
    }
  }
  script += "  ThreadExit(false);\n}\n";
  Output o;
  ASSERT_EQ(Play(script, 12 * 42 + 5, &o), 0);
  size_t from = 0;
  for (int i = 0; i < k; ++i) {
    SCOPED_TRACE(i);
    size_t start = o.StartOfSound(from);
    size_t end = o.EndOfSound(start, start + Ms(380));
    from = end + 1;
    EXPECT_NEAR(static_cast<double>(end - start), 11025, 4);  // 250 ms
    EXPECT_NEAR(o.Hz(start, start + Ms(240)), 441, 1.0);
    EXPECT_NEAR(o.Db(start + Ms(10), start + Ms(240), 0), -6.02 - kSine, i % 4 < 2 ? 0.2 : 0.05);
  }
}

TEST_F(AudioOut, TheChunkWalkRefusesWithItsMessages) {
  WaveFormat f = Format(22050, 1, 8);
  std::vector<uint8_t> samples(100, 128);
  std::vector<uint8_t> dataFirst{'R', 'I', 'F', 'F'};
  std::vector<uint8_t> chunks;
  Chunk(chunks, "data", samples);
  Chunk(chunks, "fmt ", FmtBody(f));
  Put32(dataFirst, static_cast<uint32_t>(chunks.size() + 4));
  dataFirst.insert(dataFirst.end(), {'W', 'A', 'V', 'E'});
  dataFirst.insert(dataFirst.end(), chunks.begin(), chunks.end());
  Sound("datafirst.wav", dataFirst);
  Sound("text.wav", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'});
  std::string text;
  EXPECT_EQ(Play("function main() { SoundLoad(0, \"se/datafirst.wav\"); }", 5, nullptr, &text), 1);
  EXPECT_EQ(text, "[error] 使用できないサウンドデータを読み込みました\n");
  EXPECT_EQ(Play("function main() { SoundLoad(0, \"se/text.wav\"); }", 5, nullptr, &text), 1);
  EXPECT_EQ(text, "[error] サウンドデータ以外を読み込みました\n");
}

TEST_F(AudioOut, TheFileHoldsTheTicksStepsAndASoundIsHeardFromItsTick) {
  WaveFormat f = Format(44100, 2, 16);
  std::vector<uint8_t> dc;
  for (int i = 0; i < 441; ++i) {
    Put16(dc, 10000);
    Put16(dc, 10000);
  }
  Sound("dc.wav", Wave(f, dc));
  Output o;
  // Ticks 1 and 2 have the step 0 (the first tick, then the tick after one that read a
  // file is not measured); every other tick 10 ms. Played in tick 6, the sound starts after
  // ticks 1-5 (0 + 0 + 30 ms) and the file holds ticks 3-10.
  ASSERT_EQ(Play("function main() { SE = 100; SoundLoad(0, \"se/dc.wav\"); SoundType(0, 2); ThreadNext(); "
                 "ThreadNext(); ThreadNext(); ThreadNext(); ThreadNext(); SoundPlay(0, false); }", 10, &o), 0);
  EXPECT_EQ(o.Frames(), 8u * 441);
  EXPECT_EQ(o.L(3 * 441 - 1), 0);
  EXPECT_EQ(o.L(3 * 441), 10000);
  EXPECT_EQ(o.R(4 * 441 - 1), 10000);
  EXPECT_EQ(o.L(4 * 441), 0);
}

// The Audio functions on a WMA file made by ffmpeg: load, play once, the state while playing
// and after; a voice loaded while Ctrl is held is only named and plays only when asked to load.
TEST_F(AudioOut, AudioFunctionsPlayCompressedMusicAndSkipVoicesUnderCtrl) {
  fs::create_directories(dir_ / "game" / "bgm");
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                    "'sine=frequency=441:sample_rate=44100:duration=2' -ac 2 -c:a wmav2 '" +
                    (dir_ / "game" / "bgm" / "two.wma").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  fs::copy_file(dir_ / "game" / "bgm" / "two.wma", dir_ / "game" / "bgm" / "voice.wma");
  std::ofstream((dir_ / "input.txt").string()) << "300 keydown ctrl\n";
  Output o;
  std::string text;
  ASSERT_EQ(Play(R"(
function main() {
  MUSIC = 100; VOICE = 100;
  AudioType(1, 1);
  Debmess("load", AudioLoad(1, "bgm/two.wma"));
  AudioPlay(1, false);
  Debmess("state", AudioState(1));
  ThreadWait(2500);
  Debmess("after", AudioState(1));
  Debmess("slot 7", AudioState(7));
  Debmess("missing", AudioLoad(2, "bgm/none.wma"));
  ThreadWait(500);
  Debmess("voice under ctrl", AudioLoad(0, "bgm/voice.wma"));
  AudioPlay(0, false);
  Debmess("skipped", AudioState(0));
  AudioPlay(0, true);
  Debmess("asked to load", AudioState(0));
  ThreadExit(false);
})", 400, &o, &text, "--input input.txt"), 0);
  EXPECT_EQ(text, "[info] load\\ntrue\n[info] state\\ntrue\n[info] after\\nfalse\n[info] slot 7\\nfalse\n"
                  "[info] missing\\nfalse\n[info] voice under ctrl\\nfalse\n[info] skipped\\nfalse\n"
                  "[info] asked to load\\ntrue\n");
  EXPECT_NEAR(o.Hz(Ms(50), Ms(1900)), 441, 1);
  EXPECT_LT(o.Db(Ms(2200), Ms(2900), 0), -100);
}

}  // namespace
