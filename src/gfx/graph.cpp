// HGraph: surfaces, visual data, tint and the saved form of one graph.
#include "gfx/graph.h"

#include <pixman.h>

#include <cstdlib>
#include <cstring>

#include "res/exception.h"
#include "res/heap.h"
#include "res/memory.h"
#include "res/messages.h"
#include "platform/log.h"
#include "res/explain.h"
#include "res/pack.h"

namespace {

// ビジュアルデータ(%s)が壊れています — visual data whose header does not fit its payload.
constexpr char kMsgVisualDataDamaged[] =
    "\x83r\x83W\x83\x85\x83" "A\x83\x8B\x83" "f\x81[\x83^(%s)\x82\xAA\x89\xF3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7";

int16_t ReadInt16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
void WriteInt16(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

pixman_format_code_t PixmanFormat(HPixelFormat format) {
  return format == PixelFormat32bppRGB ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8;
}

void ResetColorMatrix(float (&m)[5][5]) {
  for (auto& row : m)
    for (float& e : row) e = 0.0f;
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
}

}  // namespace

// ---- visual data header ----

bool HVisualHeader::HasMagic(const uint8_t* data, int32_t size) {
  return size >= 4 && data && std::memcmp(data, "TPXG", 4) == 0;
}

HVisualHeader HVisualHeader::Read(const uint8_t* d) {
  HVisualHeader h;
  h.kind = static_cast<uint16_t>(d[6] | (d[7] << 8));
  h.width = ReadInt16(d + 8);
  h.height = ReadInt16(d + 10);
  h.x = ReadInt16(d + 12);
  h.y = ReadInt16(d + 14);
  h.originX = ReadInt16(d + 16);
  h.originY = ReadInt16(d + 18);
  h.frames = ReadInt16(d + 20);
  return h;
}

int64_t HVisualHeader::PayloadSize() const {
  if (width <= 0 || height <= 0) return -1;
  const int64_t pixels = int64_t(width) * height;
  switch (kind) {
    case kVisualRGB: return pixels * 3;
    case kVisualPARGB: return pixels * 4;
    case kVisualParts: return frames > 0 ? pixels * 4 * frames : -1;
    case kVisualMask: return pixels;
    default: return -1;
  }
}

void HVisualHeader::Write(uint8_t* out) const {
  std::memset(out, 0, kVisualHeaderSize);
  std::memcpy(out, "TPXG", 4);
  out[6] = static_cast<uint8_t>(kind);
  out[7] = static_cast<uint8_t>(kind >> 8);
  WriteInt16(out + 8, width);
  WriteInt16(out + 10, height);
  WriteInt16(out + 12, x);
  WriteInt16(out + 14, y);
  WriteInt16(out + 16, originX);
  WriteInt16(out + 18, originY);
  WriteInt16(out + 20, frames);
}

// ---- surfaces ----

HGraph::HGraph() { ResetColorMatrix(colorMatrix); }

HGraph::~HGraph() { FreeSurface(); }

namespace {

// Zeroed pixel memory aligned to 64 bytes, so that every row start of even widths is friendly
// to wide loads. From calloc, which knows when its memory is fresh from the system and then
// leaves it alone: a large surface costs no page until it is drawn into. The block's own start
// is kept in the word before the pixels.
uint32_t* AllocatePixels(size_t bytes) {
  void* block = std::calloc(1, bytes + 64 + sizeof(void*));
  if (!block) return nullptr;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + sizeof(void*) + 63) & ~uintptr_t(63);
  reinterpret_cast<void**>(first)[-1] = block;
  return reinterpret_cast<uint32_t*>(first);
}

void FreePixels(uint32_t* pixels) {
  if (pixels) std::free(reinterpret_cast<void**>(pixels)[-1]);
}

}  // namespace

void HGraph::FreeSurface() {
  if (image) pixman_image_unref(image);
  image = nullptr;
  if (pixels) ReleaseMemory(size_t(width) * size_t(height) * 4);
  FreePixels(pixels);
  pixels = nullptr;
  allocated = false;
  Touch();
}

