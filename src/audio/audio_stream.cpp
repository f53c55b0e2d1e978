// Audio streams: loading, decoding whole, the ring fed by the reader's thread, stopping.
#include "audio/audio_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "audio/audio_messages.h"
#include "audio/sound_device.h"
#include "res/exception.h"
#include "res/memory.h"
#include "res/pack.h"
#include "script/stop_request.h"

namespace {

constexpr uint64_t kOneSecond = 10000000;  // 100-ns units
constexpr auto kPollStep = std::chrono::milliseconds(100);
// How often a whole-file decode looks for a stop request of the game.
constexpr auto kStopPoll = std::chrono::milliseconds(10);
using S = MediaStatus;

void ReportTooLarge(const char* request) {
  std::fprintf(stderr, "tpx: the audio data '%s' does not fit in the memory budget once decoded; it is not played\n",
               request);
}

}  // namespace

// ---- the completion signal ----

void HStatusEvent::Reset() {
  std::lock_guard lock(mutex_);
  arrived_ = 0;
}

// Bits add up until the next Reset, so a status that arrives before Wait is entered still
// satisfies it. For the same reason a caller must Reset before it makes the request, not after.
void HStatusEvent::Signal(MediaStatus status) {
  std::lock_guard lock(mutex_);
  arrived_ |= Bit(status);
  cv_.notify_all();
}

uint32_t HStatusEvent::Wait(uint32_t mask) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return (arrived_ & mask) != 0; });
  return arrived_;
}

uint32_t HStatusEvent::WaitFor(uint32_t mask, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [&] { return (arrived_ & mask) != 0; });
  return arrived_;
}

// ---- the whole-file decoder ----

HAudioDecoder::~HAudioDecoder() {
  reader.reset();  // its thread ends before the PCM it writes goes
  ReleasePcm();
}

void HAudioDecoder::ReleasePcm() {
  std::vector<uint8_t>().swap(pcm);
  ReleaseMemory(countedBytes_);
  countedBytes_ = 0;
}

bool HAudioDecoder::Decode(const uint8_t* data, size_t size) {
  decodedBytes = 0;
  pcm.clear();
  failed = 0;
  tooLarge = 0;
  stopped = 0;
  event.Reset();
  if (!reader->Open(data, size, this)) return false;
  uint32_t got = event.Wait(HStatusEvent::Bit(S::Opened) | HStatusEvent::Bit(S::Error));
  bool ok = (got & HStatusEvent::Bit(S::Error)) == 0 && reader->GetOutputFormat(format);
  if (ok && StopRequested()) stopped = 1;  // the game is ending: nothing to decode for
  if (ok && !stopped) {
    reader->SetUserProvidedClock(true);
    failed = 0;
    event.Reset();
    reader->Start();
    // Polled, so a stop request of the game (a signal, a kill request) ends the decode after
    // the reader's current step rather than after the whole file.
    const uint32_t done = HStatusEvent::Bit(S::EndOfData) | HStatusEvent::Bit(S::Error) |
                          HStatusEvent::Bit(S::Stopped) | HStatusEvent::Bit(S::Closed);
    while ((event.WaitFor(done, kStopPoll) & done) == 0) {
      if (!StopRequested() || stopped.exchange(1)) continue;
      reader->Stop();
      event.Wait(done);
      break;
    }
  }
  // Waited for, so the data may be freed as soon as this returns.
  event.Reset();
  reader->Close();
  event.Wait(HStatusEvent::Bit(S::Closed));
  return ok && !failed && !tooLarge && !stopped && decodedBytes > 0;
}

void HAudioDecoder::OnStatus(MediaStatus status) {
  switch (status) {
    case S::Error:
      // Set before the signal, so that Decode sees it as soon as its wait returns.
      failed = 1;
      event.Signal(status);
      break;
    case S::Started:
      deliverTime = kOneSecond;
      reader->DeliverTime(deliverTime);
      break;
    default:
      event.Signal(status);
      break;
  }
}

void HAudioDecoder::OnSample(const uint8_t* data, uint32_t bytes) {
  if (tooLarge.load() || stopped.load()) return;
  if (StopRequested()) {
    // The game is ending: the reader stops after this step.
    stopped = 1;
    reader->Stop();
    return;
  }
  if (!MakeRoom(bytes)) {
    // Past the budget: the rest is not decoded, and what there is will not be played.
    tooLarge = 1;
    reader->Stop();
    return;
  }
  pcm.insert(pcm.end(), data, data + bytes);
  decodedBytes += static_cast<int32_t>(bytes);
}

