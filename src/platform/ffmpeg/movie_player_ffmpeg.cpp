// The movie player on FFmpeg: the file is demuxed and decoded from the engine's FileReader
// (so a movie is read exactly where game data may be read), pictures are scaled with
// libswscale into the game area's size with their proportions kept and black bars, sound is
// resampled to 44 100 Hz stereo 16-bit and written into a looping ring buffer of the sound
// output at full volume.
//
// Timing: the ring's play cursor is the clock while sound plays (pictures follow what is
// heard); without sound, or once it has ended, the clock runs on from there in real time.
// A picture is shown when its time has come; one whose successor is due as well is dropped
// rather than letting the movie fall behind.
//
// Real time: one thread demuxes and decodes, one presents (shows pictures, keeps the ring
// topped up and notices the end). The decoder holds the lock through a burst of packets, so
// it also shows what has fallen due between two packets: a picture is never late only
// because the presenter was waiting for the lock. Virtual time (--step runs): no threads; Advance does the
// same work for its step, so a run is exact.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/file.h"
#include "platform/movie_player.h"
#include "platform/sound_output.h"
#include "res/memory.h"

namespace {

constexpr int kOutRate = 44100;
constexpr int kOutBytesPerSecond = kOutRate * 4;  // stereo, 16-bit
constexpr uint32_t kRingBytes = kOutBytesPerSecond;  // one second of sound ahead at most
constexpr int kIoBufferSize = 32 * 1024;
// Pictures decoded ahead: the usual limit, and the most kept while sound runs low (the
// oldest is dropped beyond it, so the demuxer can always reach the next sound).
constexpr size_t kSoftQueue = 12;
constexpr size_t kHardQueue = 48;
constexpr int64_t kLowSoundMs = 250;
// A file whose pictures and sound end this much before its stated length was cut short.
constexpr int64_t kCutShortMs = 500;
// A play cursor that has not moved for this long while sound is waiting has stalled.
constexpr int64_t kStallMs = 750;
// The decoder's own pictures counted in the memory budget: the one being decoded, the one it
// refers to, the one handed out and one more the decoder keeps back.
constexpr int64_t kDecoderPictures = 4;

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string PicturesTooLarge(int width, int height) {
  return "its pictures of " + std::to_string(width) + " x " + std::to_string(height) + " do not fit in the memory budget";
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// FFmpeg reads through the engine's file reader.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  auto* file = static_cast<FileReader*>(opaque);
  const int64_t n = file->Read(buffer, size);
  return n > 0 ? static_cast<int>(n) : AVERROR_EOF;
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
  auto* file = static_cast<FileReader*>(opaque);
  const int64_t size = file->Size();
  if (whence & AVSEEK_SIZE) return size;
  int64_t target = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_END: target = size + offset; break;
    default: return -1;  // SEEK_CUR is not needed: FFmpeg tracks the position itself
  }
  if (target < 0 || target > size || !file->Seek(target)) return -1;
  return target;
}

struct Picture {
  int64_t timeMs = 0;
  std::vector<uint32_t> pixels;
};

// One open movie: the demuxer, the decoders, the converters and what has been decoded.
class Session {
 public:
  Session(std::unique_ptr<FileReader> file, int width, int height) : file_(std::move(file)), width_(width), height_(height) {}
  ~Session() { Close(); }

  // Opens the container and the decoders; false with the reason when nothing can be played.
  bool Open(std::string& reason);

  // Reads one packet and decodes it: pictures go to the queue, sound to `pendingSound`.
  // False once the file has ended (everything is then flushed out of the decoders).
  bool DecodeOne();

  bool HasVideo() const { return videoIndex_ >= 0; }
  bool HasAudio() const { return audioIndex_ >= 0; }
  bool Ended() const { return ended_; }
  const std::string& Failure() const { return failure_; }
  int64_t PicturesDecoded() const { return picturesDecoded_; }
  // Where the last picture decoded so far ends: its time plus its duration (-1 before any).
  int64_t VideoEndMs() const { return videoEndMs_; }

