// The FFmpeg movie player on its own: every fixture format plays from its start to its end on
// virtual time with its pictures on time, pictures are scaled into the area with black bars,
// late pictures are dropped, real-time playback ends by itself and stops at once on request,
// and files that are not movies, or are cut short, are refused or end without harm.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/mixer.h"
#include "movie_fixtures.h"
#include "platform/file.h"
#include "platform/movie_player.h"

namespace {

constexpr int kW = 800, kH = 600;

// Keeps the first and the last picture and counts them, as the window's view would show them.
struct CapturingSink : MovieFrameSink {
  std::mutex mutex;
  std::vector<uint32_t> first, last;
  int frames = 0;
  int width = 0, height = 0;
  int visibleChanges = 0;
  bool visible = false;
  void SetVisible(bool on) override {
    visible = on;
    ++visibleChanges;
  }
  void ShowFrame(const uint32_t* pixels, int w, int h) override {
    std::lock_guard<std::mutex> lock(mutex);
    last.assign(pixels, pixels + size_t(w) * h);
    if (frames == 0) first = last;
    width = w;
    height = h;
    ++frames;
  }
  uint32_t At(int x, int y) {
    std::lock_guard<std::mutex> lock(mutex);
    return last.at(size_t(y) * width + x);
  }
};

std::unique_ptr<FileReader> Open(const std::string& name) {
  return OpenFileForReading(MovieFixtures::Get().Path(name).c_str());
}

// Plays on virtual time in steps of `step` ms; returns the time the player reported its end
// (-1 if it never did within `limit`).
int PlayVirtual(MoviePlayer& player, int step, int limit, MoviePlayer::Event* how = nullptr) {
  // Time is counted after the step, so the result is a multiple of `step`: an end at 2000 ms is
  // seen at 2000 in steps of 16 or 400, one at 2010 at 2016 or 2400.
  for (int t = step; t <= limit; t += step) {
    player.Advance(step);
    const MoviePlayer::Event e = player.TakeEvent(nullptr);
    if (e != MoviePlayer::Event::None) {
      if (how) *how = e;
      return t;
    }
  }
  return -1;
}

struct Format {
  const char* file;
  int lengthMs;
  // The length at the fixtures' 25 pictures a second: 2000 ms give 50, 1000 ms give 25.
  int pictures;
};

class EveryFormat : public ::testing::TestWithParam<Format> {};

TEST_P(EveryFormat, PlaysFromStartToEndWithEveryPictureOnTime) {
  ASSERT_TRUE(MovieFixtures::Get().Ok()) << "ffmpeg could not make the fixtures";
  const Format f = GetParam();
  CapturingSink sink;
  auto player = CreateMoviePlayer(&sink);
  // Chosen before Start; from then on the test moves the movie's time with Advance, and no real
  // waiting is involved.
  player->SetVirtualTime(true);
  std::string reason;
  ASSERT_TRUE(player->Start(Open(f.file), kW, kH, nullptr, reason)) << reason;
  EXPECT_TRUE(sink.visible);
  MoviePlayer::Event how = MoviePlayer::Event::None;
  const int end = PlayVirtual(*player, 16, 10000, &how);
  EXPECT_EQ(how, MoviePlayer::Event::Complete);
  // For 2000 ms this allows 1940 to 2120, which in steps of 16 means an end seen from 1952 to
  // 2112.
  EXPECT_GE(end, f.lengthMs - 60);
  EXPECT_LE(end, f.lengthMs + 120);
  // A step of 16 ms is shorter than a picture's 40: none is late.
  EXPECT_EQ(player->FramesDropped(), 0);
  EXPECT_GE(player->FramesShown(), f.pictures - 1);
  EXPECT_LE(player->FramesShown(), f.pictures);
  EXPECT_EQ(sink.frames, player->FramesShown());
  EXPECT_EQ(sink.width, kW);
  EXPECT_EQ(sink.height, kH);
  player->Stop();
  EXPECT_FALSE(sink.visible);
}

INSTANTIATE_TEST_SUITE_P(Movies, EveryFormat,
                         ::testing::Values(Format{"op.wmv", 2000, 50}, Format{"op.mpg", 2000, 50},
                                           Format{"op.mp4", 2000, 50}, Format{"op.webm", 1000, 25}),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name, so "op.wmv" becomes "op_wmv".
                           std::string n = info.param.file;
                           for (char& c : n) c = c == '.' ? '_' : c;
                           return n;
                         });

