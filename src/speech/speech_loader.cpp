// The program's speech library: the module tpx-speech.so beside it, opened by the first
// EspeakSynth::Init, so only a run that turns self-voicing on loads espeak-ng.
#include "platform/modules.h"
#include "speech/speech_synth.h"

const HSpeechModule* SpeechBackend(std::string& error) { return LoadModuleAs<HSpeechModule>("speech", error); }
