// HAudioStream: one compressed audio resource played through a MediaReader. The data is
// loaded whole into `memoryStream`; by the stream's volume class it is then either decoded
// whole into a static buffer by the stream's HAudioDecoder (voices, effects) or decoded
// while it plays into an 8-second ring (music: class 1), which starts once 4 seconds are
// buffered and is fed by the reader's thread as the play cursor makes room.
//
// Threads: the main thread makes every request and waits for its status on `event`; the
// reader's thread runs the callbacks. `mutex` is held only around a lock-write-unlock of the
// ring. `stopRequested` makes a waiting callback give up within one polling step.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/sound_channel.h"
#include "platform/media_reader.h"

struct HSoundDevice;

// A manual-reset completion signal carrying which statuses have arrived since the reset, so
// a wait is answered by the status it waits for and never by a late one of another request.
class HStatusEvent {
 public:
  void Reset();
  void Signal(MediaStatus status);
  // Waits until one of the statuses in `mask` (bits 1 << MediaStatus) has arrived; returns
  // the bits that had arrived.
  uint32_t Wait(uint32_t mask);
  // The same, giving up after `timeout` (the bits that had arrived by then, maybe none).
  uint32_t WaitFor(uint32_t mask, std::chrono::milliseconds timeout);
  static constexpr uint32_t Bit(MediaStatus s) { return 1u << static_cast<int>(s); }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  uint32_t arrived_ = 0;
};

// Decodes a whole file into `pcm`. The PCM's memory is decoded data, counted in the memory
// budget as it grows: a file that would decode past the budget (or past kMaxDecodedBytes) is
// stopped there and refused (`tooLarge`), however small the file. A stop request of the game
// ends a decode within one step of the reader (`stopped`).
struct HAudioDecoder : MediaReaderCallback {
  // The most PCM decoded whole: about 100 minutes of 44 100 Hz stereo.
  static constexpr size_t kMaxDecodedBytes = size_t(1) << 30;

  WaveFormat format;
  std::vector<uint8_t> pcm;  // its capacity is counted in the budget until ReleasePcm
  HStatusEvent event;
  std::atomic<int32_t> decodedBytes{0};
  std::atomic<uint8_t> failed{0};
  std::atomic<uint8_t> tooLarge{0};
  std::atomic<uint8_t> stopped{0};
  uint64_t deliverTime = 0;
  // Last, so it goes first: its thread is joined before anything it signals is destroyed.
  std::unique_ptr<MediaReader> reader;

  HAudioDecoder() = default;
  HAudioDecoder(const HAudioDecoder&) = delete;
  HAudioDecoder& operator=(const HAudioDecoder&) = delete;
  ~HAudioDecoder() override;

  // Decodes the `size` bytes at `data`; false when the reader reports an error, the PCM
  // would not fit (tooLarge) or the game was asked to stop (stopped).
  bool Decode(const uint8_t* data, size_t size);
  // Frees the PCM and gives its memory back to the budget.
  void ReleasePcm();

  void OnStatus(MediaStatus status) override;
  void OnSample(const uint8_t* data, uint32_t bytes) override;
  void OnTime(uint64_t time) override;

 private:
  // Counts and reserves room for `bytes` more PCM (the capacity doubling, within the budget);
  // false when it does not fit.
  bool MakeRoom(uint32_t bytes);
  size_t countedBytes_ = 0;  // the capacity of `pcm` counted in the budget
};

struct HAudioStream : MediaReaderCallback {
  HSoundChannel channel;
  HAudioDecoder decoder;
  std::vector<uint8_t> memoryStream;
  std::atomic<int32_t> streamStatus{0};   // 0 idle, 1 started, 2 end of data handled
  std::atomic<int32_t> stopRequested{0};
  std::atomic<uint8_t> bufferStarted{0};
  std::atomic<uint8_t> ringLooping{0};    // the reader's copy of `looping`
  uint32_t ringSize = 0;
  uint32_t bytesPerSecond = 0;
  HStatusEvent event;
  std::mutex mutex;
  uint64_t deliverTime = 0;
  std::atomic<uint32_t> writePos{0};
  // Bytes the reader has delivered since its last Start: a pass that yields none ends the
  // stream even when it loops, or the reader would restart it for ever.
  std::atomic<uint32_t> passBytes{0};
  // The game-clock generation (HSoundDevice::outputGeneration) at which the reader last found
  // it could do nothing until the play cursor moves; see HSoundDevice::AdvanceOutput.
  std::atomic<uint64_t> settledGeneration{0};
  std::mutex wakeMutex;
  std::condition_variable wake;  // cuts a callback's polling sleep short
  bool readerReady = false;      // constructed: both readers exist
  // Last, so it goes first: its thread is joined before the state its callbacks use.
  std::unique_ptr<MediaReader> reader;

  // Creates both readers; raises HException with the decoder's or the stream's message when
  // the platform cannot make them.
  void Construct(HSoundDevice& device);
  bool LoadStream(const char* request, bool loadNow);
  void PlayStream(bool loop, bool load);
  void StopStream(uint32_t fadeMilliseconds);
  void UnloadStream();
  bool IsFinished() const;
  // Shut-down: unloads and lets go of the readers.
  void Shutdown();
  // Streamed (ring) or decoded whole, by the current volume class.
  bool IsStreamed() const;
  // The reader's thread is busy filling the ring (the game clock must wait for it).
  bool NeedsSettling(uint64_t generation) const;

  void OnStatus(MediaStatus status) override;
  void OnSample(const uint8_t* data, uint32_t bytes) override;
  void OnTime(uint64_t time) override;

 private:
  // Decodes the loaded data whole into the channel's buffer (voices, effects); a file that
  // cannot be decoded or does not fit is one line on standard error and is not played.
  void LoadDecoded(const char* request);
  // Sleeps one polling step (100 ms) or until woken; false when a stop was requested.
  bool PollStep();
  void EndOfData();
  void WriteRing(const uint8_t* data, uint32_t bytes);
  void ZeroRingFrom(uint32_t from);
  uint32_t Room() const;
  uint64_t Generation() const;
};
