// Compressed blocks: Unpack and the PackToFile compressor (PackTo, the same code without the
// file write) paired with zlib's own uncompress and compress2 at level 9 (see pair.h), on the
// same 4 MiB of image-like data (smooth gradients, flat areas, a noisy photo-like region,
// text-like runs).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "pair.h"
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

// The compressor: PackTo against compress2 at level 9 into a buffer made once (no fill per
// call); both results must unpack to the data.
void BM_PackTo(benchmark::State& state) {
  state.SetLabel("pack 4 MiB (peer: zlib compress2 -9)");
  HHeapBlock src = DataBlock();
  HHeapBlock out;
  std::vector<uint8_t> z(compressBound(uLong(Data().size())));
  uLongf zSize = 0;
  auto ours = [&] { src.PackTo(out, nullptr, 0); };
  auto peer = [&] {
    zSize = uLongf(z.size());
    compress2(z.data(), &zSize, Data().data(), uLong(Data().size()), 9);
  };
  MeasurePair(state, ours, peer, 2, 1.1, [&] {
    HHeapBlock back;
    back.Unpack(out);
    std::vector<uint8_t> plain(Data().size());
    uLongf size = uLongf(plain.size());
    return back.size == src.size && std::memcmp(back.data, src.data, size_t(src.size)) == 0 &&
           uncompress(plain.data(), &size, z.data(), zSize) == Z_OK && plain == Data();
  });
  state.counters["size_vs_zlib"] = double(out.size) / double(zSize);
}
BENCHMARK(BM_PackTo)->Iterations(1);

// Unpack against zlib's uncompress of the same data; both must give the data back.
void BM_Unpack(benchmark::State& state) {
  state.SetLabel("unpack 4 MiB (peer: zlib uncompress)");
  HHeapBlock src = DataBlock(), packed;
  src.PackTo(packed, nullptr, 0);
  HHeapBlock out;
  std::vector<uint8_t> z(compressBound(uLong(Data().size())));
  uLongf zSize = uLongf(z.size());
  compress2(z.data(), &zSize, Data().data(), uLong(Data().size()), 9);
  std::vector<uint8_t> plain(Data().size());
  auto ours = [&] { out.Unpack(packed); };
  auto peer = [&] {
    uLongf size = uLongf(plain.size());
    uncompress(plain.data(), &size, z.data(), zSize);
  };
  MeasurePair(state, ours, peer, 5, 1.1, [&] {
    return out.size == src.size && std::memcmp(out.data, src.data, size_t(src.size)) == 0 && plain == Data();
  });
}
BENCHMARK(BM_Unpack)->Iterations(1);

}  // namespace
