#include "speech/speech_synth.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>

namespace {

// The library hands the samples to this callback, most calls without an event that could
// carry the caller's data: the synthesis is synchronous, so the target is the one of the call
// in progress.
std::vector<int16_t>* collecting = nullptr;

int Collect(short* samples, int count, espeak_EVENT*) {
  if (collecting && samples && count > 0) collecting->insert(collecting->end(), samples, samples + count);
  return 0;
}

// The code point of the UTF-8 sequence at s[i] (advancing i), or 0 for a broken one.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  const uint8_t c = uint8_t(s[i++]);
  if (c < 0x80) return c;
  const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + extra > s.size()) return 0;
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) cp = cp << 6 | (uint8_t(s[i++]) & 0x3F);
  return cp;
}

}  // namespace

bool IsJapaneseText(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size();) {
    const uint32_t cp = NextCodePoint(utf8, i);
    if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFFEF)) return true;
  }
  return false;
}

bool EspeakSynth::Init(std::string& error) {
  if (rate_ > 0) return true;
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) {
    error = "the speech synthesiser's data (espeak-ng-data) cannot be loaded";
    return false;
  }
  espeak_SetSynthCallback(Collect);
  rate_ = rate;
  return true;
}

std::vector<int16_t> EspeakSynth::Synthesize(std::string_view utf8, bool japanese, int wordsPerMinute) {
  std::vector<int16_t> samples;
  if (rate_ <= 0 || utf8.empty()) return samples;
  espeak_SetVoiceByName(japanese ? "ja" : "en");
  espeak_SetParameter(espeakRATE, std::clamp(wordsPerMinute, espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
  const std::string text(utf8);  // the library wants a terminated text
  collecting = &samples;
  espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  collecting = nullptr;
  return samples;
}
