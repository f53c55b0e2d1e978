// The RIFF/WAVE chunk walk: what loads, what is refused and with which answer.
#include <gtest/gtest.h>

#include "audio/riff.h"
#include "audio_test_util.h"

using namespace audiotest;

namespace {

// Hands back the parsed fields whatever the result, so callers check for Ok before they read them.
RiffResult Parse(const std::vector<uint8_t>& v, RiffWave* out = nullptr) {
  RiffWave w;
  RiffResult r = ParseRiffWave(v.data(), v.size(), w);
  if (out) *out = w;
  return r;
}

// Wraps chunks that are already encoded, so a test can reorder them or leave one out, which Wave()
// does not allow. The size field counts the 4 bytes of "WAVE" as well.
std::vector<uint8_t> Riff(const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> v{'R', 'I', 'F', 'F'};
  Put32(v, static_cast<uint32_t>(chunks.size() + 4));
  v.insert(v.end(), {'W', 'A', 'V', 'E'});
  v.insert(v.end(), chunks.begin(), chunks.end());
  return v;
}

const WaveFormat kStereo = Format(44100, 2, 16);

TEST(RiffWalk, OneSecondOfCdAudioIsOneSecondBuffer) {
  // 44100 frames of 4 bytes each.
  std::vector<uint8_t> samples(176400, 7);
  RiffWave w;
  // Kept in a named vector because w.samples is a plain pointer that is read after Parse()
  // returns.
  std::vector<uint8_t> file = Wave(kStereo, samples);
  ASSERT_EQ(Parse(file, &w), RiffResult::Ok);
  EXPECT_EQ(w.sampleBytes, 176400u);
  EXPECT_EQ(w.format.samplesPerSec, 44100u);
  EXPECT_EQ(w.format.channels, 2);
  EXPECT_EQ(w.format.blockAlign, 4);
  EXPECT_EQ(w.samples[0], 7);
}

TEST(RiffWalk, SkipsListAndOddChunksWithTheirPadByte) {
  std::vector<uint8_t> between;
  // Were the pad byte not skipped, the next chunk id would be read one byte early and the data
  // chunk would not be found.
  Chunk(between, "LIST", {'I', 'N', 'F', 'O', 'a', 'b', 'c'});  // 7 bytes + pad
  Chunk(between, "junk", {1});                                  // 1 byte + pad
  std::vector<uint8_t> samples{1, 2, 3, 4, 5, 6, 7, 8};
  RiffWave w;
  std::vector<uint8_t> file = Wave(kStereo, samples, between);
  ASSERT_EQ(Parse(file, &w), RiffResult::Ok);
  ASSERT_EQ(w.sampleBytes, 8u);
  EXPECT_EQ(std::vector<uint8_t>(w.samples, w.samples + 8), samples);
  // An 18-byte format (with its extra-size field) and an odd format chunk read the same.
  std::vector<uint8_t> chunks;
  std::vector<uint8_t> fmt = FmtBody(kStereo);
  // 16 + 3 is 19 bytes, so Chunk() adds a pad byte here too.
  fmt.insert(fmt.end(), {0, 0, 9});
  Chunk(chunks, "fmt ", fmt);
  Chunk(chunks, "data", samples);
  std::vector<uint8_t> file2 = Riff(chunks);
  ASSERT_EQ(Parse(file2, &w), RiffResult::Ok);
  EXPECT_EQ(w.format.bitsPerSample, 16);
  EXPECT_EQ(w.sampleBytes, 8u);
}

TEST(RiffWalk, RefusesWhatItCannotUse) {
  std::vector<uint8_t> samples(16, 0);
  std::vector<uint8_t> good = Wave(kStereo, samples);
  struct Case { const char* what; std::vector<uint8_t> bytes; RiffResult want; };
  std::vector<uint8_t> dataFirst, noData, shortFmt, cutData, cutHeader, notWave = good;
  Chunk(dataFirst, "data", samples);
  Chunk(dataFirst, "fmt ", FmtBody(kStereo));
  Chunk(noData, "fmt ", FmtBody(kStereo));
  Chunk(shortFmt, "fmt ", {1, 0, 2, 0});
  Chunk(shortFmt, "data", samples);
  cutData = good;
  // The RIFF size now also exceeds the file, but riffTooLong shows that this alone is accepted;
  // the refusal comes from the data chunk.
  cutData.resize(cutData.size() - 4);  // the data chunk says 16 bytes, 12 are there
  // One byte short of the 12 that "RIFF", the size and "WAVE" take.
  cutHeader = std::vector<uint8_t>(good.begin(), good.begin() + 11);
  notWave[8] = 'X';
  std::vector<uint8_t> riffTooLong = good;
  riffTooLong[4] = 0xFF;  // a RIFF size beyond the file is cut to the file: still loads
  riffTooLong[5] = 0xFF;
  std::vector<uint8_t> riffTooShort = good;
  // Counted from byte 8, a size of 20 ends at byte 28, while the data chunk starts at byte 36.
  riffTooShort[4] = 20;   // the walk ends before the data chunk
  riffTooShort[5] = 0;
  // NotSound is the answer when the RIFF/WAVE header itself is missing or wrong, Unusable when the
  // header is right but the chunks do not give a complete format followed by complete data.
  std::vector<Case> cases = {
      {"data before fmt", Riff(dataFirst), RiffResult::Unusable},
      {"no data", Riff(noData), RiffResult::Unusable},
      {"short fmt", Riff(shortFmt), RiffResult::Unusable},
      {"data cut short", cutData, RiffResult::Unusable},
      {"header cut short", cutHeader, RiffResult::NotSound},
      {"not WAVE", notWave, RiffResult::NotSound},
      {"empty", {}, RiffResult::NotSound},
      {"RIFF size beyond the file", riffTooLong, RiffResult::Ok},
      {"RIFF size before data", riffTooShort, RiffResult::Unusable},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes), c.want) << c.what;
}

}  // namespace