bool HAudioDecoder::MakeRoom(uint32_t bytes) {
  const size_t need = pcm.size() + bytes;
  if (need <= countedBytes_) return true;
  if (need > kMaxDecodedBytes) return false;
  // The new block is counted whole before the old one is given back: while the PCM moves,
  // both exist.
  size_t grow = std::min(std::max(need, 2 * countedBytes_), kMaxDecodedBytes);
  if (!TryReserveMemory(grow)) {
    grow = need;
    if (!TryReserveMemory(grow)) return false;
  }
  try {
    pcm.reserve(grow);
  } catch (const std::bad_alloc&) {
    ReleaseMemory(grow);
    return false;
  }
  ReleaseMemory(countedBytes_);
  countedBytes_ = grow;
  return true;
}

void HAudioDecoder::OnTime(uint64_t) {
  deliverTime += kOneSecond;
  reader->DeliverTime(deliverTime);
}

// ---- the stream ----

void HAudioStream::Construct(HSoundDevice& device) {
  if (readerReady || !device.media) return;
  decoder.reader = device.media->CreateReader();
  if (!decoder.reader) RaiseException("%s", kMsgDecoderCreateFailed);
  reader = device.media->CreateReader();
  if (!reader) RaiseException("%s", kMsgAudioCreateFailed);
  streamStatus = 0;
  bufferStarted = 0;
  writePos = 0;
  // Set last: if either reader cannot be made, the exception leaves this false, and LoadStream and
  // PlayStream then return at once.
  readerReady = true;
}

// Play, stop and unload each ask this again, so the volume class must not change while a resource
// is loaded; otherwise an open reader could be treated as a static buffer and stay open.
bool HAudioStream::IsStreamed() const {
  return channel.volumeClass == 1 ||
         (channel.volumeClass == 0 && channel.device && channel.device->isWindows2000);
}

bool HAudioStream::LoadStream(const char* request, bool loadNow) {
  HSoundDevice* device = channel.device;
  if (!device || !device->directSound || !readerReady) return false;
  UnloadStream();
  if (!loadNow) {
    channel.name.Set(request);
    channel.loadState = 1;
    return false;
  }
  HPackManager& packs = device->packs;
  if (!packs.Lookup(request)) return false;
  packs.Load(request);
  memoryStream.assign(packs.loaded.data, packs.loaded.data + packs.loaded.size);
  packs.loaded.Resize(0);
  if (!IsStreamed()) {
    LoadDecoded(request);
    return true;
  }
  event.Reset();
  if (!reader->Open(memoryStream.data(), memoryStream.size(), this)) return true;
  uint32_t got = event.Wait(HStatusEvent::Bit(S::Opened) | HStatusEvent::Bit(S::Error));
  WaveFormat f;
  if ((got & HStatusEvent::Bit(S::Error)) || !reader->GetOutputFormat(f)) {
    std::fprintf(stderr, "tpx: the audio data '%s' cannot be decoded; it is not played\n", request);
    event.Reset();
    reader->Close();
    event.Wait(HStatusEvent::Bit(S::Closed));
    return true;
  }
  bytesPerSecond = f.channels * (f.bitsPerSample / 8u) * f.samplesPerSec;
  ringSize = 8 * bytesPerSecond;
  reader->SetUserProvidedClock(true);
  channel.CreateChannelBuffer(f, ringSize);
  if (channel.buffer) {
    channel.name.Set(request);
    channel.loadState = 2;
  } else {
    if (MemoryInUse() + int64_t(ringSize) > MemoryLimit()) ReportTooLarge(request);
    event.Reset();
    reader->Close();
    event.Wait(HStatusEvent::Bit(S::Closed));
  }
  return true;
}

void HAudioStream::LoadDecoded(const char* request) {
  const bool decoded = decoder.Decode(memoryStream.data(), memoryStream.size());
  // The compressed data is not needed any more: its memory goes before the buffer's comes.
  std::vector<uint8_t>().swap(memoryStream);
  if (decoded) {
    channel.CreateChannelBuffer(decoder.format, static_cast<uint32_t>(decoder.pcm.size()));
    if (channel.Fill(decoder.pcm.data(), static_cast<uint32_t>(decoder.pcm.size()))) {
      channel.name.Set(request);
      channel.loadState = 2;
    } else {
      channel.ReleaseBuffer();
      if (MemoryInUse() + int64_t(decoder.pcm.size()) > MemoryLimit()) ReportTooLarge(request);
      else std::fprintf(stderr, "tpx: the audio data '%s' has a format the sound output cannot play\n", request);
    }
  } else if (decoder.tooLarge) {
    ReportTooLarge(request);
  } else if (!decoder.stopped) {
    std::fprintf(stderr, "tpx: the audio data '%s' cannot be decoded; it is not played\n", request);
  }
  decoder.ReleasePcm();
}

