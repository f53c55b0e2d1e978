// Self-voicing: which voice a text gets, the synthesiser's output, and whole headless runs of
// a game of one message and no sound of its own, written with --audio-out: silence without
// self-voicing, speech with it (on from the start or turned on with the V key, which a second
// press turns off again), at the voice class's volume.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio_test_util.h"
#include "speech/speech_synth.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = TPX_BINARY_DIR "/tools/tpxtool/tpxtool";
const std::string kEngine = TPX_BINARY_DIR "/src/app/tpx";

TEST(SpeechVoice, JapaneseByKanaKanjiOrFullWidthForms) {
  const struct {
    const char* text;
    bool japanese;
  } cases[] = {
      {"Hello, world.", false}, {"ようこそ", true}, {"カタカナ", true}, {"一歩", true},
      {"ＴＰＸ", true},         {"café — ok", false}, {"", false},     {"\xE3\x81", false},  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(IsJapaneseText(c.text), c.japanese) << c.text;
}

TEST(SpeechVoice, BothVoicesSpeakAndAFasterRateIsShorter) {
  EspeakSynth synth;
  std::string error;
  ASSERT_TRUE(synth.Init(error)) << error;
  EXPECT_GT(synth.SampleRate(), 8000);
  const size_t english = synth.Synthesize("This is a message for the player.", false, 175).size();
  const size_t faster = synth.Synthesize("This is a message for the player.", false, 350).size();
  const size_t japanese = synth.Synthesize("ようこそ、デモへ。", true, 175).size();
  EXPECT_GT(english, size_t(synth.SampleRate()) / 2);
  EXPECT_LT(faster, english * 3 / 4);
  EXPECT_GT(japanese, size_t(synth.SampleRate()) / 4);
}

class SelfVoicingRun : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tpx_speech_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "game");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One message printed in tick 10 at once, at voice level `voice`; no sound of its own.
  void Compile(int voice, const std::string& message = "This is the only message.") {
    CompileWith(voice, "TextPrint(0, \"" + message + "\")");
  }
  // The same with `statement` in tick 10.
  void CompileWith(int voice, const std::string& statement) {
    std::ofstream(dir_ / "game.tps") << "title \"t\";\nsystem_variables 17;\nfunction main() {\n"
                                     << "  ConfigSound(" << voice << ", 100, 100, 100, 100);\n  ConfigSet();\n"
                                     << "  TextBuff(0, 300, 60);\n  TextSpeed(0, 0);\n"
                                     << "  for (var i = 0; i < " << waitTicks_ << "; i += 1) ThreadNext();\n"
                                     << "  " << statement << ";\n"
                                     << "  while (true) ThreadNext();\n}\n";
    const std::string cmd = "'" + kTool + "' script compile '" + (dir_ / "game.tps").string() + "' -o '" +
                            (dir_ / "game" / "game.bch").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // The output of 200 ticks of 16 ms (the first has no step); its level in dB of full scale
  // (left side), from tick `from` on (heard from the end of tick from - 1's step).
  double Level(const std::string& options, const std::string& input = "", int from = 1) {
    std::ofstream(dir_ / "input.txt") << input;
    // A system save of its own for every run: the settings a run stores would be the next
    // run's, and the game's own volume would not be taken.
    fs::remove_all(dir_ / "saves");
    const std::string wav = (dir_ / "out.wav").string();
    const std::string cmd = "timeout 120 '" + kEngine + "' --headless --step 16 --ticks 200 --audio-out '" + wav +
                            "' --save-dir '" + (dir_ / "saves").string() + "' --input '" +
                            (dir_ / "input.txt").string() + "' " + options + " '" +
                            (dir_ / "game").string() + "' >/dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    const audiotest::Output out = audiotest::ReadWave(wav);
    EXPECT_EQ(out.Frames(), audiotest::Ms(199 * 16));
    if (out.Frames() == 0) return -200;
    // Without the key nothing sounds before the message's tick (tick 10, heard from the end of
    // tick 9's step, as the first tick has no step).
    if (input.empty()) {
      EXPECT_EQ(out.Peak(0, audiotest::Ms(8 * 16), 0), 0);
    }
    return out.Db(from <= 2 ? 0 : audiotest::Ms((from - 2) * 16), out.Frames(), 0);
  }

  fs::path dir_;
  int waitTicks_ = 9;  // the message comes in tick waitTicks_ + 1
};

TEST_F(SelfVoicingRun, SilenceWithoutSpeechWithAtTheVoiceVolume) {
  Compile(100);
  EXPECT_EQ(Level(""), -200) << "no sound without self-voicing";
  const double on = Level("--self-voicing");
  EXPECT_GT(on, -40) << "speech";
  Compile(50);
  const double half = Level("--self-voicing");
  EXPECT_LT(half, on - 10) << "the voice class's volume: 50 is 25 dB down";
  EXPECT_GT(half, -200);
  Compile(0);
  EXPECT_EQ(Level("--self-voicing"), -200) << "voice volume 0";
}

// The key's words are heard from tick 2; the message (in tick 101) interrupts them, so from
// tick 102 on only the message can be heard.
TEST_F(SelfVoicingRun, TheVKeyTurnsItOnAndOffAndSaysSo) {
  waitTicks_ = 100;
  Compile(100);
  const std::string on = "2 keydown v\n3 keyup v\n";
  EXPECT_GT(Level("", on, 2), -40) << "said: on";
  EXPECT_GT(Level("", on, 102), -40) << "the message is read";
  const std::string onOff = on + "4 keydown v\n5 keyup v\n";
  EXPECT_GT(Level("", onOff, 4), -40) << "said: off";
  EXPECT_EQ(Level("", onOff, 102), -200) << "the message is not read";
  EXPECT_EQ(Level("--self-voicing", on, 102), -200);
  EXPECT_GT(Level("", "2 keydown v\n3 keydown v repeat\n", 102), -40) << "a repeat does not toggle";
}

TEST_F(SelfVoicingRun, AJapaneseMessageIsReadToo) {
  Compile(100, "\xE3\x82\x88\xE3\x81\x86\xE3\x81\x93\xE3\x81\x9D");  // ようこそ, which the compiler stores as cp932
  EXPECT_GT(Level("--self-voicing"), -40);
}

}  // namespace

namespace {

TEST_F(SelfVoicingRun, AMessageBoxIsReadToo) {
  CompileWith(100, "Debmess(\"Here is a box for the player.\", 7)");
  EXPECT_EQ(Level(""), -200);
  EXPECT_GT(Level("--self-voicing"), -40);
}

}  // namespace

namespace {

TEST_F(SelfVoicingRun, ReadAsTheMessageStartsBySetting) {
  // 25 characters 30 ms apart from tick 10: complete in tick 57.
  CompileWith(100, "TextSpeed(0, 30); TextPrint(0, \"This is the only message.\")");
  const std::string wav = (dir_ / "out.wav").string();
  auto peakWhilePrinting = [&] {
    const audiotest::Output out = audiotest::ReadWave(wav);
    return out.Frames() ? out.Peak(audiotest::Ms(10 * 16), audiotest::Ms(50 * 16), 0) : -1;
  };
  EXPECT_GT(Level("--self-voicing"), -40);
  EXPECT_EQ(peakWhilePrinting(), 0) << "read once complete";
  EXPECT_GT(Level("--self-voicing --speech-start"), -40);
  EXPECT_GT(peakWhilePrinting(), 1000) << "read from the start";
}

}  // namespace