  // Decoded pictures not yet shown, in time order (guarded by the player's mutex). Every
  // picture buffer of the movie (queued, spare or shown) is counted in the memory budget
  // from its allocation to the end of the session.
  std::deque<Picture> queue;
  // Spare picture buffers, so steady playback allocates nothing.
  std::vector<Picture> spare;
  // Sound converted and not yet written into the ring, and the milliseconds of sound decoded.
  std::vector<uint8_t> pendingSound;
  size_t pendingOffset = 0;
  int64_t soundBytesDecoded = 0;

 private:
  void Close();
  bool OpenDecoder(int index, AVCodecContext** context);
  void DecodePacket(AVCodecContext* context, const AVPacket* packet, bool video);
  void TakeVideoFrame();
  void TakeAudioFrame();
  int64_t FrameTimeMs(const AVFrame* frame, const AVStream* stream);
  int64_t FrameDurationMs(const AVFrame* frame, AVStream* stream);
  // Counts the decoder's pictures of `width` × `height` in `format` in the memory budget (more
  // when a picture grows); false when they do not fit.
  bool CountDecoderPictures(int width, int height, int format);
  // A buffer for the next scaled picture: a spare one, or a new one counted in the budget;
  // false when none fits.
  bool TakePictureBuffer(Picture& picture);

  std::unique_ptr<FileReader> file_;
  int width_, height_;
  AVFormatContext* format_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  SwsContext* scaler_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int videoIndex_ = -1;
  int audioIndex_ = -1;
  int64_t lastVideoMs_ = -1;
  int64_t videoEndMs_ = -1;
  bool ended_ = false;
  std::string failure_;
  int64_t picturesDecoded_ = 0;
  int damagedPackets_ = 0;
  int64_t decoderBytes_ = 0;  // counted for the decoder's own pictures
  int64_t pictureBytes_ = 0;  // counted for the scaled picture buffers
};

bool Session::Open(std::string& reason) {
  uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!ioBuffer) return reason = "out of memory", false;
  io_ = avio_alloc_context(ioBuffer, kIoBufferSize, 0, file_.get(), ReadPacket, nullptr, SeekFile);
  if (!io_) {
    av_free(ioBuffer);
    return reason = "out of memory", false;
  }
  format_ = avformat_alloc_context();
  if (!format_) return reason = "out of memory", false;
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  int rc = avformat_open_input(&format_, nullptr, nullptr, nullptr);
  if (rc < 0) {
    format_ = nullptr;  // freed by the failed open
    return reason = "not a movie FFmpeg can read (" + ErrorText(rc) + ")", false;
  }
  // Reading the stream information decodes the first pictures: a size the container's header
  // gives already is counted (or refused) before that.
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const AVCodecParameters* par = format_->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && !CountDecoderPictures(par->width, par->height, par->format))
      return reason = PicturesTooLarge(par->width, par->height), false;
  }
  rc = avformat_find_stream_info(format_, nullptr);
  if (rc < 0) return reason = "no stream information (" + ErrorText(rc) + ")", false;
  videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  audioIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (videoIndex_ >= 0 && !OpenDecoder(videoIndex_, &video_)) videoIndex_ = -1;
  if (video_) {
    // Known from the header before a packet is decoded: a movie whose pictures alone would
    // pass the budget is refused, and the game goes on.
    const AVCodecParameters* par = format_->streams[videoIndex_]->codecpar;
    if (!CountDecoderPictures(par->width, par->height, par->format))
      return reason = PicturesTooLarge(par->width, par->height), false;
  }
  if (audioIndex_ >= 0 && !OpenDecoder(audioIndex_, &audio_)) audioIndex_ = -1;
  if (videoIndex_ < 0 && audioIndex_ < 0) return reason = "no video or audio stream FFmpeg can decode", false;
  if (audio_) {
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    rc = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kOutRate, &audio_->ch_layout,
                             audio_->sample_fmt, audio_->sample_rate, 0, nullptr);
    if (rc < 0 || swr_init(resampler_) < 0) {
      avcodec_free_context(&audio_);
      audioIndex_ = -1;
      if (videoIndex_ < 0) return reason = "the sound cannot be converted", false;
    }
  }
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!frame_ || !packet_) return reason = "out of memory", false;
  return true;
}