void HAudioStream::PlayStream(bool loop, bool load) {
  HSoundDevice* device = channel.device;
  if (!device || !device->directSound || !readerReady) return;
  StopStream(0);
  if (channel.loadState == 1 && load) {
    HString name(channel.name.Text());
    LoadStream(name.Text(), true);
  }
  if (channel.loadState != 2) return;
  if (!IsStreamed()) {
    channel.PlaySound(loop);
    channel.playing = 1;
    return;
  }
  channel.looping = loop ? 1 : 0;
  ringLooping = channel.looping;
  // Pan and volume are set here, on the main thread, rather than when the ring starts on the
  // reader's thread: they read the channel and the player's levels, which belong to the main
  // thread; the buffer keeps them until the ring starts, and later changes reach it directly.
  channel.ApplyPan();
  channel.ApplyVolume();
  ZeroRingFrom(0);
  writePos = 0;
  stopRequested = 0;
  bufferStarted = 0;
  passBytes = 0;
  event.Reset();
  reader->Start();
  event.Wait(HStatusEvent::Bit(S::Started));
  channel.playing = 1;
}

void HAudioStream::StopStream(uint32_t fadeMilliseconds) {
  if (channel.loadState != 2) return;
  if (fadeMilliseconds > 0) {
    channel.StopSound(fadeMilliseconds);
    return;
  }
  if (!IsStreamed() || !reader) {
    channel.StopSound(0);
    return;
  }
  channel.looping = 0;
  ringLooping = 0;
  // Raised before the wake-up, so that a callback sleeping in PollStep finds it and returns; the
  // reader can then get round to stopping.
  stopRequested = 1;
  {
    std::lock_guard lock(wakeMutex);
    wake.notify_all();
  }
  if (channel.buffer) channel.buffer->Stop();
  event.Reset();
  reader->Stop();
  event.Wait(HStatusEvent::Bit(S::Stopped));
  streamStatus = 0;
  channel.fading = 0;
  channel.playing = 0;
  channel.silent = 0;
  channel.fadeLevel = 100;
}

// The order matters: the reader is stopped and closed before the buffer goes, because its
// callbacks write into that buffer.
void HAudioStream::UnloadStream() {
  StopStream(0);
  if (channel.loadState == 2 && IsStreamed() && reader) {
    event.Reset();
    reader->Close();
    event.Wait(HStatusEvent::Bit(S::Closed));
  }
  channel.ReleaseBuffer();
  channel.playing = 0;
  channel.fading = 0;
}

void HAudioStream::Shutdown() {
  if (readerReady) UnloadStream();
  channel.ReleaseBuffer();
  reader.reset();
  decoder.reader.reset();
  readerReady = false;
}

bool HAudioStream::IsFinished() const {
  if (channel.loadState != 2 || !channel.buffer) return true;
  if (!IsStreamed()) return !channel.buffer->IsPlaying();
  switch (streamStatus.load()) {
    case 0: return true;
    case 1: return false;
    // After the end of data the cursor is in the same lap as writePos, so reaching writePos means
    // that all the sound has been played; what follows is silence.
    default: return !channel.buffer->IsPlaying() || channel.buffer->GetCurrentPosition() >= writePos.load();
  }
}

uint64_t HAudioStream::Generation() const {
  return channel.device ? channel.device->outputGeneration.load() : 0;
}

bool HAudioStream::NeedsSettling(uint64_t generation) const {
  if (channel.loadState != 2 || !IsStreamed() || streamStatus.load() != 1 || stopRequested.load())
    return false;
  // PollStep stores the generation plus one, leaving 0 for "not settled yet". Settled at
  // generation 5 it holds 6: asked about 5 the answer is false, about 6 it is true.
  return settledGeneration.load() < generation + 1;
}

// ---- the reader's thread ----