// Byte i counted from the lowest: 0 is blue, 1 green, 2 red. For 0x00FF2010, channel 2 shifts by
// 16 and the cast keeps 0xFF.
uint8_t Channel(uint32_t px, int i) { return uint8_t(px >> (8 * i)); }

TEST(MoviePlayer, AWidePictureIsScaledToTheAreaWidthWithBlackBarsAboveAndBelow) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  CapturingSink sink;
  auto player = CreateMoviePlayer(&sink);
  player->SetVirtualTime(true);
  std::string reason;
  ASSERT_TRUE(player->Start(Open("red-wide.wmv"), kW, kH, nullptr, reason)) << reason;
  // One step is enough, because the first picture is due at the very start.
  player->Advance(16);
  ASSERT_GT(sink.frames, 0);
  // 320 × 160 into 800 × 600: 800 × 400, from row 100 to row 499.
  for (int y : {0, 50, 98, 501, 599}) EXPECT_EQ(sink.At(400, y) & 0xFFFFFF, 0u) << "bar row " << y;
  for (int y : {102, 300, 497}) {
    const uint32_t px = sink.At(400, y);
    // The colour has been through a lossy codec, so it is held to limits and not to exact values.
    EXPECT_GT(Channel(px, 2), 200) << y;  // red
    EXPECT_LT(Channel(px, 1), 60) << y;
    EXPECT_LT(Channel(px, 0), 60) << y;
  }
  for (int x : {0, 799}) EXPECT_GT(Channel(sink.At(x, 300), 2), 200) << "no bars at the sides";
}

TEST(MoviePlayer, PicturesThatAreLateAreDroppedRatherThanShownLate) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  CapturingSink sink;
  auto player = CreateMoviePlayer(&sink);
  player->SetVirtualTime(true);
  std::string reason;
  ASSERT_TRUE(player->Start(Open("op.wmv"), kW, kH, nullptr, reason)) << reason;
  // Steps of 400 ms: ten pictures fall due in each; only the last of them is shown.
  const int end = PlayVirtual(*player, 400, 10000);
  // With steps of 400 the end can be seen only at 2000 or 2400, after five or six steps. With at
  // most one picture shown in each, six is the upper limit below.
  EXPECT_GE(end, 2000);
  EXPECT_LE(end, 2400);
  EXPECT_LE(player->FramesShown(), 6);
  // A picture that is due must be counted either as shown or as dropped; of the 50, one may be
  // missing.
  EXPECT_GE(player->FramesShown() + player->FramesDropped(), 49);
}

TEST(MoviePlayer, FilesThatAreNotMoviesAreRefusedWithAReason) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  CapturingSink sink;
  auto player = CreateMoviePlayer(&sink);
  player->SetVirtualTime(true);
  std::string reason;
  EXPECT_FALSE(player->Start(Open("notes.wmv"), kW, kH, nullptr, reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(player->Start(nullptr, kW, kH, nullptr, reason));
  EXPECT_EQ(sink.visibleChanges, 0) << "nothing was shown";
  // A refused Start reports through its result and `reason`, and leaves no end event behind for a
  // later poll.
  EXPECT_EQ(player->TakeEvent(nullptr), MoviePlayer::Event::None);
}

TEST(MoviePlayer, AMovieCutShortPlaysWhatThereIsAndEnds) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  // The player also runs without a sink; FramesShown still counts the pictures.
  auto player = CreateMoviePlayer(nullptr);
  player->SetVirtualTime(true);
  std::string reason;
  // Both outcomes are accepted: refusing the damaged file with a reason, or playing it until its
  // data runs out.
  if (!player->Start(Open("cut.wmv"), kW, kH, nullptr, reason)) {
    EXPECT_FALSE(reason.empty());
    return;
  }
  MoviePlayer::Event how = MoviePlayer::Event::None;
  int end = -1;
  // PlayVirtual discards the event's reason, which is checked below, so the steps are made here.
  for (int t = 16; t <= 5000 && end < 0; t += 16) {
    player->Advance(16);
    how = player->TakeEvent(&reason);
    if (how != MoviePlayer::Event::None) end = t;
  }
  EXPECT_GT(end, 0) << "the player must notice the end of the data";
  // The whole movie lasts 2000 ms, so a third of its data must end sooner.
  EXPECT_LT(end, 2000);
  EXPECT_EQ(how, MoviePlayer::Event::ErrorAbort);
  EXPECT_NE(reason.find("cut short"), std::string::npos) << reason;
  EXPECT_GT(player->FramesShown(), 5) << "what there is plays";
}

