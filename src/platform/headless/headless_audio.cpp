// The headless sound device: the mixer on the game clock, optionally into a WAVE file.
#include "platform/headless/headless_audio.h"

#include <cstring>

namespace {

// Runs the mixer without a sound card, driven by game time. Open keeps the source and, if a file
// name was given, writes a provisional header. Advance turns elapsed milliseconds into a number of
// frames, and Produce pulls them from the source through one reusable block, appending them to the
// file. The data size is unknown until the end, so Close goes back and writes the header again.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

void WriteWaveHeader(FILE* file, uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes) {
  uint8_t h[44];
  // Bytes in one frame: 2 channels of 16 bits give 2 * 16 / 8 = 4.
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);
  Put16(h + 22, channels);
  Put32(h + 24, rate);
  Put32(h + 28, rate * align);
  Put16(h + 32, align);
  Put16(h + 34, bits);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
  std::fwrite(h, 1, sizeof h, file);
}

bool HeadlessAudio::Open(MixSource& source, std::string& error) {
  source_ = &source;
  if (!outFile_.empty()) {
    file_ = std::fopen(outFile_.c_str(), "wb");
    if (!file_) {
      error = "cannot write the audio output file '" + outFile_ + "'";
      source_ = nullptr;
      return false;
    }
    WriteWaveHeader(file_, kMixRate, kMixChannels, 16, 0);
  }
  return true;
}

void HeadlessAudio::Advance(int32_t ms) {
  // Without a source, before Open or after Close, the time is dropped and not counted for later.
  if (!source_ || ms <= 0) return;
  milliseconds_ += static_cast<uint64_t>(ms);
  // Due frames come from the total time, not from this step, so rounding never adds up: at 44 100
  // Hz ten steps of 1 ms end at 441 frames, not 10 * 44 = 440.
  uint64_t due = milliseconds_ * kMixRate / 1000;
  Produce(due - frames_);
}

void HeadlessAudio::Produce(uint64_t frames) {
  constexpr uint32_t kBlock = 4096;
  if (block_.size() < kBlock * kMixChannels) block_.resize(kBlock * kMixChannels);
  while (frames > 0) {
    uint32_t n = static_cast<uint32_t>(frames < kBlock ? frames : kBlock);
    source_->Mix(block_.data(), n);
    if (file_) {
      std::fwrite(block_.data(), sizeof(int16_t) * kMixChannels, n, file_);
      dataBytes_ += static_cast<uint64_t>(n) * sizeof(int16_t) * kMixChannels;
    }
    frames_ += n;
    frames -= n;
  }
}

void HeadlessAudio::Close() {
  source_ = nullptr;
  if (!file_) return;
  // A WAVE file cannot say more than 4 GiB; a longer run keeps its first 4 GiB of sizes.
  uint32_t bytes = dataBytes_ > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(dataBytes_);
  // The header has the same 44 bytes both times, so it replaces the first one and leaves the
  // samples behind it alone.
  std::fseek(file_, 0, SEEK_SET);
  WriteWaveHeader(file_, kMixRate, kMixChannels, 16, bytes);
  std::fclose(file_);
  file_ = nullptr;
}
