// Decoded media inside the memory budget, run as players run the engine: a small FLAC of
// silence that decodes to hundreds of megabytes as a voice, and a movie whose pictures alone
// pass the budget. Each is refused with its message and the game goes on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "run_util.h"

using namespace hardening;

namespace {

class Media : public GameInScratch {
 protected:
  Outcome Play(std::vector<std::string> options, int ticks) { return RunAtMost(HeadlessRun(options, ticks), scratch_.path, 120); }
  static bool Ffmpeg(const std::string& arguments) {
    return std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments).c_str()) == 0;
  }
};

}  // namespace

// 30 minutes of stereo silence in blocks of 65535 frames: some 30 KB of FLAC, 318 MB of PCM.
// Decoded whole as a voice under a budget of 64 MiB, it is stopped at the budget and not
// played; the game goes on.
TEST_F(Media, AVoiceThatDecodesPastTheBudgetIsNotPlayed) {
  fs::create_directories(game_ / "voice");
  ASSERT_TRUE(Ffmpeg("-f lavfi -i anullsrc=r=44100:cl=stereo:nb_samples=65535 -t 1800 -c:a flac -frame_size 65535 '" +
                     (game_ / "voice" / "silence.flac").string() + "'"));
  ASSERT_LT(fs::file_size(game_ / "voice" / "silence.flac"), 200u << 10);
  Compile(R"(
function main() {
  AudioType(0, 0);
  Debmess("load", AudioLoad(0, "voice/silence.flac"));
  AudioPlay(0, false);
  Debmess("playing", AudioState(0));
  Debmess("goes on", 1);
  while (true) ThreadNext();
}
)");
  Outcome o = Play({"--memory-limit", "64M"}, 5);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("[info] load\\ntrue\n[info] playing\\nfalse\n[info] goes on\\n1\n"), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("voice/silence.flac"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("memory budget"), std::string::npos) << o.err;
  EXPECT_LT(o.peakKiB, 400 << 10);
  RecordProperty("peak_kib_flac_voice_64m", std::to_string(o.peakKiB));
}

// A movie of 4000 x 4000 pictures (48 KB of H.264): the decoder's pictures alone would pass a
// budget of 64 MiB, which the stream's header tells before a packet is decoded. The movie is
// refused with its reason and the script goes on at the next tick.
TEST_F(Media, AMovieWhosePicturesPassTheBudgetIsRefused) {
  ASSERT_TRUE(Ffmpeg("-f lavfi -i color=c=black:size=4000x4000:rate=1:duration=2 -c:v libx264 -preset ultrafast "
                     "-pix_fmt yuv420p -f mp4 '" + (game_ / "huge.mp4").string() + "'"));
  Compile(R"(
function main() {
  MoviePlay("huge.mp4", 0, 0);
  Debmess("after", 1);
  while (true) ThreadNext();
}
)");
  Outcome o = Play({"--memory-limit", "64M"}, 10);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("[info] after\\n1"), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("memory budget"), std::string::npos) << o.err;
  EXPECT_LT(o.peakKiB, 400 << 10);
  RecordProperty("peak_kib_movie_4000_64m", std::to_string(o.peakKiB));
  // With a budget that holds them, the same movie plays.
  o = Play({"--memory-limit", "1G"}, 10);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_EQ(o.err.find("memory budget"), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("[info] after\\n1"), std::string::npos) << o.out;
}
