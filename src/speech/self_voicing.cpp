/*
 * Turns message events into speech, with Say as the one path to the mixer. TurnOn must succeed
 * before Say does anything, since on_ gates it. The sound being read lives in buffer_, so
 * replacing or dropping that buffer is how a reading is interrupted.
 */
#include "speech/self_voicing.h"

#include <cstring>

#include "platform/log.h"
#include "platform/sound_output.h"

HSelfVoicing::HSelfVoicing(Sink sink, int wordsPerMinute, bool readAtStart)
    : sink_(std::move(sink)), wordsPerMinute_(wordsPerMinute), readAtStart_(readAtStart) {}

HSelfVoicing::~HSelfVoicing() { Stop(); }

bool HSelfVoicing::TurnOn(std::string& error) {
  if (!synth_.Init(error)) return false;
  // Set only after Init succeeds, so on_ implies a synthesiser with a valid sample rate.
  on_ = true;
  return true;
}

void HSelfVoicing::SetAnnouncements(std::string on, std::string off) {
  onText_ = std::move(on);
  offText_ = std::move(off);
}

// A player who cannot see the screen hears which way the key went; the next message (or
// page) interrupts the words as it does any reading.
void HSelfVoicing::Toggle() {
  if (on_) {
    Say(offText_);  // while still on
    on_ = false;
    if (offText_.empty()) Stop();
    return;
  }
  std::string error;
  if (!TurnOn(error)) {
    LogNotice("self-voicing: %s", error.c_str());
    return;
  }
  Say(onText_);
}

void HSelfVoicing::MessageBegun(int) { Stop(); }
void HSelfVoicing::PageCleared(int) { Stop(); }
void HSelfVoicing::MessageStarted(int, std::string_view utf8) {
  if (readAtStart_) Say(utf8);
}

void HSelfVoicing::MessageCompleted(int, std::string_view utf8) {
  // The opposite test to MessageStarted's, so a message is read once, at its start or at its end.
  if (!readAtStart_) Say(utf8);
}

void HSelfVoicing::Say(std::string_view utf8) {
  if (!on_) return;
  // Comes before the empty test, so an empty text still silences the previous reading.
  Stop();
  if (utf8.empty()) return;
  SoundOutput* output = sink_.output ? sink_.output() : nullptr;
  if (!output) return;
  const std::vector<int16_t> samples = synth_.Synthesize(utf8, IsJapaneseText(utf8), wordsPerMinute_);
  if (samples.empty()) return;
  WaveFormat format;
  format.channels = 1;
  format.samplesPerSec = uint32_t(synth_.SampleRate());
  // One 16-bit mono sample is 2 bytes; at 22050 samples a second that makes 44100 bytes a second.
  format.blockAlign = 2;
  format.avgBytesPerSec = format.samplesPerSec * 2;
  const uint32_t bytes = uint32_t(samples.size() * 2);
  buffer_ = output->CreateBuffer(format, bytes);
  if (!buffer_) return;
  void *r1 = nullptr, *r2 = nullptr;
  uint32_t s1 = 0, s2 = 0;
  if (!buffer_->Lock(0, bytes, &r1, &s1, &r2, &s2)) {
    // Without this an unfilled buffer would stay behind as the current reading.
    buffer_.reset();
    return;
  }
  std::memcpy(r1, samples.data(), s1);
  buffer_->Unlock(r1, s1, r2, s2);
  buffer_->SetVolume(sink_.volume ? sink_.volume() : kSoundVolumeFull);
  buffer_->Play(false);
}

bool HSelfVoicing::Speaking() const { return buffer_ && buffer_->IsPlaying(); }

void HSelfVoicing::Stop() { buffer_.reset(); }
