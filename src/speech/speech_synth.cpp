/*
 * Decides whether a text is Japanese and passes synthesis to the speech backend, which Init must
 * have started first.
 */
#include "speech/speech_synth.h"

#include "platform/modules.h"

namespace {

// The code point of the UTF-8 sequence at s[i] (advancing i), or 0 for a broken one.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  const uint8_t c = uint8_t(s[i++]);
  if (c < 0x80) return c;
  const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  // Only the lead byte has been consumed here, so the caller's scan resumes at the next byte.
  if (extra < 0 || i + extra > s.size()) return 0;
  // Strips the length bits from the lead: E3 81 82 gives 3, 1 and 2, joined to U+3042.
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
  const HSpeechModule* backend = SpeechBackend(error);
  if (!backend) return false;
  const int rate = backend->initialize(error);
  if (rate <= 0) return false;
  // Stored together only on success, so a positive rate_ implies a backend and a failed Init can
  // be retried.
  backend_ = backend;
  rate_ = rate;
  return true;
}

std::vector<int16_t> EspeakSynth::Synthesize(std::string_view utf8, bool japanese, int wordsPerMinute) {
  std::vector<int16_t> samples;
  if (rate_ <= 0 || utf8.empty()) return samples;
  backend_->synthesize(utf8, japanese, wordsPerMinute, samples);
  return samples;
}
