// Conversion between PNG pictures and visual data ("TPXG"): the four kinds, with offsets,
// origin and frames. Used by `tpxtool image` and by the tests; errors are one-line texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/png.h"

struct ImageEncodeOptions {
  int kind = -1;          // 0 rgb, 1 rgba (premultiplied), 2 parts, 3 mask
  int frames = 0;         // parts from one strip: the number of equal frames (0: one per PNG)
  char strip = 0;         // 'v' vertical, 'h' horizontal, 0: vertical when the height divides
  int x = 0, y = 0;       // --offset: offsets (kinds 0, 1) or destination (kind 2)
  int originX = 0, originY = 0;
};

// Visual data from one or more pictures (several only for kind 2, one frame each).
bool EncodeVisual(const std::vector<PngImage>& pictures, const ImageEncodeOptions& options,
                  std::vector<uint8_t>& out, std::string& error);

// A picture from visual data: kinds 0, 1 as they are (alpha un-premultiplied), kind 2 as a
// vertical strip of its frames, kind 3 as grey. `info` describes the header in one line.
bool DecodeVisual(const std::vector<uint8_t>& data, PngImage& picture, bool& withAlpha, std::string& info,
                  std::string& error);
