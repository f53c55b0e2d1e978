// PNG files for the tools, `--shot` and the golden-image tests: read any PNG as 32-bit
// B,G,R,A pixels with straight (not premultiplied) alpha, write 32-bit pixels as an RGB or
// RGBA PNG. Pixels in memory are uint32 0xAARRGGBB (bytes B, G, R, A); rows top to bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // width × height, straight alpha
};

// False with a one-line `error` when the file cannot be read or is not a PNG.
bool ReadPng(const char* path, PngImage& image, std::string& error);
// `stride` in bytes. Without alpha the fourth byte of each pixel is ignored and an RGB PNG is
// written. The file is written to a temporary name beside it and renamed over it (the path
// is a native one, even inside a game folder).
bool WritePng(const char* path, const uint32_t* pixels, int width, int height, int stride, bool withAlpha,
              std::string& error);