bool Session::OpenDecoder(int index, AVCodecContext** context) {
  const AVStream* stream = format_->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return false;
  if (avcodec_parameters_to_context(c, stream->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return false;
  }
  *context = c;
  return true;
}

bool Session::CountDecoderPictures(int width, int height, int format) {
  if (width <= 0 || height <= 0) return true;  // not known yet: counted at the first picture
  int64_t bytes = format >= 0 ? av_image_get_buffer_size(static_cast<AVPixelFormat>(format), width, height, 32) : -1;
  if (bytes <= 0) bytes = int64_t(width) * height * 4;
  const int64_t need = bytes * kDecoderPictures;
  if (need <= decoderBytes_) return true;
  if (!TryReserveMemory(size_t(need - decoderBytes_))) return false;
  decoderBytes_ = need;
  return true;
}

bool Session::TakePictureBuffer(Picture& picture) {
  const size_t pixels = size_t(width_) * height_;
  if (!spare.empty()) {
    picture = std::move(spare.back());
    spare.pop_back();
    // A buffer whose memory went to the view (see PresentDue) comes back empty.
    if (picture.pixels.capacity() >= pixels) return true;
  }
  if (!TryReserveMemory(pixels * 4)) return false;
  try {
    picture.pixels.reserve(pixels);
  } catch (const std::bad_alloc&) {
    ReleaseMemory(pixels * 4);
    return false;
  }
  pictureBytes_ += int64_t(pixels) * 4;
  return true;
}

void Session::Close() {
  ReleaseMemory(size_t(decoderBytes_ + pictureBytes_));
  decoderBytes_ = pictureBytes_ = 0;
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  swr_free(&resampler_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  if (format_) avformat_close_input(&format_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

bool Session::DecodeOne() {
  if (ended_) return false;
  const int rc = av_read_frame(format_, packet_);
  if (rc < 0) {
    // The end of the file, or a file cut short: what was decoded plays, then the movie ends.
    if (rc != AVERROR_EOF && !(format_->pb && avio_feof(format_->pb))) failure_ = ErrorText(rc);
    if (video_) DecodePacket(video_, nullptr, true);
    if (audio_) DecodePacket(audio_, nullptr, false);
    ended_ = true;
    // A file cut short ends well before the length its header gives: what there is plays,
    // and the end is reported as an error.
    const int64_t reached = std::max(videoEndMs_, soundBytesDecoded * 1000 / kOutBytesPerSecond);
    const int64_t length = format_->duration != AV_NOPTS_VALUE ? format_->duration / 1000 : -1;
    char text[128];
    if (failure_.empty() && length > 0 && reached + kCutShortMs < length) {
      std::snprintf(text, sizeof text, "the file ends at %.1f s of its %.1f s", reached / 1000.0, length / 1000.0);
      failure_ = text;
    } else if (failure_.empty() && damagedPackets_ > 0) {
      std::snprintf(text, sizeof text, "the file is damaged or cut short: it ends at %.1f s, %d packets could not be decoded",
                    reached / 1000.0, damagedPackets_);
      failure_ = text;
    }
    return false;
  }
  if (packet_->stream_index == videoIndex_) DecodePacket(video_, packet_, true);
  else if (packet_->stream_index == audioIndex_) DecodePacket(audio_, packet_, false);
  av_packet_unref(packet_);
  return true;
}

void Session::DecodePacket(AVCodecContext* context, const AVPacket* packet, bool video) {
  // A damaged packet is skipped (and counted); the decoder conceals what it can.
  if (avcodec_send_packet(context, packet) < 0 && packet) {
    ++damagedPackets_;
    return;
  }
  while (avcodec_receive_frame(context, frame_) >= 0) {
    if (video) TakeVideoFrame();
    else TakeAudioFrame();
    av_frame_unref(frame_);
  }
}

int64_t Session::FrameTimeMs(const AVFrame* frame, const AVStream* stream) {
  int64_t ts = frame->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) return -1;
  if (stream->start_time != AV_NOPTS_VALUE) ts -= stream->start_time;
  return av_rescale_q(ts, stream->time_base, AVRational{1, 1000});
}

// How long a picture stays: the duration its packet gives, else one step of the stream's
// frame rate (40 ms when there is none).
int64_t Session::FrameDurationMs(const AVFrame* frame, AVStream* stream) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
  const int64_t duration = frame->duration;
#else
  const int64_t duration = frame->pkt_duration;
#endif
  if (duration > 0) return av_rescale_q(duration, stream->time_base, AVRational{1, 1000});
  const AVRational rate = av_guess_frame_rate(format_, stream, const_cast<AVFrame*>(frame));
  return rate.num > 0 ? av_rescale(1000, rate.den, rate.num) : 40;
}

void Session::TakeVideoFrame() {
  AVStream* stream = format_->streams[videoIndex_];
  int64_t t = FrameTimeMs(frame_, stream);
  const int64_t duration = FrameDurationMs(frame_, stream);
  if (t < 0 || t < lastVideoMs_) {
    const AVRational rate = av_guess_frame_rate(format_, stream, frame_);
    const int64_t step = rate.num > 0 ? av_rescale(1000, rate.den, rate.num) : 40;
    t = lastVideoMs_ < 0 ? 0 : lastVideoMs_ + step;
  }
  lastVideoMs_ = t;
  // A damaged duration must not hold the last picture past the movie's stated length.
  int64_t end = t + duration;
  if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
    end = std::min(end, std::max(format_->duration / 1000, t + 40));
  videoEndMs_ = std::max(videoEndMs_, end);

  // The picture's place: the whole area, its proportions kept (the sample aspect counted).
  AVRational sar = frame_->sample_aspect_ratio.num > 0 ? frame_->sample_aspect_ratio : AVRational{1, 1};
  const int64_t shownW = int64_t(frame_->width) * sar.num;
  const int64_t shownH = int64_t(frame_->height) * sar.den;
  int w = width_, h = height_;
  if (shownW * height_ > shownH * width_) h = static_cast<int>(std::max<int64_t>(1, shownH * width_ / shownW));
  else w = static_cast<int>(std::max<int64_t>(1, shownW * height_ / shownH));
  const int x = (width_ - w) / 2, y = (height_ - h) / 2;

  if (!CountDecoderPictures(frame_->width, frame_->height, frame_->format)) {
    // The pictures grew past the budget: the movie ends here, with its reason.
    failure_ = PicturesTooLarge(frame_->width, frame_->height);
    ended_ = true;
    return;
  }
  scaler_ = sws_getCachedContext(scaler_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format), w,
                                 h, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) return;
  Picture picture;
  // No room in the budget for another picture ahead: this one is let go, like a late one.
  if (!TakePictureBuffer(picture)) return;
  picture.timeMs = t;
  picture.pixels.assign(size_t(width_) * height_, 0xFF000000u);
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(picture.pixels.data() + size_t(y) * width_ + x), nullptr, nullptr, nullptr};
  int dstStride[4] = {width_ * 4, 0, 0, 0};
  sws_scale(scaler_, frame_->data, frame_->linesize, 0, frame_->height, dst, dstStride);
  ++picturesDecoded_;
  queue.push_back(std::move(picture));
  if (queue.size() > kHardQueue) {
    spare.push_back(std::move(queue.front()));
    queue.pop_front();
  }
}