// A complete movie of 3 s at one picture a second: its last picture (at 2 s) is shown for its
// whole second, and the movie ends as completed at 3 s, not as cut short when it appears.
TEST(MoviePlayer, TheLastPictureIsShownForItsWholeDuration) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  for (const char* name : {"slow.mp4", "slow.wmv"}) {
    const std::string codecs = std::string(name).ends_with(".mp4") ? "-c:v libx264 -pix_fmt yuv420p -f mp4" : "-c:v wmv2 -f asf";
    ASSERT_TRUE(MovieFixtures::Get().Make(name, codecs, 3.0, "testsrc", "320x240", 1, false)) << name;
    CapturingSink sink;
    auto player = CreateMoviePlayer(&sink);
    player->SetVirtualTime(true);
    std::string reason;
    ASSERT_TRUE(player->Start(Open(name), kW, kH, nullptr, reason)) << reason;
    MoviePlayer::Event how = MoviePlayer::Event::None;
    int end = -1;
    for (int t = 16; t <= 6000 && end < 0; t += 16) {
      player->Advance(16);
      how = player->TakeEvent(&reason);
      if (how != MoviePlayer::Event::None) end = t;
    }
    EXPECT_EQ(how, MoviePlayer::Event::Complete) << name << ": " << reason;
    EXPECT_GE(end, 3000) << name;
    EXPECT_LE(end, 3050) << name;
    EXPECT_EQ(player->FramesShown(), 3) << name;
  }
}

TEST(MoviePlayer, OnRealTimeAMovieEndsByItselfAndStopEndsItAtOnce) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  CapturingSink sink;
  auto player = CreateMoviePlayer(&sink);
  std::string reason;
  ASSERT_TRUE(player->Start(Open("short.wmv"), kW, kH, nullptr, reason)) << reason;
  MoviePlayer::Event e = MoviePlayer::Event::None;
  const auto start = std::chrono::steady_clock::now();
  // The limit of 20 seconds turns a movie that never ends into a failed check instead of a hanging
  // test.
  while (e == MoviePlayer::Event::None && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    e = player->TakeEvent(nullptr);
  }
  EXPECT_EQ(e, MoviePlayer::Event::Complete);
  EXPECT_GT(sink.frames, 0);
  player->Stop();

  // The same player is started again after Stop, and 300 ms into a movie of two seconds Stop falls
  // in the middle of playback.
  ASSERT_TRUE(player->Start(Open("op.wmv"), kW, kH, nullptr, reason)) << reason;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  player->Stop();
  EXPECT_FALSE(sink.visible);
  const int shown = sink.frames;
  // Longer than two pictures of 40 ms, so a player still running would raise the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sink.frames, shown) << "no picture after Stop";
  // A stop on request is not reported as an end: Complete is kept for a movie that ran out by
  // itself.
  EXPECT_EQ(player->TakeEvent(nullptr), MoviePlayer::Event::None);
}

