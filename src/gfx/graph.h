// HGraph: a 32-bit pixel surface shared by two kinds of drawing without copying. The engine's
// pixel loops read and write `pixels` directly (4 bytes a pixel: blue, green, red, alpha; rows
// top to bottom, stride width × 4); a pixman image laid over the same memory serves the
// transformed draws. Owns that memory, the pixman image, the clip rectangle, the tint
// percentages and the name of the visual data last loaded. Also owns the visual data format
// ("TPXG": header, kinds 0–3) and the saved form of one graph.
#pragma once

#include <cstdint>

#include "res/hstring.h"

struct HByteBuffer;
struct HPackManager;
union pixman_image;

// The pixel formats a graph's memory is handed out under (the values are the identifiers the
// saved games and the tools know them by).
enum HPixelFormat : int32_t {
  PixelFormat32bppRGB = 0x22009,     // opaque: kind-0 pictures, the back buffer, the work graph
  PixelFormat32bppPARGB = 0xE200B,   // premultiplied alpha: kind-1 pictures
  PixelFormat32bppARGB = 0x26200A,   // straight alpha: blank restored graphs, text surfaces
};

// Visual data layout.
inline constexpr int32_t kVisualHeaderSize = 32;
enum HVisualKind : uint16_t {
  kVisualRGB = 0,    // 3 bytes a pixel, B,G,R
  kVisualPARGB = 1,  // 4 bytes a pixel, B,G,R,A premultiplied
  kVisualParts = 2,  // frames × height × width × 4 bytes
  kVisualMask = 3,   // 1 byte a pixel
};

// The header fields, decoded. `Parse` checks a buffer against the header and the payload
// length the header announces.
struct HVisualHeader {
  uint16_t kind = 0;
  int16_t width = 0;
  int16_t height = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t originX = 0;
  int16_t originY = 0;
  int16_t frames = 0;

  // True if `data` starts with the magic "TPXG" and holds a full header.
  static bool HasMagic(const uint8_t* data, int32_t size);
  // Reads the header (the caller has checked HasMagic).
  static HVisualHeader Read(const uint8_t* data);
  // Payload bytes the header announces for its kind; -1 for an undefined kind, or when a
  // dimension (or the frame count of PARTS data) is zero or negative.
  int64_t PayloadSize() const;
  // Write a header into 32 bytes (reserved bytes 0).
  void Write(uint8_t* out) const;
};

// What a resource is loaded as, for the explanation of a refusal.
enum class HVisualUse { Picture, Parts, Mask };

// Records, for the fatal error's standard-error line, why the data found for `request` is not
// visual data that `use` can take: what the file is, and what to do. Nothing when the data is
// fine (the load failed for another reason, such as memory). A mask must be maskWidth x
// maskHeight.
void ExplainRefusedVisual(const HPackManager& packs, const char* request, HVisualUse use, int maskWidth = 0,
                          int maskHeight = 0);

struct HGraph {
  pixman_image* image = nullptr;  // over `pixels`; absent while not `allocated`
  // Colour matrix for transformed draws into this graph: only [3][3] (the alpha factor) is
  // ever changed from the identity; it keeps the last value a draw set.
  float colorMatrix[5][5] = {};
  uint8_t tintRed = 100;
  uint8_t tintGreen = 100;
  uint8_t tintBlue = 100;
  bool allocated = false;
  bool hasAlpha = false;
  bool fromFile = false;
  uint32_t* pixels = nullptr;  // owned, 64-byte aligned, width × height pixels
  HString name;
  int16_t width = 0;
  int16_t height = 0;
  int16_t offsetX = 0;
  int16_t offsetY = 0;
  int16_t originX = 0;
  int16_t originY = 0;
  int16_t clipLeft = 0;
  int16_t clipTop = 0;
  int16_t clipRight = 0;
  int16_t clipBottom = 0;
  HPixelFormat format = PixelFormat32bppRGB;
  // Bumped by everything that changes the pixels or the shape of the surface (loading,
  // creating, freeing, tinting, every draw into it, and direct writers such as the text
  // stylers and the parts): the renderer redraws only what changed since the last frame.
  uint64_t revision = 0;

  HGraph();
  HGraph(const HGraph&) = delete;
  HGraph& operator=(const HGraph&) = delete;
  ~HGraph();

  // A fresh surface of that size, cleared to transparent black; offsets and origin 0, clip
  // the whole surface, not fromFile, hasAlpha. Raises HAllocException when the memory is not
  // there, and refuses sizes of zero or below (see graph.cpp).
  void CreateSurface(int16_t w, int16_t h, HPixelFormat pixelFormat);
  void FreeSurface();
  // Loads visual data of kind 0 or 1 through the pack manager; raises HException for any
  // other content. `name` is replaced first in every case.
  void LoadVisual(HPackManager& packs, const char* request);
  // Builds the surface from visual data already in memory (the part of LoadVisual after the
  // resource is read); `request` names it in messages.
  void LoadVisualData(const uint8_t* data, int32_t size, const char* request);
  // If fromFile: TintPixels over all pixels and record the percentages. Otherwise nothing.
  void Tint(int red, int green, int blue);

  void SaveGraph(HByteBuffer& out) const;
  void RestoreGraph(HByteBuffer& in, HPackManager& packs);

  // Marks the pixels as changed; whoever writes them other than through the drawing
  // operations of render.h calls this.
  void Touch() { ++revision; }

  int32_t Stride() const { return width * 4; }
  uint32_t* Row(int y) { return pixels + y * width; }
  const uint32_t* Row(int y) const { return pixels + y * width; }
};

// Per colour byte with percentage k and the pixel's alpha A: k < 100 scales down, k > 100
// moves towards A, 100 leaves it; alpha is never changed.
void TintPixels(uint32_t* pixels, int red, int green, int blue, int32_t count);
