// Compressed blocks: Unpack and the PackToFile compressor (PackTo, the same code without the
// file write) beside zlib's own uncompress and compress2 at level 9, on the same 4 MiB of
// image-like data (smooth gradients, flat areas, a noisy photo-like region, text-like runs).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "res/heap.h"

namespace {

std::vector<uint8_t> ImageLikeData() {
  const int width = 1024, height = 1024;  // 32-bit B,G,R,A pixels
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  std::mt19937 rng(42);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
      if (y < 256) {  // gradient sky
        p[0] = uint8_t(128 + y / 2), p[1] = uint8_t(x / 8), p[2] = uint8_t(y / 4), p[3] = 255;
      } else if (y < 512) {  // flat areas with edges
        uint8_t v = ((x / 64 + y / 64) & 1) ? 200 : 30;
        p[0] = v, p[1] = v, p[2] = uint8_t(v / 2), p[3] = 255;
      } else if (y < 832) {  // photo-like: gradient plus noise
        p[0] = uint8_t(x / 4 + rng() % 24), p[1] = uint8_t(y / 4 + rng() % 24), p[2] = uint8_t(rng() % 48 + 64), p[3] = 255;
      } else {  // sprite alpha with transparent runs
        bool inside = ((x - 512) * (x - 512) + (y - 928) * (y - 928)) < 80 * 80;
        uint32_t v = inside ? 0xFF80C0E0u : 0u;
        std::memcpy(p, &v, 4);
      }
    }
  return pixels;
}

const std::vector<uint8_t>& Data() {
  static std::vector<uint8_t> data = ImageLikeData();
  return data;
}

HHeapBlock DataBlock() {
  HHeapBlock b;
  b.Resize(int32_t(Data().size()));
  std::memcpy(b.data, Data().data(), Data().size());
  return b;
}

void BM_PackTo(benchmark::State& state) {
  HHeapBlock src = DataBlock();
  HHeapBlock out;
  for (auto _ : state) {
    src.PackTo(out, nullptr, 0);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * src.size);
  state.counters["ratio"] = double(src.size) / out.size;
}

void BM_ZlibCompress2(benchmark::State& state) {
  std::vector<uint8_t> out(compressBound(uLong(Data().size())));
  uLongf size = 0;
  for (auto _ : state) {
    size = uLongf(out.size());
    compress2(out.data(), &size, Data().data(), uLong(Data().size()), 9);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Data().size()));
  state.counters["ratio"] = double(Data().size()) / double(size);
}

void BM_Unpack(benchmark::State& state) {
  HHeapBlock src = DataBlock(), packed;
  src.PackTo(packed, nullptr, 0);
  HHeapBlock out;
  for (auto _ : state) {
    out.Unpack(packed);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Data().size()));
}

void BM_ZlibUncompress(benchmark::State& state) {
  std::vector<uint8_t> packed(compressBound(uLong(Data().size())));
  uLongf packedSize = uLongf(packed.size());
  compress2(packed.data(), &packedSize, Data().data(), uLong(Data().size()), 9);
  std::vector<uint8_t> out(Data().size());
  for (auto _ : state) {
    uLongf size = uLongf(out.size());
    uncompress(out.data(), &size, packed.data(), packedSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Data().size()));
}

}  // namespace

BENCHMARK(BM_PackTo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond);
