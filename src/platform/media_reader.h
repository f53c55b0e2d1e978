// MediaReader: decodes one compressed audio file held in memory into PCM, asynchronously, on
// a thread of its own. Each request (Open, Start, Stop, Close) returns at once; its outcome
// arrives later as a status callback on the reader's thread, in the order the requests were
// made. Between Started and EndOfData the decoded PCM arrives through OnSample, as 16-bit
// samples at the file's own rate, mono or stereo (more channels are mixed down to two).
//
// With the user-provided clock on, the reader delivers samples only up to the time last given
// to DeliverTime (100-ns units from the start of the data) and calls OnTime when it gets
// there; the caller's OnTime may give it more time at once. A callback may block (OnSample
// waits for room), and may make new requests; it must not wait for their status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/sound_output.h"

enum class MediaStatus { Opened, Started, EndOfData, Stopped, Closed, Error };

struct MediaReaderCallback {
  virtual ~MediaReaderCallback() = default;
  virtual void OnStatus(MediaStatus status) = 0;
  // Decoded PCM in the output format, `bytes` bytes (whole frames).
  virtual void OnSample(const uint8_t* data, uint32_t bytes) = 0;
  // Delivery has reached `time` (100-ns units), the time last given to DeliverTime.
  virtual void OnTime(uint64_t time) = 0;
};

struct MediaReader {
  virtual ~MediaReader() = default;
  // Opens the `size` bytes at `data`, which stay valid and unchanged until Closed; reports
  // Opened, or Error when the data cannot be decoded. False when the request cannot be made.
  virtual bool Open(const uint8_t* data, size_t size, MediaReaderCallback* callback) = 0;
  // The PCM format of the decoded output; valid after Opened.
  virtual bool GetOutputFormat(WaveFormat& format) = 0;
  virtual void SetUserProvidedClock(bool on) = 0;
  // Decodes from the start of the data: Started, samples, then EndOfData.
  virtual void Start() = 0;
  // Stops delivering: Stopped.
  virtual void Stop() = 0;
  // Releases the data: Closed.
  virtual void Close() = 0;
  virtual void DeliverTime(uint64_t time) = 0;
};

struct MediaReaderFactory {
  virtual ~MediaReaderFactory() = default;
  // A new reader, or null when none can be made.
  virtual std::unique_ptr<MediaReader> CreateReader() = 0;
};