void Session::TakeAudioFrame() {
  const int maxOut = swr_get_out_samples(resampler_, frame_->nb_samples);
  if (maxOut <= 0) return;
  const size_t base = pendingSound.size();
  pendingSound.resize(base + size_t(maxOut) * 4);
  uint8_t* out[1] = {pendingSound.data() + base};
  const int n = swr_convert(resampler_, out, maxOut, const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
  pendingSound.resize(base + size_t(std::max(n, 0)) * 4);
  soundBytesDecoded += int64_t(std::max(n, 0)) * 4;
}

class FfmpegMoviePlayer : public MoviePlayer {
 public:
  explicit FfmpegMoviePlayer(MovieFrameSink* sink) : sink_(sink) {}
  ~FfmpegMoviePlayer() override { Stop(); }

  bool Start(std::unique_ptr<FileReader> file, int width, int height, SoundOutput* sound, std::string& reason) override;
  void Stop() override;
  Event TakeEvent(std::string* reason) override;
  void SetVirtualTime(bool on) override { virtual_ = on; }
  void Advance(int milliseconds) override;
  int64_t FramesShown() const override { return shown_; }
  int64_t FramesDropped() const override { return dropped_; }

 private:
  void DecodeLoop();
  void PresentLoop();
  // Writes pending sound (then, after the end, silence) into the ring as far as there is
  // room; false when pending sound is left over.
  bool FeedRing();
  // The movie's clock in milliseconds; updates the count of sound bytes played.
  int64_t Clock();
  // Shows the last due picture, drops the earlier due ones; true when the movie is over.
  bool PresentDue(int64_t now);
  void Post(Event event, const std::string& reason);
  int64_t SoundBufferedMs();

  MovieFrameSink* sink_;
  SoundOutput* sound_ = nullptr;
  bool virtual_ = false;
  int width_ = 0, height_ = 0;

  std::unique_ptr<Session> session_;
  std::unique_ptr<SoundBuffer> ring_;
  std::mutex mutex_;  // the session's queues and the ring's bookkeeping
  std::condition_variable room_;
  std::thread decoder_, presenter_;
  std::atomic<bool> stop_{false};
  bool playing_ = false;

  // The ring: bytes written and played since the start, the cursor last seen.
  int64_t written_ = 0;
  int64_t played_ = 0;
  uint32_t lastCursor_ = 0;
  bool ringPlaying_ = false;
  bool soundFinished_ = false;
  int64_t stallSinceMs_ = -1;
  // The clock once no sound drives it: where it stood and when.
  int64_t freeBaseMs_ = 0;
  int64_t freeSinceMs_ = -1;
  int64_t virtualNow_ = 0;
  std::vector<uint32_t> showing_;

  std::mutex eventMutex_;
  Event event_ = Event::None;
  std::string eventReason_;
  std::atomic<int64_t> shown_{0}, dropped_{0};
};

bool FfmpegMoviePlayer::Start(std::unique_ptr<FileReader> file, int width, int height, SoundOutput* sound,
                              std::string& reason) {
  Stop();
  sound_ = sound;
  if (!file || width <= 0 || height <= 0) return reason = "nothing to play", false;
  auto session = std::make_unique<Session>(std::move(file), width, height);
  if (!session->Open(reason)) return false;
  session_ = std::move(session);
  width_ = width;
  height_ = height;
  written_ = played_ = 0;
  lastCursor_ = 0;
  ringPlaying_ = false;
  soundFinished_ = false;
  stallSinceMs_ = -1;
  freeBaseMs_ = 0;
  freeSinceMs_ = -1;
  virtualNow_ = 0;
  shown_ = dropped_ = 0;
  {
    std::lock_guard<std::mutex> lock(eventMutex_);
    event_ = Event::None;
    eventReason_.clear();
  }
  if (session_->HasAudio() && sound_) {
    WaveFormat format;  // 44 100 Hz stereo 16-bit, the defaults
    ring_ = sound_->CreateBuffer(format, kRingBytes);
    if (ring_) ring_->SetVolume(kSoundVolumeFull);
  }
  stop_ = false;
  playing_ = true;
  if (sink_) sink_->SetVisible(true);
  if (!virtual_) {
    decoder_ = std::thread([this] { DecodeLoop(); });
    presenter_ = std::thread([this] { PresentLoop(); });
  }
  return true;
}

void FfmpegMoviePlayer::Stop() {
  if (!playing_) return;
  stop_ = true;
  room_.notify_all();
  if (decoder_.joinable()) decoder_.join();
  if (presenter_.joinable()) presenter_.join();
  if (ring_) ring_->Stop();
  ring_.reset();
  // The picture on show is one of the session's buffers, counted with them.
  std::vector<uint32_t>().swap(showing_);
  session_.reset();
  if (sink_) sink_->SetVisible(false);
  playing_ = false;
}

MoviePlayer::Event FfmpegMoviePlayer::TakeEvent(std::string* reason) {
  std::lock_guard<std::mutex> lock(eventMutex_);
  const Event e = event_;
  if (reason) *reason = eventReason_;
  event_ = Event::None;
  eventReason_.clear();
  return e;
}

void FfmpegMoviePlayer::Post(Event event, const std::string& reason) {
  std::lock_guard<std::mutex> lock(eventMutex_);
  if (event_ != Event::None) return;
  event_ = event;
  eventReason_ = reason;
}

int64_t FfmpegMoviePlayer::SoundBufferedMs() { return (written_ - played_) * 1000 / kOutBytesPerSecond; }

bool FfmpegMoviePlayer::FeedRing() {
  Session& s = *session_;
  if (!ring_) {
    // No sound output: the sound is decoded and let go, its length still counts.
    written_ += int64_t(s.pendingSound.size() - s.pendingOffset);
    s.pendingSound.clear();
    s.pendingOffset = 0;
    return true;
  }
  int64_t room = int64_t(kRingBytes) - (written_ - played_);
  const bool ended = s.Ended();
  while (room > 0) {
    const size_t left = s.pendingSound.size() - s.pendingOffset;
    // After the end the ring is kept full of silence, so what was heard is never heard again.
    if (left == 0 && !ended) break;
    const uint32_t n = static_cast<uint32_t>(left > 0 ? std::min<int64_t>(int64_t(left), room) : room);
    void *a = nullptr, *b = nullptr;
    uint32_t na = 0, nb = 0;
    if (!ring_->Lock(static_cast<uint32_t>(written_ % kRingBytes), n, &a, &na, &b, &nb)) break;
    if (left > 0) {
      std::memcpy(a, s.pendingSound.data() + s.pendingOffset, na);
      if (b) std::memcpy(b, s.pendingSound.data() + s.pendingOffset + na, nb);
      s.pendingOffset += n;
    } else {
      std::memset(a, 0, na);
      if (b) std::memset(b, 0, nb);
    }
    ring_->Unlock(a, na, b, nb);
    if (left > 0) written_ += n;
    else break;  // silence does not count as sound written
    room -= n;
  }
  // On virtual time nothing waits: sound the output has not taken in time is let go (the
  // output is advanced with the clock, so this happens only when nobody listens).
  if (virtual_) s.pendingOffset = s.pendingSound.size();
  if (s.pendingOffset >= s.pendingSound.size()) {
    s.pendingSound.clear();
    s.pendingOffset = 0;
  }
  if (!ringPlaying_ && written_ > 0) {
    ring_->SetCurrentPosition(0);
    ring_->Play(true);
    ringPlaying_ = true;
  }
  return s.pendingSound.empty();
}

int64_t FfmpegMoviePlayer::Clock() {
  if (virtual_) return virtualNow_;
  const int64_t now = NowMs();
  if (ring_ && ringPlaying_ && !soundFinished_) {
    const uint32_t cursor = ring_->GetCurrentPosition();
    if (cursor != lastCursor_ || stallSinceMs_ < 0) stallSinceMs_ = now;
    played_ += (int64_t(cursor) - lastCursor_ + kRingBytes) % kRingBytes;
    lastCursor_ = cursor;
    const bool soundOver = session_->Ended() && session_->pendingSound.empty();
    // A sound device that stopped taking sound (a suspended server, a device on a clock that
    // does not move) must not hold the movie for ever: real time takes over.
    const bool stalled = now - stallSinceMs_ > kStallMs && played_ < written_;
    if (!stalled && (played_ < written_ || !soundOver)) {
      // An underrun (sound decoded late) holds the clock where the sound is.
      played_ = std::min(played_, written_);
      return played_ * 1000 / kOutBytesPerSecond;
    }
    // The sound has ended (or stalled): the clock runs on in real time from where it stood.
    soundFinished_ = true;
    freeBaseMs_ = std::min(played_, written_) * 1000 / kOutBytesPerSecond;
    freeSinceMs_ = now;
    ring_->Stop();
  }
  // No sound (yet, or at all): real time.
  if (freeSinceMs_ < 0) freeSinceMs_ = now;
  return freeBaseMs_ + (now - freeSinceMs_);
}

bool FfmpegMoviePlayer::PresentDue(int64_t now) {
  Session& s = *session_;
  Picture* due = nullptr;
  while (!s.queue.empty() && s.queue.front().timeMs <= now) {
    if (s.queue.size() >= 2 && s.queue[1].timeMs <= now) {
      s.spare.push_back(std::move(s.queue.front()));
      s.queue.pop_front();
      ++dropped_;
      continue;
    }
    due = &s.queue.front();
    break;
  }
  if (due) {
    showing_.swap(due->pixels);
    s.spare.push_back(std::move(s.queue.front()));
    s.queue.pop_front();
    ++shown_;
    room_.notify_all();
  }
  if (due && sink_) sink_->ShowFrame(showing_.data(), width_, height_);
  if (!s.Ended() || !s.queue.empty() || !s.pendingSound.empty()) return false;
  // Everything decoded has been shown; the movie ends when the last picture has been shown
  // for its whole duration and the sound has been heard too.
  const int64_t soundEnd = s.soundBytesDecoded * 1000 / kOutBytesPerSecond;
  return now >= std::max(soundEnd, s.VideoEndMs());
}

void FfmpegMoviePlayer::DecodeLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    Session& s = *session_;
    if (!FeedRing()) {
      room_.wait_for(lock, std::chrono::milliseconds(5));
      continue;
    }
    if (s.Ended()) break;
    // Enough pictures ahead: wait, unless the sound runs low and the demuxer must reach it.
    if (s.queue.size() >= kSoftQueue && (!ring_ || SoundBufferedMs() >= kLowSoundMs)) {
      room_.wait_for(lock, std::chrono::milliseconds(5));
      continue;
    }
    // The clock ran on while the last packet was decoded; the end is left to the presenter.
    PresentDue(Clock());
    s.DecodeOne();
  }
  // Keep the ring fed with silence until the player stops.
  while (!stop_) {
    FeedRing();
    room_.wait_for(lock, std::chrono::milliseconds(20));
  }
}

