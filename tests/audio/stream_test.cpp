// Streams on the FFmpeg reader: decoded whole and through the ring, once and looping (the
// join sample-exact), stopping while the reader waits, data that cannot be decoded, voices
// only named while Ctrl is held, the saved form of channels and streams, empty streams, and
// whole-file decodes against the memory budget and a stop request.
#include <chrono>

#include "res/exception.h"
#include "res/memory.h"
#include "res/messages.h"
#include "script/stop_request.h"
#include "stream_fixture.h"

using namespace audiotest;

namespace {

// The decoded PCM of a file, through a decoder of its own.
std::vector<int16_t> DecodeWhole(const fs::path& file) {
  std::string bytes = ReadFile(file.string());
  HAudioDecoder d;
  FfmpegMediaReaderFactory f;
  d.reader = f.CreateReader();
  EXPECT_TRUE(d.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  std::vector<int16_t> pcm(d.pcm.size() / 2);
  std::memcpy(pcm.data(), d.pcm.data(), pcm.size() * 2);
  return pcm;
}

using StreamTest = StreamFixture;

// The level of the encoded sine: the test source's amplitude of 1/8 (-18.06 dB), a sine's
// RMS (-3.01 dB) and the mono source spread over two channels (-3.01 dB).
constexpr double kSourceDb = -24.08;

TEST_F(StreamTest, ATwoSecondMusicStreamPlaysOnceAndEnds) {
  ASSERT_TRUE(Encode(dir_ / "bgm/two.wma", 2, "wmav2"));
  HAudioStream& s = Stream(1);
  s.channel.SetClass(1);
  ASSERT_TRUE(s.LoadStream("bgm/two.wma", true));
  EXPECT_EQ(s.channel.loadState, 2);
  EXPECT_EQ(s.ringSize, 1411200u);
  EXPECT_EQ(s.bytesPerSecond, 176400u);
  for (int round = 0; round < 2; ++round) {
    s.PlayStream(false, false);
    int endedAt = -1;
    for (int t = 0; t < 3000 && endedAt < 0; t += 10) {
      if (s.IsFinished()) endedAt = t;
      Advance(10);
    }
    // The decoder's own delay and padding make the data a little longer than 2 s.
    EXPECT_GE(endedAt, 2000) << round;
    EXPECT_LE(endedAt, 2150) << round;
    EXPECT_FALSE(device_->IsStreamPlaying(1));
  }
  Output o = Finish();
  EXPECT_NEAR(o.Hz(Ms(100), Ms(1900)), 441, 1);
  EXPECT_NEAR(o.Db(Ms(100), Ms(1900), 0), kSourceDb, 0.3);
}

TEST_F(StreamTest, ALoopingStreamJoinsSampleExactAndNeverFinishes) {
  ASSERT_TRUE(Encode(dir_ / "bgm/loop.ogg", 5, "libvorbis"));
  std::vector<int16_t> pcm = DecodeWhole(dir_ / "bgm/loop.ogg");
  size_t frames = pcm.size() / 2;
  ASSERT_GT(frames, 44100u * 5 - 2048);
  HAudioStream& s = Stream(2);
  s.channel.SetClass(1);
  ASSERT_TRUE(s.LoadStream("bgm/loop.ogg", true));
  s.PlayStream(true, true);
  for (int t = 0; t < 13000; t += 500) {
    Advance(500);
    ASSERT_FALSE(s.IsFinished()) << t;
  }
  Output o = Finish();
  ASSERT_GE(o.Frames(), Ms(12900));
  size_t mismatches = 0;
  for (size_t i = 0; i < o.Frames(); ++i) {
    size_t k = i % frames;
    if (o.L(i) != pcm[2 * k] || o.R(i) != pcm[2 * k + 1]) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0u) << "the output is not the data repeated without a gap";
}

TEST_F(StreamTest, StopAnswersAtOnceWhileTheReaderWaitsForRoom) {
  ASSERT_TRUE(Encode(dir_ / "bgm/long.wma", 20, "wmav2"));
  HAudioStream& s = Stream(0);
  s.channel.SetClass(1);
  ASSERT_TRUE(s.LoadStream("bgm/long.wma", true));
  s.PlayStream(false, true);
  Advance(100);  // the ring is full: the reader waits for room
  EXPECT_TRUE(device_->IsStreamPlaying(0));
  auto t0 = std::chrono::steady_clock::now();
  s.StopStream(0);
  auto took = std::chrono::steady_clock::now() - t0;
  // The reader's wait for room has no end of its own: a stop that waited for it would take
  // the whole stream or never return. The bound only has to tell that apart from a stop that
  // answers at once on a machine busy with the rest of the test run (100 ms was crossed there).
  EXPECT_LT(took, std::chrono::seconds(1));
  EXPECT_TRUE(s.IsFinished());
  EXPECT_EQ(s.channel.playing, 0);
  Advance(100);
  Output o = Finish();
  EXPECT_LT(o.Db(o.Frames() - Ms(90), o.Frames(), 0), -100);  // silent after the stop
}

TEST_F(StreamTest, OtherCodecsDecodedWholeForEffectsAndVoices) {
  ASSERT_TRUE(Encode(dir_ / "se/a.mp3", 1, "libmp3lame"));
  ASSERT_TRUE(Encode(dir_ / "se/b.ogg", 1, "libvorbis"));
  HAudioStream& s = Stream(3);
  s.channel.SetClass(2);
  ASSERT_TRUE(s.LoadStream("se/a.mp3", true));
  ASSERT_EQ(s.channel.loadState, 2);
  EXPECT_GE(s.channel.buffer->Size(), 176400u);
  s.PlayStream(false, false);
  Advance(500);
  EXPECT_TRUE(device_->IsStreamPlaying(3));
  Advance(700);
  EXPECT_FALSE(device_->IsStreamPlaying(3));
  s.channel.SetClass(0);  // a voice: decoded whole too
  ASSERT_TRUE(s.LoadStream("se/b.ogg", true));
  s.PlayStream(false, false);
  Advance(1200);
  Output o = Finish();
  EXPECT_NEAR(o.Hz(Ms(100), Ms(900)), 441, 1);
  EXPECT_NEAR(o.Hz(Ms(1300), Ms(2100)), 441, 1);
}

TEST_F(StreamTest, DataThatCannotBeDecodedIsOneMessageAndTheStreamFinishes) {
  WriteFile((dir_ / "bgm/bad.wma").string(), std::vector<uint8_t>(5000, 0x5A));
  for (int cls : {1, 2}) {
    HAudioStream& s = Stream(1);
    s.channel.SetClass(cls);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.LoadStream("bgm/bad.wma", true));  // found, but nothing loaded
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("bgm/bad.wma"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(s.channel.loadState, 0);
    s.PlayStream(true, true);
    EXPECT_TRUE(s.IsFinished());
  }
  EXPECT_FALSE(Stream(1).LoadStream("bgm/missing.wma", true));  // not found: no error
}

TEST_F(StreamTest, AStreamWithNoSamplesFinishes) {
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=stereo "
                    "-frames:a 0 -c:a wmav2 '" + (dir_ / "bgm/empty.wma").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  HAudioStream& s = Stream(1);
  s.channel.SetClass(1);
  ASSERT_TRUE(s.LoadStream("bgm/empty.wma", true));
  if (s.channel.loadState != 2) GTEST_SKIP() << "the reader refused the empty file";
  s.PlayStream(false, false);
  Advance(200);
  EXPECT_TRUE(s.IsFinished());
}

TEST_F(StreamTest, AVoiceNamedWhileCtrlIsHeldPlaysOnlyWhenAskedToLoad) {
  ASSERT_TRUE(Encode(dir_ / "voice/v.wma", 1, "wmav2"));
  HAudioStream& s = Stream(0);
  s.channel.SetClass(0);
  EXPECT_FALSE(s.LoadStream("voice/v.wma", false));
  EXPECT_EQ(s.channel.loadState, 1);
  s.PlayStream(false, false);
  EXPECT_TRUE(s.IsFinished());
  s.PlayStream(true, true);
  EXPECT_EQ(s.channel.loadState, 2);
  EXPECT_FALSE(s.IsFinished());
  EXPECT_FALSE(device_->IsStreamPlaying(7));
  EXPECT_FALSE(device_->IsStreamPlaying(-1));
}

TEST_F(StreamTest, TheSampleVoiceOfTheCharacterDialogPlaysOnStreamFour) {
  ASSERT_TRUE(Encode(dir_ / "voice/sample.wma", 1, "wmav2"));
  EXPECT_TRUE(device_->PlaySampleVoice("voice/sample.wma", 50, 0));
  EXPECT_FALSE(Stream(4).IsFinished());
  EXPECT_EQ(Stream(4).channel.volume, 50);
  Advance(300);
  device_->StopSampleVoice();
  EXPECT_TRUE(Stream(4).IsFinished());
  EXPECT_FALSE(device_->PlaySampleVoice("voice/none.wma", 50, 0));
  Output o = Finish();
  EXPECT_NEAR(o.Db(Ms(50), Ms(250), 0), kSourceDb - 25, 0.3);  // volume 50: -25 dB
}

// Channel fades and loads, on the tick: a 1000 ms fade in 10 ms ticks is at level 50 after
// 500 ms and over (stopped, level back at 100) at 1000 ms; a second fade keeps the elapsed time
// and replaces the duration; a stop with 0 during a fade ends it at once; loading into a
// playing channel stops it and leaves it loaded and silent.
TEST_F(StreamTest, ChannelFadesAndReloads) {
  WaveFormat f = Format(44100, 2, 16);
  fs::create_directories(dir_ / "se");
  WriteFile((dir_ / "se/t.wav").string(), Wave(f, Tone(f, 441, 44100)));
  HSoundChannel& c = device_->channels[7];
  c.LoadSound("se/t.wav");
  ASSERT_EQ(c.loadState, 2);
  EXPECT_EQ(c.buffer->Size(), 176400u);
  c.PlaySound(true);
  c.StopSound(1000);
  EXPECT_EQ(c.playing, 0);
  Advance(500);
  EXPECT_EQ(c.fadeLevel, 50);
  EXPECT_TRUE(c.buffer->IsPlaying());
  Advance(490);
  EXPECT_TRUE(c.buffer->IsPlaying());
  Advance(10);
  EXPECT_FALSE(c.buffer->IsPlaying());
  EXPECT_EQ(c.fadeLevel, 100);
  EXPECT_EQ(c.fading, 0);

  c.PlaySound(true);
  c.StopSound(1000);
  Advance(300);
  c.StopSound(600);  // 300 ms in, 600 ms long: at 450 ms the level is 25
  EXPECT_EQ(c.fadeElapsed, 300u);
  Advance(150);
  EXPECT_EQ(c.fadeLevel, 25);
  c.StopSound(0);
  EXPECT_FALSE(c.buffer->IsPlaying());
  EXPECT_EQ(c.fading, 0);
  EXPECT_EQ(c.fadeLevel, 100);

  c.PlaySound(false);
  c.LoadSound("se/t.wav");
  EXPECT_EQ(c.loadState, 2);
  EXPECT_EQ(c.playing, 0);
  EXPECT_FALSE(c.buffer->IsPlaying());
}

// The saved form: a looping sound and looping music come back playing; a one-shot sound
// comes back loaded and silent; a voice marked silent comes back loaded, not played.
TEST_F(StreamTest, SavedFormRestoresWhatWasPlaying) {
  WaveFormat f = Format(22050, 1, 16);
  fs::create_directories(dir_ / "se");
  WriteFile((dir_ / "se/tone.wav").string(), Wave(f, Tone(f, 441, 22050)));
  ASSERT_TRUE(Encode(dir_ / "bgm/m.ogg", 6, "libvorbis"));
  ASSERT_TRUE(Encode(dir_ / "voice/v.wma", 3, "wmav2"));
  HSoundDevice& d = *device_;
  d.channels[3].LoadSound("se/tone.wav");
  d.channels[3].SetVolume(70);
  d.channels[3].SetPan(-30);
  d.channels[3].PlaySound(true);
  d.channels[5].LoadSound("se/tone.wav");
  d.channels[5].PlaySound(false);
  Stream(1).channel.SetClass(1);
  Stream(1).LoadStream("bgm/m.ogg", true);
  Stream(1).PlayStream(true, true);
  Stream(0).channel.SetClass(0);
  Stream(0).LoadStream("voice/v.wma", true);
  Stream(0).PlayStream(false, false);
  Stream(0).channel.silent = 1;
  Advance(200);
  HByteBuffer saved;
  d.Save(saved);

  // A damaged copy is refused before anything changes.
  auto refused = [](HByteBuffer& in) {
    HSoundSaved scratch;
    try {
      HSoundDevice::ReadSaved(in, scratch);
    } catch (HException* e) {
      std::string m = e->message;
      delete e;
      return m;
    }
    return std::string("(none)");
  };
  HByteBuffer cut;
  cut.Write(saved.data, saved.position - 3);
  cut.size = cut.position;  // the block ends where the data does
  cut.position = 0;
  EXPECT_EQ(refused(cut), kMsgDataTruncated);
  HByteBuffer badVolume;
  badVolume.Write(saved.data, saved.position);
  badVolume.data[0] = 101;
  badVolume.position = 0;
  EXPECT_EQ(refused(badVolume), kMsgDataTruncated);
  EXPECT_TRUE(d.channels[3].buffer->IsPlaying());

  saved.size = saved.position;
  saved.position = 0;
  d.RestoreSound(saved);
  EXPECT_EQ(saved.position, saved.size);
  EXPECT_EQ(d.channels[3].loadState, 2);
  EXPECT_TRUE(d.channels[3].buffer->IsPlaying());
  EXPECT_EQ(d.channels[3].volume, 70);
  EXPECT_EQ(d.channels[3].pan, -30);
  EXPECT_EQ(d.channels[5].loadState, 2);
  EXPECT_FALSE(d.channels[5].buffer->IsPlaying());
  EXPECT_FALSE(Stream(1).IsFinished());
  EXPECT_EQ(Stream(1).channel.looping, 1);
  EXPECT_EQ(Stream(0).channel.loadState, 2);
  EXPECT_TRUE(Stream(0).IsFinished());
  EXPECT_EQ(d.channels[0].loadState, 0);
  Advance(7000);
  EXPECT_FALSE(Stream(1).IsFinished());  // still looping after its end
}

}  // namespace

// A streamed WAVE whose data chunk is empty yields nothing on any pass: looping or not, the
// stream is over at once instead of restarting for ever (and holding every tick for settling).
TEST_F(StreamTest, AnEmptyStreamEndsAtOnceLoopingOrNot) {
  WriteFile((dir_ / "bgm/empty.wav").string(), Wave(Format(44100, 2, 16), {}));
  for (bool loop : {true, false}) {
    HAudioStream& s = Stream(1);
    s.channel.SetClass(1);
    ASSERT_TRUE(s.LoadStream("bgm/empty.wav", true));
    ASSERT_EQ(s.channel.loadState, 2) << loop;
    s.PlayStream(loop, false);
    Advance(10);
    EXPECT_FALSE(s.NeedsSettling(device_->outputGeneration.load())) << loop;
    EXPECT_TRUE(s.IsFinished()) << loop;
    EXPECT_FALSE(device_->IsStreamPlaying(1)) << loop;
  }
}

// A whole-file decode is decoded data: past the budget it stops and is refused (its memory
// given back), and a stop request of the game ends it after the reader's current step.
TEST_F(StreamTest, AWholeFileDecodeStopsAtTheBudgetAndAtAStopRequest) {
  // 20 minutes of stereo silence in large blocks: some 20 KB of FLAC, 212 MB of PCM.
  const fs::path file = dir_ / "voice/long.flac";
  fs::create_directories(file.parent_path());
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i anullsrc=r=44100:cl=stereo:nb_samples=65535 "
                    "-t 1200 -c:a flac -frame_size 65535 '" + file.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string bytes = ReadFile(file.string());
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  HAudioDecoder d;
  d.reader = media_.CreateReader();

  const int64_t before = MemoryInUse(), limit = MemoryLimit();
  SetMemoryLimit(before + (16 << 20));
  EXPECT_FALSE(d.Decode(data, bytes.size()));
  SetMemoryLimit(limit);
  EXPECT_TRUE(d.tooLarge);
  EXPECT_LE(d.pcm.size(), size_t(16) << 20);
  d.ReleasePcm();
  EXPECT_EQ(MemoryInUse(), before) << "the PCM's memory is given back";

  RequestStop();
  EXPECT_FALSE(d.Decode(data, bytes.size()));
  gStopRequested = false;
  EXPECT_TRUE(d.stopped);
  EXPECT_FALSE(d.tooLarge);
  EXPECT_LT(d.pcm.size(), size_t(16) << 20) << "decoded on after the stop request";
  d.ReleasePcm();

  // A stop request while the reader decodes: it stops after the step it is in.
  struct StopWhileDecoding : HAudioDecoder {
    void OnSample(const uint8_t* pcmBytes, uint32_t n) override {
      HAudioDecoder::OnSample(pcmBytes, n);
      RequestStop();
    }
  } s;
  s.reader = media_.CreateReader();
  EXPECT_FALSE(s.Decode(data, bytes.size()));
  gStopRequested = false;
  EXPECT_TRUE(s.stopped);
  EXPECT_LE(s.pcm.size(), size_t(65535) * 4) << "decoded on after the step the stop came in";
  EXPECT_GT(s.pcm.size(), 0u);

  // None of them leaves the decoder unusable.
  ASSERT_TRUE(Encode(dir_ / "se/short.ogg", 1, "libvorbis"));
  const std::string shortBytes = ReadFile((dir_ / "se/short.ogg").string());
  EXPECT_TRUE(d.Decode(reinterpret_cast<const uint8_t*>(shortBytes.data()), shortBytes.size()));
  EXPECT_GE(d.pcm.size(), 176400u - 8192);
}