// A size of zero or below gives an allocated surface without pixels: every draw from or into
// it is cut away by its empty clip rectangle, so such a graph simply shows nothing.
void HGraph::CreateSurface(int16_t w, int16_t h, HPixelFormat pixelFormat) {
  FreeSurface();
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  const size_t bytes = size_t(w) * size_t(h) * 4;
  if (bytes > 0) {
    // Pixel memory counts against the engine's memory budget.
    ReserveMemory(bytes);
    pixels = AllocatePixels(bytes);
    if (!pixels) {
      ReleaseMemory(bytes);
      RaiseOutOfMemory();
    }
    image = pixman_image_create_bits(PixmanFormat(pixelFormat), w, h, pixels, w * 4);
    if (!image) {
      ReleaseMemory(bytes);
      FreePixels(pixels);
      pixels = nullptr;
      RaiseOutOfMemory();
    }
  }
  format = pixelFormat;
  ResetColorMatrix(colorMatrix);
  width = w;
  height = h;
  offsetX = offsetY = originX = originY = 0;
  clipLeft = clipTop = 0;
  clipRight = w;
  clipBottom = h;
  fromFile = false;
  allocated = true;
  hasAlpha = true;
  Touch();
}

// ---- visual data ----

namespace {

const char* VisualKindName(uint16_t kind) {
  switch (kind) {
    case kVisualRGB: return "rgb";
    case kVisualPARGB: return "rgba";
    case kVisualParts: return "parts";
    case kVisualMask: return "mask";
    default: return nullptr;
  }
}

const char* EncodeHint(HVisualUse use) {
  switch (use) {
    case HVisualUse::Picture: return "--kind rgb (or --kind rgba for a picture with transparency)";
    case HVisualUse::Parts: return "--kind parts";
    case HVisualUse::Mask: return "--kind mask (an opaque greyscale picture of the game's size)";
  }
  return "";
}

bool UseTakes(HVisualUse use, uint16_t kind) {
  switch (use) {
    case HVisualUse::Picture: return kind == kVisualRGB || kind == kVisualPARGB;
    case HVisualUse::Parts: return kind == kVisualParts;
    case HVisualUse::Mask: return kind == kVisualMask;
  }
  return false;
}

// Why the data cannot serve `use`, as the end of a sentence about the file; empty when it can.
std::string VisualProblem(const uint8_t* data, int32_t size, HVisualUse use, int maskWidth, int maskHeight) {
  const std::string encode = std::string("`tpxtool image encode IN.png OUT ") + EncodeHint(use) + "`";
  if (!HVisualHeader::HasMagic(data, size))
    return "is " + DescribeDataKind(data, size) + ", not visual data: convert it with " + encode;
  if (size < kVisualHeaderSize)
    return "is cut short: visual data starts with a header of " + std::to_string(kVisualHeaderSize) +
           " bytes; encode it again with " + encode;
  const HVisualHeader h = HVisualHeader::Read(data);
  const char* kind = VisualKindName(h.kind);
  if (!UseTakes(use, h.kind)) {
    const std::string is = kind ? std::string("visual data of kind ") + kind : "visual data of an unknown kind " + std::to_string(h.kind);
    return "is " + is + ", which " + (use == HVisualUse::Picture ? "a graph" : use == HVisualUse::Parts ? "PartsLoad" : "a mask dissolve") +
           " cannot take: encode it with " + encode;
  }
  const int64_t payload = h.PayloadSize();
  if (payload < 0 || payload > int64_t(size) - kVisualHeaderSize)
    return "is damaged: its header announces " + std::to_string(h.width) + "x" + std::to_string(h.height) +
           " pixels but the data is shorter or the size is not valid; encode it again with " + encode;
  if (use == HVisualUse::Mask && (h.width != maskWidth || h.height != maskHeight))
    return "is a mask of " + std::to_string(h.width) + "x" + std::to_string(h.height) + " pixels, but a mask must be the game's size, " +
           std::to_string(maskWidth) + "x" + std::to_string(maskHeight);
  return "";
}

}  // namespace

void ExplainRefusedVisual(const HPackManager& packs, const char* request, HVisualUse use, int maskWidth, int maskHeight) {
  const std::string problem = VisualProblem(packs.loaded.data, packs.loaded.size, use, maskWidth, maskHeight);
  if (!problem.empty()) SetFailureDetail(DescribeFoundResource(packs, request) + " " + problem);
}

void HGraph::LoadVisual(HPackManager& packs, const char* request) {
  name.Set(request);
  packs.Load(request);
  try {
    LoadVisualData(packs.loaded.data, packs.loaded.size, request);
  } catch (...) {
    ExplainRefusedVisual(packs, request, HVisualUse::Picture);
    packs.loaded.Resize(0);
    throw;
  }
  packs.loaded.Resize(0);
}