// A sound device pulling the mixer in real time, 10 ms at a time; keeps the loudest sample.
struct PullingDevice {
  HMixer& mixer;
  std::atomic<bool> stop{false};
  std::atomic<int> peak{0};
  // Must stay the last member: members are initialised in the order of their declaration, and Pull
  // reads `stop` and `peak` as soon as the thread starts.
  std::thread thread;
  explicit PullingDevice(HMixer& m) : mixer(m), thread([this] { Pull(); }) {}
  ~PullingDevice() {
    // The flag must be set before the join, or Pull would loop for ever. Joining here also ends
    // the use of the mixer, which has to outlive this object.
    stop = true;
    thread.join();
  }
  void Pull() {
    // 441 frames of two channels are 10 ms at 44100 Hz.
    int16_t out[441 * 2];
    while (!stop) {
      mixer.Mix(out, 441);
      for (int16_t s : out) peak = std::max<int>(peak, std::abs(int(s)));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

TEST(MoviePlayer, OnRealTimeTheSoundIsHeardAndItsPlayCursorIsTheClock) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  HMixer mixer;
  // Declared after the mixer and before the player, so on leaving the test the player goes first,
  // then the pulling thread, and the mixer last.
  PullingDevice device(mixer);
  CapturingSink sink;
  auto player = CreateMoviePlayer(&sink);
  std::string reason;
  ASSERT_TRUE(player->Start(Open("short.wmv"), kW, kH, &mixer, reason)) << reason;
  EXPECT_EQ(mixer.BufferCount(), 1);
  MoviePlayer::Event e = MoviePlayer::Event::None;
  const auto start = std::chrono::steady_clock::now();
  while (e == MoviePlayer::Event::None && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    e = player->TakeEvent(nullptr);
  }
  EXPECT_EQ(e, MoviePlayer::Event::Complete);
  // The tone peaks at about an eighth of full scale, near 4096, so 2000 tells it clearly from
  // silence.
  EXPECT_GT(device.peak.load(), 2000) << "the movie's tone reached the output";
  // Half a second holds about 12 pictures; a few may be dropped on a busy machine.
  EXPECT_GE(sink.frames, 10);
  player->Stop();
  EXPECT_EQ(mixer.BufferCount(), 0) << "the ring is released with the movie";
}

// The decoder fills its queue of pictures ahead in one burst while the sound already plays: the
// first picture, due at once, is shown then, not dropped as late once the burst is over. It is
// the picture a run on virtual time shows first.
TEST(MoviePlayer, OnRealTimeTheFirstPictureIsShownWhileTheDecoderFillsItsQueue) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  CapturingSink exact;
  {
    auto player = CreateMoviePlayer(&exact);
    player->SetVirtualTime(true);
    std::string reason;
    ASSERT_TRUE(player->Start(Open("op.wmv"), kW, kH, nullptr, reason)) << reason;
    player->Advance(16);
    ASSERT_EQ(exact.frames, 1);
  }
  HMixer mixer;
  PullingDevice device(mixer);
  CapturingSink sink;
  auto player = CreateMoviePlayer(&sink);
  std::string reason;
  ASSERT_TRUE(player->Start(Open("op.wmv"), kW, kH, &mixer, reason)) << reason;
  const auto start = std::chrono::steady_clock::now();
  while (player->FramesShown() + player->FramesDropped() < 13 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  player->Stop();
  ASSERT_GT(sink.frames, 0);
  EXPECT_TRUE(sink.first == exact.first) << "the first picture shown is not the movie's first";
}

TEST(MoviePlayer, ASoundDeviceThatTakesNothingDoesNotHoldTheMovieForEver) {
  ASSERT_TRUE(MovieFixtures::Get().Ok());
  HMixer mixer;  // nothing pulls it: its play cursors never move
  auto player = CreateMoviePlayer(nullptr);
  std::string reason;
  ASSERT_TRUE(player->Start(Open("short.wmv"), kW, kH, &mixer, reason)) << reason;
  MoviePlayer::Event e = MoviePlayer::Event::None;
  const auto start = std::chrono::steady_clock::now();
  while (e == MoviePlayer::Event::None && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    e = player->TakeEvent(nullptr);
  }
  // A clock taken from the play cursor alone would stand still here, so completing shows that the
  // movie gets on without it.
  EXPECT_EQ(e, MoviePlayer::Event::Complete);
  EXPECT_GT(player->FramesShown(), 0);
}

}  // namespace
