// The mixer behind SoundOutput: levels, pan, lengths and pitch of every accepted format,
// looping, stop-at-end, the play cursor and the two regions of a wrapping lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/mixer.h"
#include "audio/sound_device.h"
#include "audio_test_util.h"

using namespace audiotest;

namespace {

// Copies only the first region: a lock from offset 0 over the buffer's whole size cannot wrap, so
// it comes back as one piece. The tests declare the mixer before its buffers, so the buffers are
// destroyed first.
std::unique_ptr<SoundBuffer> Make(HMixer& m, const WaveFormat& f, const std::vector<uint8_t>& data) {
  auto b = m.CreateBuffer(f, static_cast<uint32_t>(data.size()));
  void *r1, *r2;
  uint32_t n1, n2;
  EXPECT_TRUE(b->Lock(0, static_cast<uint32_t>(data.size()), &r1, &n1, &r2, &n2));
  std::memcpy(r1, data.data(), n1);
  b->Unlock(r1, n1, r2, n2);
  return b;
}

// Carries on from wherever the mixer stands, so calls in a row hear one continuous output. 1500
// frames are pulled as 1000 and then 500.
Output MixFor(HMixer& m, size_t frames) {
  Output o;
  o.s.resize(frames * 2);
  // Mixed in device-sized pieces, as a device pulls it.
  for (size_t at = 0; at < frames; at += 1000) {
    size_t n = std::min<size_t>(1000, frames - at);
    m.Mix(o.s.data() + at * 2, static_cast<uint32_t>(n));
  }
  return o;
}

TEST(Mixer, FullScaleToneAtFullVolumeComesOutAtFullScale) {
  HMixer m;
  WaveFormat f = Format(44100, 2, 16);
  auto b = Make(m, f, Tone(f, 1000, 44100));
  b->Play(false);
  Output o = MixFor(m, 44100);
  // The sampled tone misses its crest by at most a quarter of 1/441 of a cycle, which gives about
  // 32766.8 and rounds to 32767.
  EXPECT_EQ(o.Peak(0, 44100, 0), 32767);
  EXPECT_EQ(o.Peak(0, 44100, 1), 32767);
  EXPECT_NEAR(o.Db(0, 44100, 0), -3.01, 0.02);  // a sine's RMS
}

TEST(Mixer, VolumeInHundredthsOfADecibel) {
  for (int32_t v : {0, -50, -600, -2500, -4950, -6000}) {
    HMixer m;
    WaveFormat f = Format(44100, 1, 16);
    auto b = Make(m, f, Tone(f, 440, 44100));
    b->SetVolume(v);
    b->Play(true);
    // Half a second holds 220 whole cycles of 440 Hz, so the RMS is that of a full sine. Adding
    // 3.01 below cancels the sine's own level and leaves the volume: -600 must read as -6 dB.
    Output o = MixFor(m, 22050);
    EXPECT_NEAR(o.Db(0, 22050, 0) + 3.01, v / 100.0, 0.1) << v;
    EXPECT_NEAR(o.Db(0, 22050, 1) + 3.01, v / 100.0, 0.1) << v;
  }
  HMixer m;
  WaveFormat f = Format(44100, 1, 16);
  auto b = Make(m, f, Tone(f, 440, 4410));
  b->SetVolume(kSoundVolumeSilent);
  b->Play(false);
  Output o = MixFor(m, 4410);
  // The silent volume must give exact zeros, not just a very low level.
  EXPECT_EQ(o.Peak(0, 4410, 0), 0);
}

TEST(Mixer, NegativePanAttenuatesTheRightPositiveTheLeft) {
  struct Case { int32_t pan; double left, right; };
  // Pan lowers one side and leaves the other at full level: -1000 takes 10 dB off the right.
  for (Case c : {Case{-1000, 0, -10}, Case{2500, -25, 0}, Case{-10000, 0, -200}, Case{10000, -200, 0}}) {
    HMixer m;
    WaveFormat f = Format(44100, 1, 16);
    auto b = Make(m, f, Tone(f, 440, 44100));
    b->SetPan(c.pan);
    b->Play(false);
    Output o = MixFor(m, 22050);
    double l = o.Db(0, 22050, 0) + 3.01, r = o.Db(0, 22050, 1) + 3.01;
    // Db() gives -200 for samples that are all zero, which the added 3.01 turns into about -197,
    // so a silenced side is tested against a bound instead of a figure.
    if (c.left < -100) EXPECT_LT(l, -150);
    else EXPECT_NEAR(l, c.left, 0.1) << c.pan;
    if (c.right < -100) EXPECT_LT(r, -150);
    else EXPECT_NEAR(r, c.right, 0.1) << c.pan;
  }
}

// Every format plays at its pitch and for its length: a 1-second 441 Hz tone in any rate,
// width and channel count lasts 44 100 output frames and crosses zero 441 times a second.
TEST(Mixer, EveryFormatAtTheRightPitchAndLength) {
  for (uint32_t rate : {11025u, 22050u, 44100u, 48000u}) {
    for (uint16_t bits : {8, 16}) {
      for (uint16_t ch : {1, 2}) {
        HMixer m;
        WaveFormat f = Format(rate, ch, bits);
        // rate / 2 frames is half a second at each rate, so about 22050 output frames are
        // expected. At 11025 Hz the division drops half a frame: 5512 frames become 22048, within
        // the tolerance of 4.
        auto b = Make(m, f, Tone(f, 441, rate / 2, 0.9));
        b->Play(false);
        Output o = MixFor(m, 44100);
        SCOPED_TRACE(testing::Message() << rate << " Hz " << bits << " bits " << ch << " ch");
        EXPECT_NEAR(static_cast<double>(o.EndOfSound()), 22050, 4);
        EXPECT_NEAR(o.Hz(0, 22000), 441, 1.0);
        EXPECT_FALSE(b->IsPlaying());
        // The amplitude of 0.9 accounts for the -0.92 dB. 8-bit samples have coarser steps and get
        // a wider tolerance.
        EXPECT_NEAR(o.Db(100, 22000, 0), -3.01 - 0.92, bits == 8 ? 0.2 : 0.05);
      }
    }
  }
}

TEST(Mixer, OneShotEndsAtItsLengthLoopingContinuesSampleExact) {
  HMixer m;
  WaveFormat f = Format(44100, 2, 16);
  std::vector<uint8_t> ramp;
  // Each frame has its own nonzero value, 1 to 9991 on the left and the negative on the right, so
  // a skipped, repeated or missing frame shows. At the output's own rate the values must come
  // through unchanged.
  for (int i = 0; i < 1000; ++i) {
    Put16(ramp, static_cast<uint16_t>(i * 10 + 1));
    Put16(ramp, static_cast<uint16_t>(-(i * 10 + 1)));
  }
  auto once = Make(m, f, ramp);
  once->Play(false);
  Output o = MixFor(m, 1500);
  EXPECT_EQ(o.L(999), 9991);
  EXPECT_EQ(o.L(1000), 0);
  EXPECT_FALSE(once->IsPlaying());
  EXPECT_EQ(once->GetCurrentPosition(), 0u);

  HMixer m2;
  auto loop = Make(m2, f, ramp);
  loop->Play(true);
  Output l = MixFor(m2, 3500);
  for (size_t i = 0; i < 3500; ++i) ASSERT_EQ(l.L(i), static_cast<int16_t>((i % 1000) * 10 + 1)) << i;
  EXPECT_TRUE(loop->IsPlaying());
  // Positions are in bytes: 3500 frames are three passes and 500 frames, at 4 bytes a frame.
  EXPECT_EQ(loop->GetCurrentPosition(), 500u * 4);
}

TEST(Mixer, PlayOnceOnAPlayingLoopStopsAtTheEndWithoutACut) {
  HMixer m;
  WaveFormat f = Format(44100, 1, 16);
  auto b = Make(m, f, Tone(f, 441, 1000));
  b->Play(true);
  MixFor(m, 1500);
  EXPECT_EQ(b->GetCurrentPosition(), 500u * 2);
  // Play does not rewind a playing buffer; here it only takes the looping away.
  b->Play(false);  // from frame 500: 500 more frames, then silence
  Output o = MixFor(m, 1000);
  EXPECT_NEAR(static_cast<double>(o.EndOfSound()), 500, 3);
  EXPECT_FALSE(b->IsPlaying());
}

TEST(Mixer, StopIsSilenceAtOnceAndKeepsThePosition) {
  HMixer m;
  WaveFormat f = Format(44100, 1, 16);
  auto b = Make(m, f, Tone(f, 441, 4000));
  b->Play(false);
  MixFor(m, 1234);
  b->Stop();
  // Stop does not rewind, unlike running out, which leaves a one-shot at position 0.
  EXPECT_EQ(b->GetCurrentPosition(), 1234u * 2);
  Output o = MixFor(m, 100);
  EXPECT_EQ(o.Peak(0, 100, 0), 0);
  b->SetCurrentPosition(0);
  EXPECT_EQ(b->GetCurrentPosition(), 0u);
}

TEST(Mixer, LockGivesTwoRegionsWhenTheRangeWraps) {
  HMixer m;
  WaveFormat f = Format(44100, 2, 16);
  auto b = m.CreateBuffer(f, 4000);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Size(), 4000u);
  void *r1, *r2;
  uint32_t n1, n2;
  // 3000 + 2000 passes the end at 4000: the first region is the last 1000 bytes, the second the
  // first 1000.
  ASSERT_TRUE(b->Lock(3000, 2000, &r1, &n1, &r2, &n2));
  EXPECT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 1000u);
  b->Unlock(r1, n1, r2, n2);
  ASSERT_TRUE(b->Lock(0, 4000, &r1, &n1, &r2, &n2));
  EXPECT_EQ(n1, 4000u);
  EXPECT_EQ(r2, nullptr);
  EXPECT_EQ(n2, 0u);
  b->Unlock(r1, n1, r2, n2);
  // An offset equal to the size is already outside the buffer, and a length may reach the size but
  // not exceed it.
  EXPECT_FALSE(b->Lock(4000, 4, &r1, &n1, &r2, &n2));
  EXPECT_FALSE(b->Lock(0, 4001, &r1, &n1, &r2, &n2));
}