// Damaged data is refused before the surface is touched: a header with a width or height of
// zero or below, or a payload shorter than the header announces, raises "...が壊れています".
// Bytes after the announced payload are ignored.
void HGraph::LoadVisualData(const uint8_t* data, int32_t size, const char* request) {
  if (!HVisualHeader::HasMagic(data, size)) RaiseException(kMsgNotVisualData, request);
  if (size < kVisualHeaderSize) RaiseException(kMsgVisualDataDamaged, request);
  const HVisualHeader header = HVisualHeader::Read(data);
  switch (header.kind) {
    case kVisualRGB:
    case kVisualPARGB: break;
    case kVisualParts: RaiseException(kMsgPartsIntoBuffer, request);
    case kVisualMask: RaiseException(kMsgMaskIntoBuffer, request);
    default: RaiseException(kMsgUndefinedData, request);
  }
  const int64_t payload = header.PayloadSize();
  if (payload < 0 || payload > int64_t(size) - kVisualHeaderSize) RaiseException(kMsgVisualDataDamaged, request);

  const uint8_t* src = data + kVisualHeaderSize;
  const bool alpha = header.kind == kVisualPARGB;
  CreateSurface(header.width, header.height, alpha ? PixelFormat32bppPARGB : PixelFormat32bppRGB);
  offsetX = header.x;
  offsetY = header.y;
  originX = header.originX;
  originY = header.originY;
  hasAlpha = alpha;
  const size_t count = size_t(header.width) * header.height;
  if (alpha) {
    std::memcpy(pixels, src, count * 4);
  } else {
    uint8_t* out = reinterpret_cast<uint8_t*>(pixels);
    for (size_t i = 0; i < count; ++i) {
      out[i * 4 + 0] = src[i * 3 + 0];
      out[i * 4 + 1] = src[i * 3 + 1];
      out[i * 4 + 2] = src[i * 3 + 2];
      out[i * 4 + 3] = 255;
    }
  }
  fromFile = true;
  tintRed = tintGreen = tintBlue = 100;
  Touch();
}

// ---- tint ----

namespace {

// The new value of colour byte v at percentage k under alpha a.
inline uint32_t TintByte(uint32_t v, uint32_t k, uint32_t a) {
  if (k < 100) return v * k / 100;
  if (k > 100) {
    const uint32_t t = v + (k - 100) * a / 255;
    return t < a ? t : a;
  }
  return v;
}

}  // namespace

void TintPixels(uint32_t* pixels, int red, int green, int blue, int32_t count) {
  if (red == 100 && green == 100 && blue == 100) return;
  const uint32_t kb = uint32_t(blue), kg = uint32_t(green), kr = uint32_t(red);
  uint8_t* p = reinterpret_cast<uint8_t*>(pixels);
  for (int32_t i = 0; i < count; ++i, p += 4) {
    const uint32_t a = p[3];
    p[0] = static_cast<uint8_t>(TintByte(p[0], kb, a));
    p[1] = static_cast<uint8_t>(TintByte(p[1], kg, a));
    p[2] = static_cast<uint8_t>(TintByte(p[2], kr, a));
  }
}

void HGraph::Tint(int red, int green, int blue) {
  if (!fromFile) return;
  TintPixels(pixels, red, green, blue, int32_t(width) * height);
  tintRed = static_cast<uint8_t>(red);
  tintGreen = static_cast<uint8_t>(green);
  tintBlue = static_cast<uint8_t>(blue);
  Touch();
}

// ---- saved form ----

void HGraph::SaveGraph(HByteBuffer& out) const {
  out.WriteValue<uint8_t>(allocated ? 1 : 0);
  if (!allocated) return;
  out.WriteValue<uint8_t>(fromFile ? 1 : 0);
  if (fromFile) {
    out.WriteString(name);
    out.WriteValue<uint8_t>(tintRed);
    out.WriteValue<uint8_t>(tintGreen);
    out.WriteValue<uint8_t>(tintBlue);
  } else {
    out.WriteValue<int16_t>(width);
    out.WriteValue<int16_t>(height);
  }
}

// Tint percentages outside 0–200 in a damaged save are read as 100, as GraphRGB would.
void HGraph::RestoreGraph(HByteBuffer& in, HPackManager& packs) {
  if (in.ReadValue<uint8_t>() == 0) return;
  if (in.ReadValue<uint8_t>() != 0) {
    HString request;
    in.ReadString(request);
    LoadVisual(packs, request.Text());
    int k[3];
    for (int& value : k) {
      value = in.ReadValue<uint8_t>();
      if (value > 200) value = 100;
    }
    Tint(k[0], k[1], k[2]);
  } else {
    const int16_t w = in.ReadValue<int16_t>();
    const int16_t h = in.ReadValue<int16_t>();
    CreateSurface(w, h, PixelFormat32bppARGB);
  }
}
