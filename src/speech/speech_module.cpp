// The speech module's entry (platform/modules.h): built into tpx-speech.so.
#include "platform/modules.h"
#include "speech/speech_synth.h"

extern "C" __attribute__((visibility("default"))) const void* tpx_module() { return &EspeakSpeech(); }