TEST(Mixer, RefusesFormatsItCannotPlay) {
  HMixer m;
  WaveFormat adpcm = Format(44100, 2, 16);
  // The other fields stay those of a playable format, so the tag alone causes the refusal. The
  // sizes below are whole frames too (4800 is 400 frames of 12 bytes), which leaves the channel
  // count or the sample width as the reason.
  adpcm.formatTag = 2;
  EXPECT_EQ(m.CreateBuffer(adpcm, 4000), nullptr);
  EXPECT_EQ(m.CreateBuffer(Format(44100, 6, 16), 4800), nullptr);
  EXPECT_EQ(m.CreateBuffer(Format(44100, 2, 24), 6000), nullptr);
  EXPECT_EQ(m.CreateBuffer(Format(44100, 2, 16), 0), nullptr);
  auto b = m.CreateBuffer(Format(44100, 2, 16), 4);
  EXPECT_NE(b, nullptr);
  // The refused requests have left nothing in the count, and destroying the buffer takes it out
  // again.
  EXPECT_EQ(m.BufferCount(), 1);
  b.reset();
  EXPECT_EQ(m.BufferCount(), 0);
}

TEST(Mixer, SumsBuffersAndClipsAtFullScale) {
  HMixer m;
  WaveFormat f = Format(44100, 1, 16);
  std::vector<uint8_t> dc;
  for (int i = 0; i < 100; ++i) Put16(dc, 20000);
  auto a = Make(m, f, dc);
  auto b = Make(m, f, dc);
  a->Play(false);
  b->Play(false);
  Output o = MixFor(m, 100);
  // 20000 + 20000 is 40000, which must stop at 32767 and not wrap to a negative sample.
  EXPECT_EQ(o.L(50), 32767);
}

