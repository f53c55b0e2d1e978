// The sound section of the game save: the 32 channels, then streams 0-3, one record each.
// Read whole into an HSoundSaved and checked before the device is touched; then applied.
#include "audio/sound_device.h"
#include "res/exception.h"
#include "res/heap.h"
#include "res/messages.h"

namespace {

[[noreturn]] void RaiseDamaged() { RaiseException("%s", kMsgDataTruncated); }

void ReadRecord(HByteBuffer& in, HSoundRecord& r) {
  // Stored as an unsigned byte and viewed as signed: a damaged 200 becomes -56 and fails the range
  // test below.
  r.volume = static_cast<int8_t>(in.ReadValue<uint8_t>());
  r.pan = in.ReadValue<int8_t>();
  r.volumeClass = static_cast<int8_t>(in.ReadValue<uint8_t>());
  r.loadState = in.ReadValue<uint8_t>();
  // Empty records are tested too, because ApplySaved copies volume, pan and class to the channel
  // before it looks at loadState.
  if (r.volume < 0 || r.volume > 100 || r.pan < -100 || r.pan > 100 || r.volumeClass < 0 ||
      r.volumeClass >= kVolumeClassCount || r.loadState > 2)
    RaiseDamaged();
  // An empty slot is four bytes long. Save stops at the same point, and reading on here would eat
  // into the next record.
  if (r.loadState == 0) return;
  in.ReadString(r.name);
  r.silent = in.ReadValue<uint8_t>();
  r.playing = in.ReadValue<uint8_t>();
  r.restart = in.ReadValue<uint8_t>();
  if (r.silent > 1 || r.playing > 1 || r.restart > 1 || r.name.Text()[0] == 0) RaiseDamaged();
}

void Settings(HSoundChannel& c, const HSoundRecord& r) {
  c.volume = r.volume;
  c.pan = r.pan;
  c.volumeClass = r.volumeClass;
}

}  // namespace

void HSoundChannel::Save(HByteBuffer& out) const {
  out.WriteValue<uint8_t>(static_cast<uint8_t>(volume));
  out.WriteValue<int8_t>(pan);
  out.WriteValue<uint8_t>(static_cast<uint8_t>(volumeClass));
  out.WriteValue<uint8_t>(loadState);
  if (loadState == 0) return;
  name.WriteString(out);
  out.WriteValue<uint8_t>(silent);
  out.WriteValue<uint8_t>(playing);
  // Read back as `restart`: a loop that is fading is written as 0, so ApplySaved does not start it
  // again on a channel.
  out.WriteValue<uint8_t>(looping && !fading ? 1 : 0);
}

// ReadSaved walks the same order. Records carry no index or length, so changing the order or count
// on one side shifts the records after it.
void HSoundDevice::Save(HByteBuffer& out) const {
  for (const HSoundChannel& c : channels) c.Save(out);
  for (int s = 0; s < kSavedStreamCount; ++s) streams[s].channel.Save(out);
}

void HSoundDevice::ReadSaved(HByteBuffer& in, HSoundSaved& saved) {
  for (HSoundRecord& r : saved.channels) ReadRecord(in, r);
  for (HSoundRecord& r : saved.streams) ReadRecord(in, r);
}

void HSoundDevice::ApplySaved(const HSoundSaved& saved) {
  ReleaseForRestore();
  for (int i = 0; i < kSoundChannelCount; ++i) {
    HSoundChannel& c = channels[i];
    const HSoundRecord& r = saved.channels[i];
    Settings(c, r);
    if (r.loadState == 0) continue;
    c.LoadSound(r.name.Text());
    c.silent = r.silent;
    // A one-shot sound caught in mid-play is loaded but not started; only a loop comes back
    // playing.
    if (r.playing && r.restart) c.PlaySound(true);
  }
  for (int i = 0; i < kSavedStreamCount; ++i) {
    HAudioStream& s = streams[i];
    const HSoundRecord& r = saved.streams[i];
    // Comes before the loadState test, so a stream with an empty record is stopped too.
    s.StopStream(0);
    Settings(s.channel, r);
    if (r.loadState == 0) continue;
    s.LoadStream(r.name.Text(), true);
    s.channel.silent = r.silent;
    // Class 0 ignores restart and is not started while silent. In the other classes a silent
    // stream still starts, and restart picks the arguments.
    if (r.volumeClass == 0) {
      if (r.playing && !r.silent) s.PlayStream(false, false);
    } else if (r.playing) {
      if (r.restart) s.PlayStream(true, true);
      else s.PlayStream(false, false);
    }
  }
}

void HSoundDevice::RestoreSound(HByteBuffer& in) {
  HSoundSaved saved;
  ReadSaved(in, saved);
  ApplySaved(saved);
}
