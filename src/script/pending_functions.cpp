// Handlers and hooks of subsystems that are not built yet. Each is registered under its
// name and argument count, so every script links, but it does nothing: the result stays
// False and no state changes. A subsystem that lands moves its family out of this file into
// its own folder (the definitions here must then go, or the link fails with a duplicate).
// The list is kept in src/script/README.md.
#include "script/system.h"

// ---- Tick and start-up hooks ----
// Sound fades (the sound device).
void HSystem::AdvanceSound(int) {}

// ---- Movies (1): pending the movie player ----
void HSystem::MoviePlay(HValue*) {}


// ---- Sound (6): pending the sound device (src/audio) ----
void HSystem::SoundLoad(HValue*) {}
void HSystem::SoundPan(HValue*) {}
void HSystem::SoundPlay(HValue*) {}
void HSystem::SoundStop(HValue*) {}
void HSystem::SoundType(HValue*) {}
void HSystem::SoundVol(HValue*) {}

// ---- Streamed audio (7): pending the streamed audio (src/audio) ----
void HSystem::AudioLoad(HValue*) {}
void HSystem::AudioPlay(HValue*) {}
void HSystem::AudioSilentOn(HValue*) {}
void HSystem::AudioState(HValue*) {}
void HSystem::AudioStop(HValue*) {}
void HSystem::AudioType(HValue*) {}
void HSystem::AudioVol(HValue*) {}
