// The library linked directly (tests and tools that link tpx_speech).
#include "speech/speech_synth.h"

const HSpeechModule* SpeechBackend(std::string&) { return &EspeakSpeech(); }
