// PNG <-> visual data.
#include "image_codec.h"

#include <cstring>

#include "gfx/graph.h"

namespace {

// Returns byte i of a packed pixel, counted from the lowest. As DecodeVisual packs pixels, 0 is
// blue, 1 green, 2 red and 3 alpha.
uint8_t B(uint32_t p, int i) { return uint8_t(p >> (8 * i)); }

// EncodeVisual calls this before it narrows width and height to the header's int16_t fields, whose
// largest value is 32767.
bool SizeFits(int w, int h, std::string& error) {
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) {
    error = "the picture size " + std::to_string(w) + " x " + std::to_string(h) + " does not fit visual data (1 to 32767)";
    return false;
  }
  return true;
}

bool FitsInt16(int v) { return v >= -32768 && v <= 32767; }

// The frames of a parts picture: several PNGs, or one strip cut into equal frames.
bool SplitFrames(const std::vector<PngImage>& pictures, const ImageEncodeOptions& o, std::vector<PngImage>& frames,
                 std::string& error) {
  // One picture per frame, or a single picture with nothing to cut: the pictures pass through
  // unchanged once their sizes agree, since the header has one width and height for all frames.
  if (pictures.size() > 1 || o.frames <= 1) {
    if (o.frames > 1 && pictures.size() > 1) {
      error = "--frames cuts one strip; with several pictures each picture is one frame";
      return false;
    }
    frames = pictures;
    for (const PngImage& p : frames)
      if (p.width != frames[0].width || p.height != frames[0].height) {
        error = "all frames must have the same size";
        return false;
      }
    return true;
  }
  const PngImage& s = pictures[0];
  char strip = o.strip;
  // Height is tried first: a 300 x 100 strip with 3 frames (100 % 3 = 1) is taken as horizontal,
  // while 300 x 300 counts as vertical unless the caller asks for 'h'.
  if (!strip) strip = s.height % o.frames == 0 ? 'v' : 'h';
  const int n = o.frames;
  if ((strip == 'v' && s.height % n) || (strip == 'h' && s.width % n)) {
    error = "the strip of " + std::to_string(s.width) + " x " + std::to_string(s.height) + " does not divide into " +
            std::to_string(n) + " equal frames";
    return false;
  }
  const int w = strip == 'v' ? s.width : s.width / n, h = strip == 'v' ? s.height / n : s.height;
  for (int f = 0; f < n; ++f) {
    PngImage frame;
    frame.width = w;
    frame.height = h;
    frame.pixels.resize(size_t(w) * h);
    // In a 300 x 100 horizontal strip of 3 frames, frame 2 starts at x0 = 200, y0 = 0.
    const int x0 = strip == 'v' ? 0 : f * w, y0 = strip == 'v' ? f * h : 0;
    // Rows are copied one at a time because a horizontal strip's rows run across all frames, so
    // one frame's rows are not adjacent in the source.
    for (int y = 0; y < h; ++y)
      std::memcpy(&frame.pixels[size_t(y) * w], &s.pixels[size_t(y0 + y) * s.width + x0], size_t(w) * 4);
    frames.push_back(std::move(frame));
  }
  return true;
}

void AppendPremultiplied(const PngImage& p, std::vector<uint8_t>& out) {
  for (uint32_t px : p.pixels) {
    const unsigned a = B(px, 3);
    // Adding 127 rounds the division to the nearest value: channel 200 at alpha 128 gives (25600 +
    // 127) / 255 = 100. Alpha itself follows unscaled as the fourth byte.
    for (int i = 0; i < 3; ++i) out.push_back(uint8_t((B(px, i) * a + 127) / 255));
    out.push_back(uint8_t(a));
  }
}

}  // namespace