void HAudioStream::OnStatus(MediaStatus status) {
  switch (status) {
    case S::Started:
      // Starts afresh on each Started, including the restart of a looping stream. streamStatus is
      // set before the signal, so PlayStream does not return while IsFinished would still see 0.
      deliverTime = kOneSecond;
      reader->DeliverTime(deliverTime);
      streamStatus = 1;
      event.Signal(status);
      break;
    case S::EndOfData:
      EndOfData();
      break;
    default:
      event.Signal(status);
      break;
  }
}

void HAudioStream::OnTime(uint64_t) {
  if (streamStatus.load() != 0) {
    deliverTime += kOneSecond;
    reader->DeliverTime(deliverTime);
  }
}

bool HAudioStream::PollStep() {
  // The game clock has not moved since we last looked: say so, so it may move on.
  settledGeneration = Generation() + 1;
  std::unique_lock lock(wakeMutex);
  wake.wait_for(lock, kPollStep);
  return !stopRequested.load();
}

uint32_t HAudioStream::Room() const {
  uint32_t cursor = channel.buffer->GetCurrentPosition();
  uint32_t w = writePos.load();
  // In a ring of 1000, cursor 300 and write position 800 give 500 free bytes; cursor 900 gives
  // 100. Equal positions give the whole 1000, that is, an empty ring.
  return cursor > w ? cursor - w : ringSize - w + cursor;
}

void HAudioStream::WriteRing(const uint8_t* data, uint32_t bytes) {
  std::lock_guard lock(mutex);
  void* r1 = nullptr;
  void* r2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // A write across the end of the ring comes back as two parts: 250 bytes at 900 of 1000 are split
  // into 100 and 150. writePos is moved by OnSample, not here.
  if (channel.buffer->Lock(writePos.load(), bytes, &r1, &n1, &r2, &n2)) {
    std::memcpy(r1, data, n1);
    if (r2 && n2) std::memcpy(r2, data + n1, n2);
    channel.buffer->Unlock(r1, n1, r2, n2);
  }
}

void HAudioStream::ZeroRingFrom(uint32_t from) {
  if (!channel.buffer || from >= ringSize) return;
  std::lock_guard lock(mutex);
  void* r1 = nullptr;
  void* r2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (channel.buffer->Lock(from, ringSize - from, &r1, &n1, &r2, &n2)) {
    std::memset(r1, 0, n1);
    channel.buffer->Unlock(r1, n1, r2, n2);
  }
}

void HAudioStream::OnSample(const uint8_t* data, uint32_t bytes) {
  if (stopRequested.load()) {
    reader->Stop();
    return;
  }
  if (!channel.buffer || bytes == 0) return;
  passBytes += bytes;
  // A sample larger than the ring (never from a real decoder) is cut to what fits.
  if (bytes >= ringSize) bytes = ringSize - channel.buffer->Format().blockAlign;
  if (bufferStarted.load()) {
    // Strictly more room than the sample: a ring filled up to the cursor would read as empty.
    while (Room() <= bytes) {
      if (!PollStep()) return;
    }
  }
  WriteRing(data, bytes);
  uint32_t w = writePos.load() + bytes;
  if (w >= ringSize) w -= ringSize;
  writePos = w;
  if (!bufferStarted.load() && w >= 4 * bytesPerSecond) {
    channel.buffer->SetCurrentPosition(0);
    channel.buffer->Play(true);
    bufferStarted = 1;
  }
}

void HAudioStream::EndOfData() {
  if (ringLooping.load() && passBytes.load() > 0) {
    passBytes = 0;
    reader->Start();
    return;
  }
  reader->Stop();
  if (!channel.buffer) return;
  if (!bufferStarted.load()) {
    if (writePos.load() == 0) {
      // Nothing was decoded: the stream is over rather than waiting for ever.
      streamStatus = 2;
      return;
    }
    ZeroRingFrom(writePos.load());
    channel.buffer->SetCurrentPosition(0);
    channel.buffer->Play(false);
    bufferStarted = 1;
    streamStatus = 2;
    return;
  }
  uint32_t half = ringSize / 2;
  if (channel.buffer->GetCurrentPosition() > writePos.load()) {
    while (channel.buffer->GetCurrentPosition() < half && channel.buffer->IsPlaying()) {
      if (!PollStep()) return;
    }
    while (channel.buffer->GetCurrentPosition() >= half && channel.buffer->IsPlaying()) {
      if (!PollStep()) return;
    }
  }
  if (stopRequested.load()) return;
  ZeroRingFrom(writePos.load());
  channel.buffer->Play(false);
  streamStatus = 2;
}
