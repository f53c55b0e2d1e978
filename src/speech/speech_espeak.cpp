// The speech library's calls (platform/modules.h, HSpeechModule): linked into tests directly
// and built into the speech module tpx-speech.so for the program.
#include <espeak-ng/speak_lib.h>

#include <algorithm>

#include "platform/modules.h"
#include "speech/speech_synth.h"

namespace {

// The library hands the samples to this callback, most calls without an event that could
// carry the caller's data: the synthesis is synchronous, so the target is the one of the call
// in progress.
std::vector<int16_t>* collecting = nullptr;

int Collect(short* samples, int count, espeak_EVENT*) {
  if (collecting && samples && count > 0) collecting->insert(collecting->end(), samples, samples + count);
  return 0;
}

int Initialize(std::string& error) {
  const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
  if (rate <= 0) {
    error = "the speech synthesiser's data (espeak-ng-data) cannot be loaded";
    return 0;
  }
  espeak_SetSynthCallback(Collect);
  return rate;
}

void Synthesize(std::string_view utf8, bool japanese, int wordsPerMinute, std::vector<int16_t>& samples) {
  espeak_SetVoiceByName(japanese ? "ja" : "en");
  espeak_SetParameter(espeakRATE, std::clamp(wordsPerMinute, espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
  const std::string text(utf8);  // the library wants a terminated text
  collecting = &samples;
  espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  collecting = nullptr;
}

}  // namespace

const HSpeechModule& EspeakSpeech() {
  static const HSpeechModule entry{&Initialize, &Synthesize};
  return entry;
}
