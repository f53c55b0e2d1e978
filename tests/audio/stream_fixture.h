// A sound device on the headless game clock with the FFmpeg reader, over a temporary game
// folder whose compressed fixtures are encoded by the ffmpeg command from its test sources.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "audio/sound_device.h"
#include "audio_test_util.h"
#include "platform/ffmpeg/media_reader_ffmpeg.h"
#include "platform/headless/headless_audio.h"
#include "res/pack.h"
#include "script/system.h"

namespace audiotest {

namespace fs = std::filesystem;

// Encodes `seconds` of a 441 Hz sine (stereo, 44 100 Hz) into dir/name with the codec the
// extension asks for (.wma: WMA v2 in ASF; .ogg: Vorbis; .mp3: MP3).
inline bool Encode(const fs::path& file, double seconds, const std::string& codec) {
  fs::create_directories(file.parent_path());
  std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i 'sine=frequency=441:sample_rate=44100:duration=" +
                    std::to_string(seconds) + "' -ac 2 -c:a " + codec + " '" + file.string() + "'";
  return std::system(cmd.c_str()) == 0;
}

class StreamFixture : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tpx_stream_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bgm");
    system_ = std::make_unique<HSystem>();
    system_->variables = new HValue[17];
    system_->systemVariableCount = 17;
    for (int k = 0; k < 17; ++k) system_->variables[k] = HValue::Int(100);
    packs_ = std::make_unique<HPackManager>();
    packs_->SetFolder(dir_.string().c_str());
    audio_ = std::make_unique<HeadlessAudio>((dir_ / "out.wav").string());
    device_ = std::make_unique<HSoundDevice>(*packs_, *system_);
    device_->audioDevice = audio_.get();
    device_->media = &media_;
    device_->StartDevice();
  }
  void TearDown() override {
    device_.reset();
    audio_.reset();
    fs::remove_all(dir_);
  }
  // `ms` of game time in ticks of 10 ms: fades, then the output.
  void Advance(int ms) {
    for (int t = 0; t < ms; t += 10) {
      device_->TickSound(10);
      device_->AdvanceOutput(10);
    }
  }
  // Ends the device and reads what it mixed.
  Output Finish() {
    device_->ReleaseDevice();
    return ReadWave((dir_ / "out.wav").string());
  }
  HAudioStream& Stream(int n) { return device_->streams[n]; }

  fs::path dir_;
  std::unique_ptr<HSystem> system_;
  std::unique_ptr<HPackManager> packs_;
  FfmpegMediaReaderFactory media_;
  std::unique_ptr<HeadlessAudio> audio_;
  std::unique_ptr<HSoundDevice> device_;
};

}  // namespace audiotest
