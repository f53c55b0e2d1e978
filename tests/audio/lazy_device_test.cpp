// The sound device opened ahead of the engine (HLazyAudioDevice::Prepare): silence until the
// engine's Open hands over its source, the source from then on, nothing after Close; a device
// that could not be had is told by Open without asking the system again. The device under the
// wrapper records what it was opened on and is pulled by the test, as a device thread would.
#include <gtest/gtest.h>

#include <vector>

#include "platform/modules.h"

namespace {

struct RecordingDevice : AudioDevice {
  MixSource* source = nullptr;
  int opens = 0, closes = 0;
  bool refuse = false;
  bool Open(MixSource& s, std::string& error) override {
    ++opens;
    if (refuse) {
      error = "no device here";
      return false;
    }
    source = &s;
    return true;
  }
  void Close() override {
    ++closes;
    source = nullptr;
  }
  // One period as the device's thread asks for it; empty when the device is not open.
  std::vector<int16_t> Pull(uint32_t frames) {
    std::vector<int16_t> out(frames * kMixChannels, 77);
    if (!source) return {};
    source->Mix(out.data(), frames);
    return out;
  }
};

struct CountingSource : MixSource {
  int calls = 0;
  void Mix(int16_t* out, uint32_t frames) override {
    ++calls;
    for (uint32_t i = 0; i < frames * kMixChannels; ++i) out[i] = 1000;
  }
};

struct Lazy {
  RecordingDevice* device;
  HLazyAudioDevice lazy;
  explicit Lazy(bool refuse = false) : device(new RecordingDevice), lazy(std::unique_ptr<AudioDevice>(device)) {
    device->refuse = refuse;
  }
};

TEST(LazyAudioDevice, APreparedDevicePullsSilenceUntilTheEnginesOpenThenTheSourceUntilClose) {
  Lazy l;
  CountingSource engine;
  l.lazy.Prepare();
  ASSERT_EQ(l.device->opens, 1);
  EXPECT_EQ(l.device->Pull(64), std::vector<int16_t>(128, 0));  // silence, the engine untouched
  EXPECT_EQ(engine.calls, 0);

  std::string error;
  ASSERT_TRUE(l.lazy.Open(engine, error));
  EXPECT_EQ(l.device->opens, 1);  // the open device is kept, not opened again
  EXPECT_EQ(l.device->Pull(64), std::vector<int16_t>(128, 1000));
  EXPECT_EQ(engine.calls, 1);

  l.lazy.Close();
  EXPECT_EQ(l.device->closes, 1);
  EXPECT_TRUE(l.device->Pull(64).empty());
  // Opened again after a close: straight on the engine's source, as without Prepare.
  ASSERT_TRUE(l.lazy.Open(engine, error));
  EXPECT_EQ(l.device->opens, 2);
  EXPECT_EQ(l.device->source, &engine);
}

TEST(LazyAudioDevice, WithoutPrepareTheDeviceOpensOnTheEnginesSourceItself) {
  Lazy l;
  CountingSource engine;
  std::string error;
  ASSERT_TRUE(l.lazy.Open(engine, error));
  EXPECT_EQ(l.device->source, &engine);
  l.lazy.Prepare();  // an open device is not prepared again
  EXPECT_EQ(l.device->opens, 1);
}

TEST(LazyAudioDevice, ADeviceRefusedAtPrepareIsToldByOpenOnceThenAskedForAgain) {
  Lazy l(/*refuse=*/true);
  CountingSource engine;
  l.lazy.Prepare();
  std::string error;
  EXPECT_FALSE(l.lazy.Open(engine, error));
  EXPECT_EQ(error, "no device here");
  EXPECT_EQ(l.device->opens, 1);  // the refusal kept from Prepare, the system not asked again
  l.device->refuse = false;
  EXPECT_TRUE(l.lazy.Open(engine, error));
  EXPECT_EQ(l.device->opens, 2);
  EXPECT_EQ(l.device->source, &engine);
}

}  // namespace