// The conversion of the sum gives, for every value, what rounding to nearest (even on a tie)
// and clamping give: ties both ways, the bounds and far beyond them, in every position of the
// vector loop and its tail.
TEST(Mixer, TheSumIsRoundedToNearestEvenAndClamped) {
  // 0.49999997f catches rounding done by adding 0.5 and truncating: the float sum is 1.0, while
  // the right result is 0. Of the ties, 1.5 and 2.5 both go to 2.
  std::vector<float> values = {0.5f, 1.5f, 2.5f, -0.5f, -1.5f, -2.5f, 0.49999997f, 123.5f, -123.5f, 32766.5f,
                               32767.4f, 32767.5f, 32768.0f, 1e9f, -1e9f, -32767.5f, -32768.5f, -32769.0f, 0.0f, -0.0f};
  // Runs from -40000 to nearly 40000 in quarter steps, so ties and values past both bounds fall at
  // many positions.
  for (int i = 0; i < 1000; ++i) values.push_back(static_cast<float>(i * 97 % 80000 - 40000) + (i % 4) * 0.25f);
  std::vector<int16_t> out(values.size());
  ConvertMixedSamples(values.data(), out.data(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    // nearbyint follows the current rounding mode, by default to nearest with ties to even.
    const float want = std::clamp(std::nearbyint(values[i]), -32768.0f, 32767.0f);
    EXPECT_EQ(out[i], static_cast<int16_t>(want)) << values[i];
  }
}

// With nothing audible the output is silence, and a silent playing buffer still moves on: it
// ends where it would have ended.
TEST(Mixer, NothingAudibleGivesSilenceAndTimeGoesOn) {
  HMixer m;
  WaveFormat f = Format(44100, 1, 16);
  std::vector<uint8_t> dc;
  // A constant level makes one sample enough to tell whether the buffer is heard at a given frame.
  for (int i = 0; i < 1500; ++i) Put16(dc, 20000);
  auto a = Make(m, f, dc);
  a->SetVolume(kSoundVolumeSilent);
  a->Play(false);
  Output o = MixFor(m, 1000);
  for (size_t i = 0; i < o.s.size(); ++i) ASSERT_EQ(o.s[i], 0) << i;
  EXPECT_EQ(m.PlayingCount(), 1);
  a->SetVolume(0);
  o = MixFor(m, 1000);
  EXPECT_EQ(o.L(100), 20000);  // heard from frame 1000 of its data on
  // Output frame 600 would be frame 1600 of the data, past its 1500.
  EXPECT_EQ(o.L(600), 0);      // and ended at its length, 1500 frames
  EXPECT_EQ(m.PlayingCount(), 0);
}

// The volume figures fit the product of the three percentages, divided by 10000 with the fraction
// dropped, at 50 hundredths of a decibel per point below 100: 50, 50, 100 gives 25, so -3750. A
// product of zero is a case of its own, -10000 and not -5000. The pan figures have the opposite
// sign to the argument and shrink as it nears 100 either way: -60 gives 40 * 50 = 2000. Zero is
// again its own case.
TEST(SoundLaws, VolumeAndPanFigures) {
  EXPECT_EQ(VolumeLaw(100, 100, 100), 0);
  EXPECT_EQ(VolumeLaw(100, 50, 100), -2500);
  EXPECT_EQ(VolumeLaw(100, 0, 100), -10000);
  EXPECT_EQ(VolumeLaw(1, 100, 100), -4950);
  EXPECT_EQ(VolumeLaw(50, 50, 100), -3750);
  EXPECT_EQ(VolumeLaw(99, 99, 99), -150);  // 970299 / 10000 = 97
  EXPECT_EQ(PanLaw(0), 0);
  EXPECT_EQ(PanLaw(100), 0);
  EXPECT_EQ(PanLaw(-100), 0);
  EXPECT_EQ(PanLaw(1), -4950);
  EXPECT_EQ(PanLaw(99), -50);
  EXPECT_EQ(PanLaw(-1), 4950);
  EXPECT_EQ(PanLaw(-60), 2000);
}

}  // namespace
