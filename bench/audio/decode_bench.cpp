// Decoding a 60-second WMA v2 stream (44.1 kHz stereo, made by the ffmpeg command) whole
// through the media reader — its thread, requests, delivery clock and callbacks — against
// libavcodec decoding the same bytes alone in a plain loop, with the same conversion to
// 16-bit PCM, the two as one pair (interleaved, alternating, both on the process's CPU
// clock, which counts the reader's own thread) with both outputs checked byte for byte.
// Both sides run on the one processor the program starts on (kOnOneProcessor): unpinned,
// where the reader's thread happened to wake moved single pairs from 0.7 to 1.8.
// Goal: within 1.2 × the peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "audio/audio_stream.h"
#include "pair.h"
#include "platform/ffmpeg/media_reader_ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace {

const bool kOnOneProcessor = PinToThisProcessor();

// The encoder runs once, on the first call; later calls return the same bytes. Both benchmarks
// call this before their timed loop, so encoding is never measured and both sides decode identical
// input.
const std::string& Fixture() {
  static std::string bytes = [] {
    std::string path = "/tmp/tpx_bench_60s_" + std::to_string(::getpid()) + ".wma";
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                      "'sine=frequency=440:sample_rate=44100:duration=60' -ac 2 -c:a wmav2 -b:a 128k '" + path + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // The whole file is already in the stream, so decoding reads from memory and no disk access
    // enters the timings.
    std::remove(path.c_str());
    return s.str();
  }();
  return bytes;
}

struct Memory {
  const std::string* data;
  size_t pos = 0;
};
// Serves libavformat from the string. A short last read is normal, and the end must be reported as
// AVERROR_EOF, not 0. For 40000 bytes and requests of 32768, it returns 32768, then 7232, then
// AVERROR_EOF.
int Read(void* opaque, uint8_t* buf, int size) {
  auto* m = static_cast<Memory*>(opaque);
  size_t n = std::min(m->data->size() - m->pos, static_cast<size_t>(size));
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buf, m->data->data() + m->pos, n);
  m->pos += n;
  return static_cast<int>(n);
}

void PeerDecode(const std::string& data, std::vector<uint8_t>& pcm) {
  {
    pcm.clear();
    Memory mem{&data};
    auto* io = avio_alloc_context(static_cast<uint8_t*>(av_malloc(32768)), 32768, 0, &mem, &Read, nullptr, nullptr);
    AVFormatContext* fmt = avformat_alloc_context();
    fmt->pb = io;
    avformat_open_input(&fmt, nullptr, nullptr, nullptr);
    avformat_find_stream_info(fmt, nullptr);
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    SwrContext* swr = nullptr;
    AVChannelLayout out;
    av_channel_layout_default(&out, 2);
    swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, ctx->sample_rate, &ctx->ch_layout, ctx->sample_fmt,
                        ctx->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(ctx, frame) >= 0) {
        size_t at = pcm.size();
        pcm.resize(at + static_cast<size_t>(frame->nb_samples) * 4);
        uint8_t* dst = pcm.data() + at;
        int got = swr_convert(swr, &dst, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
        pcm.resize(at + static_cast<size_t>(std::max(got, 0)) * 4);
      }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == stream && avcodec_send_packet(ctx, pkt) >= 0) drain();
      av_packet_unref(pkt);
    }
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    swr_free(&swr);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
}

void BM_MediaReaderDecode60sWma(benchmark::State& state) {
  const std::string& data = Fixture();
  HAudioDecoder decoder;
  FfmpegMediaReaderFactory factory;
  decoder.reader = factory.CreateReader();
  std::vector<uint8_t> pcm;
  bool ok = true;
  MeasurePair(
      state,
      [&] {
        ok &= decoder.Decode(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        benchmark::DoNotOptimize(decoder.pcm.data());
      },
      [&] {
        PeerDecode(data, pcm);
        benchmark::DoNotOptimize(pcm.data());
      },
      2, 1.2,
      [&] { return ok && !pcm.empty() && decoder.pcm.size() == pcm.size() && std::memcmp(decoder.pcm.data(), pcm.data(), pcm.size()) == 0; });
  state.counters["pcm_bytes"] = static_cast<double>(decoder.pcm.size());
  state.SetLabel("decode 60 s of WMA through the media reader (peer: libavcodec alone)");
}
BENCHMARK(BM_MediaReaderDecode60sWma)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
