// The FFmpeg media reader: requests queued to a worker thread, decoding with a delivery clock.
#include "platform/ffmpeg/media_reader_ffmpeg.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Decodes audio held in memory on one worker thread and passes 16-bit PCM to a callback. The
// public calls store values or queue requests under a mutex; the worker carries out requests in
// order, ahead of any decoding, and reports each outcome through the callback. While running, it
// alternates between decoding a batch and delivering it. With a user-provided clock, a batch waits
// until the delivered time has passed the batch's start time. An Open must have succeeded before
// Start can work.
enum class Request { Open, Start, Stop, Close, Quit };

// Callbacks run on the worker thread with mutex_ released, so they may call the public methods.
// They must not destroy the reader, since the destructor joins that thread.
class FfmpegMediaReader : public MediaReader {
 public:
  FfmpegMediaReader() = default;
  ~FfmpegMediaReader() override {
    {
      std::lock_guard lock(mutex_);
      // Pushed directly because Push would start a thread for a reader that was never used.
      // Requests queued earlier are still carried out, so the callback must live until the join.
      requests_.push_back(Request::Quit);
      cv_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
    // Only after the join, because Release touches fields that belong to the worker.
    Release();
  }

  // True means only that the request is queued; Opened or Error follows through the callback. The
  // data is not copied, so it must stay valid until the reader is closed or destroyed.
  bool Open(const uint8_t* data, size_t size, MediaReaderCallback* callback) override {
    if (!callback) return false;
    std::lock_guard lock(mutex_);
    pendingData_ = data;
    pendingSize_ = size;
    pendingCallback_ = callback;
    Push(Request::Open);
    return true;
  }
  bool GetOutputFormat(WaveFormat& format) override {
    std::lock_guard lock(mutex_);
    if (!opened_) return false;
    format = format_;
    return true;
  }
  void SetUserProvidedClock(bool on) override {
    std::lock_guard lock(mutex_);
    userClock_ = on;
  }
  void Start() override { Request1(Request::Start); }
  void Stop() override { Request1(Request::Stop); }
  void Close() override { Request1(Request::Close); }
  void DeliverTime(uint64_t time) override {
    std::lock_guard lock(mutex_);
    deliverTime_ = time;
    // Lets the worker call OnTime once more if the waiting batch is still not due at the new time.
    timeReported_ = false;
    cv_.notify_all();
  }

 private:
  void Request1(Request r) {
    std::lock_guard lock(mutex_);
    Push(r);
  }
  // Called with mutex_ held.
  void Push(Request r) {
    // The worker starts with the first request. It blocks on mutex_, which the caller holds, until
    // the request is in the queue.
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    requests_.push_back(r);
    cv_.notify_all();
  }

  void Work() {
    for (;;) {
      Request r;
      {
        std::unique_lock lock(mutex_);
        // A running reader also wakes for a clock value not yet reported, or a held batch would
        // never lead to OnTime. Once that is reported, it sleeps until DeliverTime, a request or a
        // switch of clock mode makes the condition true.
        cv_.wait(lock, [&] { return !requests_.empty() || (running_ && (CanDeliver() || !timeReported_)); });
        if (requests_.empty()) {
          // Step takes mutex_ itself, and decoding without it keeps the public calls from waiting.
          lock.unlock();
          Step();
          continue;
        }
        r = requests_.front();
        requests_.pop_front();
      }
      if (r == Request::Quit) return;
      Carry(r);
    }
  }

  // Called with mutex_ held: may the next decoded samples go out?
  bool CanDeliver() const { return !userClock_ || pendingTime_ < deliverTime_ || pcm_.empty(); }

  void Status(MediaStatus s) {
    if (callback_) callback_->OnStatus(s);
  }

  void Carry(Request r) {
    switch (r) {
      case Request::Open: {
        Release();
        {
          std::lock_guard lock(mutex_);
          // The worker works on its own copies, so a later Open call cannot change the data under
          // a decoder in use.
          data_ = pendingData_;
          size_ = pendingSize_;
          callback_ = pendingCallback_;
        }
        bool ok = OpenDecoder();
        // OpenDecoder may stop halfway; Release frees whatever it had created.
        if (!ok) Release();
        Status(ok ? MediaStatus::Opened : MediaStatus::Error);
        break;
      }
      case Request::Start:
        if (!format_ctx_) {
          Status(MediaStatus::Error);
          break;
        }
        // Start begins at the first sample each time, even after Stop, so the pair does not act as
        // pause and resume.
        Rewind();
        SetRunning(true);
        Status(MediaStatus::Started);
        break;
      case Request::Stop:
        SetRunning(false);
        Status(MediaStatus::Stopped);
        break;
      case Request::Close:
        SetRunning(false);
        // Release leaves callback_ set, which lets the Closed status still go out.
        Release();
        Status(MediaStatus::Closed);
        break;
      case Request::Quit:
        break;
    }
  }

  void SetRunning(bool on) {
    std::lock_guard lock(mutex_);
    running_ = on;
  }

  static int ReadPacket(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<FfmpegMediaReader*>(opaque);
    size_t left = self->size_ - self->pos_;
    // FFmpeg expects this code at the end of the data, not a count of 0.
    if (left == 0) return AVERROR_EOF;
    size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buf, self->data_ + self->pos_, n);
    self->pos_ += n;
    return static_cast<int>(n);
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FfmpegMediaReader*>(opaque);
    whence &= ~AVSEEK_FORCE;
    // A query for the total size, which must not move the position.
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(self->size_);
    int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(self->pos_)
                   : whence == SEEK_END ? static_cast<int64_t>(self->size_) : 0;
    int64_t to = base + offset;
    // A position equal to the size is allowed; the next read then reports the end.
    if (to < 0 || to > static_cast<int64_t>(self->size_)) return -1;
    self->pos_ = static_cast<size_t>(to);
    return to;
  }

