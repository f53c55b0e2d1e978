// EspeakSynth: text to speech samples through libespeak-ng, synchronously, in the caller's
// thread: 16-bit mono PCM at the library's rate. The library is process-wide; so is this. The
// program reaches the library through the speech module, opened by the first Init (so a run
// without self-voicing never loads it); tests link it directly (speech_direct.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HSpeechModule;

// The library's entry points: the module's, or the directly linked ones; null with `error`.
const HSpeechModule* SpeechBackend(std::string& error);
// The directly linked entry points (speech_espeak.cpp), which the module exports.
const HSpeechModule& EspeakSpeech();

class EspeakSynth {
 public:
  // Loads the library's data once; false with a one-line `error` when it cannot.
  bool Init(std::string& error);
  int SampleRate() const { return rate_; }
  // `wordsPerMinute` is kept to the library's range (80-450). Japanese picks the "ja" voice,
  // else "en".
  std::vector<int16_t> Synthesize(std::string_view utf8, bool japanese, int wordsPerMinute);

 private:
  int rate_ = 0;
  const HSpeechModule* backend_ = nullptr;
};

// Whether a UTF-8 text is written in Japanese: it holds kana, kanji or full-width forms.
bool IsJapaneseText(std::string_view utf8);
