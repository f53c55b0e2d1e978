// Handlers and hooks of subsystems that are not built yet. Each is registered under its
// name and argument count, so every script links, but it does nothing: the result stays
// False and no state changes. A subsystem that lands moves its family out of this file into
// its own folder (the definitions here must then go, or the link fails with a duplicate).
// The list is kept in src/script/README.md.
#include "script/system.h"

// ---- Tick and start-up hooks ----
// Sound fades (the sound device), motions (the motion code), the transition's state and
// layers (the transition code).
void HSystem::AdvanceSound(int) {}
void HSystem::AdvanceMotions(int) {}
bool HSystem::DissolveInProgress() { return false; }
void HSystem::InitLayers() {}

// ---- Movies (1): pending the movie player ----
void HSystem::MoviePlay(HValue*) {}

// ---- Motions (21): pending the motion code (src/gfx) ----
void HSystem::LipAnim(HValue*) {}
void HSystem::LipSync(HValue*) {}
void HSystem::MotionAlpha(HValue*) {}
void HSystem::MotionAlphaStop(HValue*) {}
void HSystem::MotionAlphaTest(HValue*) {}
void HSystem::MotionAnim(HValue*) {}
void HSystem::MotionAnimStop(HValue*) {}
void HSystem::MotionAnimTest(HValue*) {}
void HSystem::MotionMove(HValue*) {}
void HSystem::MotionMoveR(HValue*) {}
void HSystem::MotionMoveRStop(HValue*) {}
void HSystem::MotionMoveRTest(HValue*) {}
void HSystem::MotionMoveStop(HValue*) {}
void HSystem::MotionMoveTest(HValue*) {}
void HSystem::MotionMoveZ(HValue*) {}
void HSystem::MotionMoveZStop(HValue*) {}
void HSystem::MotionMoveZTest(HValue*) {}
void HSystem::V3DMotion(HValue*) {}
void HSystem::V3DMotionStop(HValue*) {}
void HSystem::V3DMotionTest(HValue*) {}
void HSystem::V3DSet(HValue*) {}

// ---- Dissolve transitions (2): pending the transition code (src/gfx) ----
void HSystem::Dissolve(HValue*) {}
void HSystem::DissolveWait(HValue*) {}

// ---- Parts (7): pending the parts code (src/gfx) ----
void HSystem::PartsAssign(HValue*) {}
void HSystem::PartsLoad(HValue*) {}
void HSystem::PartsMotion(HValue*) {}
void HSystem::PartsMotionStop(HValue*) {}
void HSystem::PartsMotionTest(HValue*) {}
void HSystem::PartsRGB(HValue*) {}
void HSystem::PartsSelect(HValue*) {}

// ---- Message text (16): pending the message display (src/text) ----
void HSystem::TextBuff(HValue*) {}
void HSystem::TextClear(HValue*) {}
void HSystem::TextColor(HValue*) {}
void HSystem::TextDataGet(HValue*) {}
void HSystem::TextDataSet(HValue*) {}
void HSystem::TextFont(HValue*) {}
void HSystem::TextHistory(HValue*) {}
void HSystem::TextHyphenation(HValue*) {}
void HSystem::TextOutSize(HValue*) {}
void HSystem::TextPos(HValue*) {}
void HSystem::TextPrint(HValue*) {}
void HSystem::TextSize(HValue*) {}
void HSystem::TextSkip(HValue*) {}
void HSystem::TextSpace(HValue*) {}
void HSystem::TextSpeed(HValue*) {}
void HSystem::TextTest(HValue*) {}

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