  bool OpenDecoder() {
    pos_ = 0;
    constexpr int kIoSize = 32768;
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoSize));
    if (!ioBuffer) return false;
    // From here the context owns the buffer and FFmpeg may replace it, hence Release frees
    // io_->buffer and not this pointer.
    io_ = avio_alloc_context(ioBuffer, kIoSize, 0, this, &ReadPacket, nullptr, &Seek);
    if (!io_) {
      av_free(ioBuffer);
      return false;
    }
    format_ctx_ = avformat_alloc_context();
    if (!format_ctx_) return false;
    format_ctx_->pb = io_;
    format_ctx_->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&format_ctx_, nullptr, nullptr, nullptr) < 0) {
      format_ctx_ = nullptr;  // freed by the failed open
      return false;
    }
    if (avformat_find_stream_info(format_ctx_, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_ctx_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return false;
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_) return false;
    if (avcodec_parameters_to_context(codec_, format_ctx_->streams[stream_]->codecpar) < 0) return false;
    if (avcodec_open2(codec_, codec, nullptr) < 0) return false;
    if (codec_->sample_rate <= 0 || codec_->ch_layout.nb_channels <= 0) return false;
    // Mono stays mono and everything wider is mixed to stereo: 6 channels give 2. The sample rate
    // is kept.
    int channels = codec_->ch_layout.nb_channels >= 2 ? 2 : 1;
    AVChannelLayout out;
    av_channel_layout_default(&out, channels);
    if (swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, codec_->sample_rate, &codec_->ch_layout,
                            codec_->sample_fmt, codec_->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr_) < 0)
      return false;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) return false;
    std::lock_guard lock(mutex_);
    format_.formatTag = 1;
    format_.channels = static_cast<uint16_t>(channels);
    format_.samplesPerSec = static_cast<uint32_t>(codec_->sample_rate);
    format_.bitsPerSample = 16;
    // Stereo at 44100 Hz gives 4 bytes per frame and 176400 bytes per second.
    format_.blockAlign = static_cast<uint16_t>(channels * 2);
    format_.avgBytesPerSec = format_.samplesPerSec * format_.blockAlign;
    opened_ = true;
    return true;
  }

  void Rewind() {
    av_seek_frame(format_ctx_, stream_, 0, AVSEEK_FLAG_BACKWARD);
    // Drops frames the decoder still holds and lets it accept packets again after a drain.
    // Reopening the resampler likewise discards its leftover samples.
    avcodec_flush_buffers(codec_);
    swr_close(swr_);
    swr_init(swr_);
    drained_ = false;
    std::lock_guard lock(mutex_);
    framesOut_ = 0;
    pcm_.clear();
    pendingTime_ = 0;
  }

  // Works on a partly opened or already released reader, since each pointer is tested and is null
  // after its free. The format context goes before io_, because it reads through io_ and does not
  // free a custom one.
  void Release() {
    if (packet_) av_packet_free(&packet_);
    if (frame_) av_frame_free(&frame_);
    if (swr_) swr_free(&swr_);
    if (codec_) avcodec_free_context(&codec_);
    if (format_ctx_) avformat_close_input(&format_ctx_);
    if (io_) {
      av_freep(&io_->buffer);
      avio_context_free(&io_);
    }
    stream_ = -1;
    std::lock_guard lock(mutex_);
    opened_ = false;
    pcm_.clear();
  }

  // One step of a running reader: hands out the decoded PCM waiting, if the clock allows, or
  // decodes the next packet; at the end of the data reports EndOfData.
  void Step() {
    if (!pcm_.empty()) {
      Deliver();
      return;
    }
    if (drained_) {
      // Reached only with pcm_ empty, so the last samples are out before EndOfData. Clearing
      // running_ keeps the report from repeating.
      SetRunning(false);
      Status(MediaStatus::EndOfData);
      return;
    }
    Decode();
  }

  void Deliver() {
    uint64_t time;
    bool gated;
    {
      std::lock_guard lock(mutex_);
      time = pendingTime_;
      // A batch starting exactly at the delivered time is still held; the clock has to pass it.
      gated = userClock_ && time >= deliverTime_;
    }
    if (gated) {
      uint64_t reached;
      {
        std::lock_guard lock(mutex_);
        reached = deliverTime_;
        timeReported_ = true;  // once for each time given
      }
      if (callback_) callback_->OnTime(reached);
      return;  // the loop waits until the clock moves on or a request comes
    }
    std::vector<uint8_t> out;
    // The callback gets a buffer that is reused for later batches, so it must copy what it wants
    // to keep.
    out.swap(pcm_);
    if (callback_) callback_->OnSample(out.data(), static_cast<uint32_t>(out.size()));
    out.clear();
    if (pcm_.empty()) pcm_.swap(out);  // keep the memory
  }

  void Decode() {
    int r = av_read_frame(format_ctx_, packet_);
    // A read error is treated like the end of the data. The null packet makes the decoder give up
    // its delayed frames, which Step delivers before it sees drained_.
    if (r < 0) {
      avcodec_send_packet(codec_, nullptr);  // flush the decoder
      Receive();
      drained_ = true;
      return;
    }
    if (packet_->stream_index == stream_) {
      if (avcodec_send_packet(codec_, packet_) >= 0) Receive();
    }
    av_packet_unref(packet_);
  }

  void Receive() {
    while (avcodec_receive_frame(codec_, frame_) >= 0) {
      // This is an upper bound: pcm_ grows to it, then shrinks to the frames really converted,
      // none if the conversion fails.
      int outMax = swr_get_out_samples(swr_, frame_->nb_samples);
      if (outMax > 0) {
        size_t at = pcm_.size();
        pcm_.resize(at + static_cast<size_t>(outMax) * format_.blockAlign);
        uint8_t* dst = pcm_.data() + at;
        int got = swr_convert(swr_, &dst, outMax, const_cast<const uint8_t**>(frame_->extended_data),
                              frame_->nb_samples);
        pcm_.resize(at + static_cast<size_t>(std::max(got, 0)) * format_.blockAlign);
      }
      av_frame_unref(frame_);
    }
    std::lock_guard lock(mutex_);
    // Time is in units of 100 ns: 22050 earlier frames at 44100 Hz give 5000000, half a second.
    // Deriving it from the running total keeps rounding errors from adding up.
    pendingTime_ = framesOut_ * 10000000ull / format_.samplesPerSec;
    // Decode runs only with pcm_ empty, so its size is this batch alone.
    framesOut_ += pcm_.size() / format_.blockAlign;
  }

  // Guards the fields shared between the callers and the worker: requests, clock, running state,
  // format and the pending Open arguments.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Request> requests_;
  std::thread worker_;
  bool running_ = false;
  bool userClock_ = false;
  uint64_t deliverTime_ = 0;
  bool timeReported_ = false;  // OnTime has been called for deliverTime_
  uint64_t pendingTime_ = 0;  // the time of the first PCM frame waiting in pcm_
  // Frames decoded since the last Rewind, including those still waiting in pcm_.
  uint64_t framesOut_ = 0;
  std::vector<uint8_t> pcm_;  // decoded, not yet delivered (worker thread)
  bool opened_ = false;
  WaveFormat format_;

  const uint8_t* pendingData_ = nullptr;
  size_t pendingSize_ = 0;
  MediaReaderCallback* pendingCallback_ = nullptr;

  // Worker thread only.
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  MediaReaderCallback* callback_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ctx_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int stream_ = -1;
  // Set once the decoder is flushed at the end of the data; pcm_ may then still hold the last
  // batch.
  bool drained_ = false;
};

}  // namespace

std::unique_ptr<MediaReader> CreateFfmpegMediaReader() { return std::make_unique<FfmpegMediaReader>(); }

std::unique_ptr<MediaReader> FfmpegMediaReaderFactory::CreateReader() { return CreateFfmpegMediaReader(); }