// The option and size checks come before the header is built, so the int16_t casts lose nothing.
// The rgb and mask kinds test pixels while appending them, so after false `out` may hold a header
// and part of the payload; use it only after true.
bool EncodeVisual(const std::vector<PngImage>& pictures, const ImageEncodeOptions& o, std::vector<uint8_t>& out,
                  std::string& error) {
  if (pictures.empty()) {
    error = "no picture given";
    return false;
  }
  if (o.kind < 0 || o.kind > 3) {
    error = "--kind must be rgb, rgba, parts or mask";
    return false;
  }
  if (o.kind != 2 && (pictures.size() != 1 || o.frames > 1)) {
    error = "only --kind parts takes several frames";
    return false;
  }
  if (!FitsInt16(o.x) || !FitsInt16(o.y) || !FitsInt16(o.originX) || !FitsInt16(o.originY)) {
    error = "offsets and origin must lie in -32768 … 32767";
    return false;
  }
  if (o.kind == 2 && (o.originX || o.originY)) {
    error = "parts data has no origin (--origin is for rgb and rgba)";
    return false;
  }
  std::vector<PngImage> frames;
  if (o.kind == 2) {
    if (!SplitFrames(pictures, o, frames, error)) return false;
    if (frames.size() > 32767) {
      error = "too many frames";
      return false;
    }
  } else {
    frames = pictures;
  }
  const PngImage& first = frames[0];
  // For parts this measures one frame, not the strip: a 100 x 40000 strip cut into 2 frames of
  // 20000 rows passes.
  if (!SizeFits(first.width, first.height, error)) return false;

  HVisualHeader h;
  h.kind = uint16_t(o.kind);
  h.width = int16_t(first.width);
  h.height = int16_t(first.height);
  h.x = int16_t(o.x);
  h.y = int16_t(o.y);
  if (o.kind <= 1) {
    h.originX = int16_t(o.originX);
    h.originY = int16_t(o.originY);
  }
  if (o.kind == 2) h.frames = int16_t(frames.size());
  out.assign(kVisualHeaderSize, 0);
  h.Write(out.data());
  out.reserve(size_t(kVisualHeaderSize + h.PayloadSize()));

  switch (o.kind) {
    case 0:
      for (uint32_t px : first.pixels) {
        if (B(px, 3) != 255) {
          error = "the picture has transparent pixels; --kind rgb holds opaque pictures only (use rgba)";
          return false;
        }
        for (int i = 0; i < 3; ++i) out.push_back(B(px, i));
      }
      break;
    case 1:
      AppendPremultiplied(first, out);
      break;
    case 2:
      for (const PngImage& f : frames) AppendPremultiplied(f, out);
      break;
    case 3:
      for (uint32_t px : first.pixels) {
        // A mask keeps one byte per pixel, so differing channels or transparency could not be
        // stored.
        if (B(px, 0) != B(px, 1) || B(px, 1) != B(px, 2) || B(px, 3) != 255) {
          error = "--kind mask needs an opaque greyscale picture (red = green = blue)";
          return false;
        }
        out.push_back(B(px, 0));
      }
      break;
  }
  return true;
}

bool DecodeVisual(const std::vector<uint8_t>& data, PngImage& picture, bool& withAlpha, std::string& info,
                  std::string& error) {
  if (!HVisualHeader::HasMagic(data.data(), int32_t(data.size())) || data.size() < size_t(kVisualHeaderSize)) {
    error = "not visual data (no TPXG header)";
    return false;
  }
  const HVisualHeader h = HVisualHeader::Read(data.data());
  const int64_t payload = h.PayloadSize();
  // This check must stay ahead of the kNames lookup, which is indexed by h.kind and has four
  // names.
  if (payload < 0) {
    error = h.kind > 3 ? "undefined kind " + std::to_string(h.kind) : std::string("damaged header (size or frames not positive)");
    return false;
  }
  // Bytes after the payload are accepted and ignored; only a shortage is an error.
  if (payload > int64_t(data.size()) - kVisualHeaderSize) {
    error = "damaged data: the payload is shorter than the header says";
    return false;
  }
  static const char* kNames[] = {"rgb", "rgba", "parts", "mask"};
  const int frames = h.kind == 2 ? h.frames : 1;
  info = std::string("kind ") + kNames[h.kind] + ", " + std::to_string(h.width) + " x " + std::to_string(h.height) +
         ", offset " + std::to_string(h.x) + "," + std::to_string(h.y);
  if (h.kind <= 1) info += ", origin " + std::to_string(h.originX) + "," + std::to_string(h.originY);
  if (h.kind == 2) info += ", " + std::to_string(frames) + " frames";

  picture.width = h.width;
  // The product fits an int even at the int16_t limits: 32767 * 32767 = 1073676289.
  picture.height = h.height * frames;
  const size_t count = size_t(picture.width) * picture.height;
  picture.pixels.resize(count);
  const uint8_t* p = data.data() + kVisualHeaderSize;
  withAlpha = h.kind == 1 || h.kind == 2;
  for (size_t i = 0; i < count; ++i) {
    uint32_t b, g, r, a = 255;
    if (h.kind == 0) {
      b = p[i * 3], g = p[i * 3 + 1], r = p[i * 3 + 2];
    } else if (h.kind == 3) {
      b = g = r = p[i];
    } else {
      b = p[i * 4], g = p[i * 4 + 1], r = p[i * 4 + 2], a = p[i * 4 + 3];
      // Back to straight alpha for the PNG.
      auto un = [a](uint32_t c) -> uint32_t { return a == 0 ? 0 : c >= a ? 255 : (c * 255 + a / 2) / a; };
      // Channel 100 at alpha 128 gives (25500 + 64) / 128 = 199, so an encoded 200 comes back one
      // lower. Alpha 0 yields black, which also avoids dividing by zero, and a channel at or above
      // alpha becomes 255.
      b = un(b), g = un(g), r = un(r);
    }
    picture.pixels[i] = b | g << 8 | r << 16 | a << 24;
  }
  return true;
}
