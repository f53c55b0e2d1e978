// HSelfVoicing: the messages read aloud. While on, each completed message of the message
// stream is synthesised (EspeakSynth: the Japanese or the English voice by the text's script,
// at the rate the player set) and played as one buffer on the engine's own mixer at the voice
// class's volume; a new message or a cleared page stops what is being read, as does turning
// it off. Message boxes are read through Say.
//
// Everything runs on the engine's thread. The mixer and the volume come through two small
// functions the entry point gives, read at each message (the device starts after this is
// made, and the player changes the volume while playing).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "speech/speech_control.h"
#include "speech/speech_synth.h"
#include "stream/message_stream.h"

struct SoundBuffer;
struct SoundOutput;

class HSelfVoicing : public MessageListener, public SpeechControl {
 public:
  struct Sink {
    std::function<SoundOutput*()> output;    // null result: silent (no device)
    std::function<int32_t()> volume;         // hundredths of a decibel
  };
  // `readAtStart`: each message is read as it starts printing, else once it is complete.
  HSelfVoicing(Sink sink, int wordsPerMinute, bool readAtStart = false);
  ~HSelfVoicing() override;

  // The toggle says what it did ("on" as it turns on, "off" as it turns off) in these words;
  // empty ones say nothing.
  void SetAnnouncements(std::string on, std::string off);
  void Toggle() override;
  bool IsOn() const override { return on_; }
  void ReleaseSound() override { Stop(); }
  // Turns it on: false with a one-line `error` when the synthesiser cannot start.
  bool TurnOn(std::string& error);

  void MessageBegun(int styler) override;
  void MessageStarted(int styler, std::string_view utf8) override;
  void MessageCompleted(int styler, std::string_view utf8) override;
  void PageCleared(int styler) override;

  // Reads `utf8` now, interrupting what is being read (message boxes, while on).
  void Say(std::string_view utf8);
  // Whether something is being read (the buffer plays).
  bool Speaking() const;

 private:
  void Stop();

  Sink sink_;
  int wordsPerMinute_;
  bool readAtStart_;
  bool on_ = false;
  std::string onText_, offText_;
  EspeakSynth synth_;
  std::unique_ptr<SoundBuffer> buffer_;
};
