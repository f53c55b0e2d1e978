// Small builders for the graphics tests: pixels by bytes, tiny graphs, sprite records, visual
// data in memory and on disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/graph.h"
#include "gfx/scene.h"
#include "res/exception.h"
#include "sprite_prim.h"

constexpr uint32_t Px(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }

// A w × h graph holding `pixels` (row by row); `alpha` says whether it is premultiplied.
inline void MakeGraph(HGraph& g, int w, int h, bool alpha, const std::vector<uint32_t>& pixels) {
  g.CreateSurface(int16_t(w), int16_t(h), alpha ? PixelFormat32bppPARGB : PixelFormat32bppRGB);
  g.hasAlpha = alpha;
  for (int i = 0; i < w * h; ++i) g.pixels[i] = pixels.size() == 1 ? pixels[0] : pixels[i];
}

inline std::vector<uint32_t> Pixels(const HGraph& g) { return std::vector<uint32_t>(g.pixels, g.pixels + g.width * g.height); }

// Visual data bytes: header then payload.
inline std::vector<uint8_t> Visual(uint16_t kind, int w, int h, const std::vector<uint8_t>& payload, int x = 0,
                                   int y = 0, int ox = 0, int oy = 0, int frames = 0) {
  HVisualHeader hd;
  hd.kind = kind;
  hd.width = int16_t(w);
  hd.height = int16_t(h);
  hd.x = int16_t(x);
  hd.y = int16_t(y);
  hd.originX = int16_t(ox);
  hd.originY = int16_t(oy);
  hd.frames = int16_t(frames);
  std::vector<uint8_t> out(kVisualHeaderSize);
  hd.Write(out.data());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Kind-1 data from premultiplied pixels.
inline std::vector<uint8_t> VisualPARGB(int w, int h, const std::vector<uint32_t>& px, int x = 0, int y = 0) {
  std::vector<uint8_t> payload(px.size() * 4);
  std::memcpy(payload.data(), px.data(), payload.size());
  return Visual(kVisualPARGB, w, h, payload, x, y);
}

// The message an exception carries, or "" when `f` raises none; the exception is freed.
template <class F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (HException* e) {
    std::string m = e->message;
    delete e;
    return m;
  }
  return "";
}

template <class... A>
std::string Format(const char* fmt, A... a) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, fmt, a...);
  return buffer;
}

// A fresh folder under the build tree for one test.
inline std::filesystem::path TempFolder(const std::string& name) {
  auto dir = std::filesystem::path(TPX_BINARY_DIR) / "tests" / "gfx" / "tmp" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
