// The Sound and Audio system functions: argument checks, then the device's channels and
// streams 0-3.
#include "app/application.h"
#include "audio/sound_device.h"
#include "script/system.h"

namespace {

// Null unless v is an integer from 0 to 31. The callers then do nothing, so a bad script argument
// is ignored without an error.
HSoundChannel* ChannelOf(const HValue& v) {
  if (!HSystem::IsIntIn(v, 0, kSoundChannelCount - 1)) return nullptr;
  return &theApp->sound.channels[v.i];
}

// Accepts 0-3 only, so scripts cannot reach stream 4, which PlaySampleVoice uses.
HAudioStream* StreamOf(const HValue& v) {
  if (!HSystem::IsIntIn(v, 0, kSavedStreamCount - 1)) return nullptr;
  return &theApp->sound.streams[v.i];
}

// Zero, a negative number or a value of another type gives 0, which StopSound takes as a stop
// without a fade.
uint32_t FadeOf(const HValue& v) { return v.type == HValueType::Int && v.i > 0 ? static_cast<uint32_t>(v.i) : 0; }

}  // namespace

void HSystem::AdvanceSound(int step) { theApp->sound.TickSound(step); }

void HSystem::SoundLoad(HValue* args) {
  HSoundChannel* c = ChannelOf(args[0]);
  const char* name = AsString(args[1]);
  if (c && name) c->LoadSound(name);
}

void HSystem::SoundPlay(HValue* args) {
  // Anything but False loops the sound, the integer 0 included.
  if (HSoundChannel* c = ChannelOf(args[0])) c->PlaySound(args[1].type != HValueType::False);
}

void HSystem::SoundStop(HValue* args) {
  if (HSoundChannel* c = ChannelOf(args[0])) c->StopSound(FadeOf(args[1]));
}

void HSystem::SoundVol(HValue* args) {
  HSoundChannel* c = ChannelOf(args[0]);
  // The range check also keeps the value within the int8_t that SetVolume stores.
  if (c && IsIntIn(args[1], 0, 100)) c->SetVolume(args[1].i);
}

void HSystem::SoundPan(HValue* args) {
  HSoundChannel* c = ChannelOf(args[0]);
  if (c && IsIntIn(args[1], -100, 100)) c->SetPan(args[1].i);
}

void HSystem::SoundType(HValue* args) {
  HSoundChannel* c = ChannelOf(args[0]);
  // SetClass only stores the class. The new level is heard when the volume is next applied, for
  // example by PlaySound or SoundVol.
  if (c && IsIntIn(args[1], 0, kVolumeClassCount - 1)) c->SetClass(args[1].i);
}

void HSystem::AudioLoad(HValue* args) {
  HAudioStream* s = StreamOf(args[0]);
  if (!s) return;
  // False in place of a name unloads the stream and leaves the result alone.
  if (args[1].type == HValueType::False) {
    s->UnloadStream();
    return;
  }
  const char* name = AsString(args[1]);
  if (!name) return;
  bool ctrl = (theApp->input.state & (1u << kInputCtrl)) != 0;
  // False only for a stream of class 0 while Ctrl is held; a stream of class 1, or one loaded
  // without Ctrl, passes true.
  bool loadNow = !(s->channel.volumeClass == 0 && ctrl);
  // Only success writes a result; a bad slot, a missing name or a failed load leaves it as it was.
  if (s->LoadStream(name, loadNow)) Current().result = HValue::True();
}

void HSystem::AudioPlay(HValue* args) {
  HAudioStream* s = StreamOf(args[0]);
  if (!s) return;
  bool once = args[1].type == HValueType::False;
  // Both arguments follow the one script value: False passes false twice, anything else true
  // twice.
  s->PlayStream(!once, !once);
}

void HSystem::AudioStop(HValue* args) {
  if (HAudioStream* s = StreamOf(args[0])) s->StopStream(FadeOf(args[1]));
}

void HSystem::AudioVol(HValue* args) {
  HAudioStream* s = StreamOf(args[0]);
  if (s && IsIntIn(args[1], 0, 100)) s->channel.SetVolume(args[1].i);
}

void HSystem::AudioType(HValue* args) {
  HAudioStream* s = StreamOf(args[0]);
  if (s && IsIntIn(args[1], 0, kVolumeClassCount - 1)) s->channel.SetClass(args[1].i);
}

void HSystem::AudioSilentOn(HValue* args) {
  if (HAudioStream* s = StreamOf(args[0])) s->channel.silent = 1;
}

void HSystem::AudioState(HValue* args) {
  HAudioStream* s = StreamOf(args[0]);
  // Writes a result in every case: a slot outside 0-3 reads as False, like a finished stream.
  Current().result = s && !s->IsFinished() ? HValue::True() : HValue::False();
}