void FfmpegMoviePlayer::PresentLoop() {
  while (!stop_) {
    bool over;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      over = PresentDue(Clock());
    }
    if (over) {
      const std::string& failure = session_->Failure();
      if (failure.empty()) Post(Event::Complete, "");
      else Post(Event::ErrorAbort, failure);
      return;
    }
    room_.notify_all();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}

void FfmpegMoviePlayer::Advance(int milliseconds) {
  if (!playing_ || !virtual_) return;
  virtualNow_ += std::max(milliseconds, 0);
  Session& s = *session_;
  // Decode until the next picture lies beyond the clock and the sound reaches past it.
  const int64_t soundAhead = virtualNow_ + 500;
  while (!s.Ended() && FeedRing()) {
    const bool needPicture = s.HasVideo() && (s.queue.empty() || s.queue.back().timeMs <= virtualNow_);
    const bool needSound = s.HasAudio() && s.soundBytesDecoded * 1000 / kOutBytesPerSecond < soundAhead;
    if (!needPicture && !needSound) break;
    s.DecodeOne();
  }
  FeedRing();
  if (ring_) {
    const uint32_t cursor = ring_->GetCurrentPosition();
    played_ += (int64_t(cursor) - lastCursor_ + kRingBytes) % kRingBytes;
    lastCursor_ = cursor;
    played_ = std::min(played_, written_);
  }
  if (PresentDue(virtualNow_)) {
    if (s.Failure().empty()) Post(Event::Complete, "");
    else Post(Event::ErrorAbort, s.Failure());
  }
}

}  // namespace

std::unique_ptr<MoviePlayer> CreateMoviePlayer(MovieFrameSink* sink) {
  av_log_set_level(AV_LOG_QUIET);
  return std::make_unique<FfmpegMoviePlayer>(sink);
}
