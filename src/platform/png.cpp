// PNG through libpng's simplified interface.
#include "platform/png.h"

#include <png.h>

#include <cstring>

#include "platform/file.h"

// Converts between PNG files and 32-bit pixel arrays through libpng's png_image structure. Reading
// takes the header first, checks the size, then decodes into the caller's vector. Writing encodes
// the whole picture in memory and only then passes the bytes on to be written to the file. The two
// functions share no state, and both return false with the path and a reason in `error`.
bool ReadPng(const char* path, PngImage& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) {
    error = std::string(path) + ": " + png.message;
    return false;
  }
  png.format = PNG_FORMAT_BGRA;
  // The product is taken in 64 bits so it cannot wrap before the comparison. 16384 × 16384,
  // exactly 2^28 pixels, is still accepted. The begin call has allocated libpng's state, so
  // leaving here has to free it.
  if (png.width == 0 || png.height == 0 || uint64_t(png.width) * png.height > (uint64_t(1) << 28)) {
    png_image_free(&png);
    error = std::string(path) + ": the picture is empty or too large";
    return false;
  }
  image.width = int(png.width);
  image.height = int(png.height);
  image.pixels.assign(size_t(png.width) * png.height, 0);
  // If decoding fails, `image` already has its new size, so its contents mean nothing after false.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), int(png.width * 4), nullptr)) {
    error = std::string(path) + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool WritePng(const char* path, const uint32_t* pixels, int width, int height, int stride, bool withAlpha,
              std::string& error) {
  if (width <= 0 || height <= 0) {
    error = std::string(path) + ": nothing to write (empty picture)";
    return false;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(width);
  png.height = png_uint_32(height);
  std::vector<uint8_t> rgb;
  const void* data = pixels;
  int rowBytes = stride;
  if (withAlpha) {
    png.format = PNG_FORMAT_BGRA;
  } else {
    png.format = PNG_FORMAT_BGR;
    rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = reinterpret_cast<const uint8_t*>(pixels) + size_t(y) * stride;
      uint8_t* out = rgb.data() + size_t(y) * width * 3;
      // Copies B, G, R and drops the fourth byte; the rows become packed, whatever the source
      // stride.
      for (int x = 0; x < width; ++x) std::memcpy(out + x * 3, in + x * 4, 3);
    }
    data = rgb.data();
    rowBytes = width * 3;
  }
  // Encoded in memory first, so the file itself is written all at once or not at all. The
  // first buffer is above zlib's worst case; libpng asks for more if it ever needs it.
  const size_t raw = size_t(width) * height * (withAlpha ? 4 : 3) + size_t(height);
  // PNG adds one filter byte to each row, hence the height in `raw`. For 640 × 480 with alpha, raw
  // is 1229280 and the buffer 1229280 + 19207 + 4096 = 1252583 bytes.
  std::vector<uint8_t> encoded(raw + raw / 64 + 4096);
  png_alloc_size_t size = encoded.size();
  bool encodedOk = png_image_write_to_memory(&png, encoded.data(), &size, 0, data, rowBytes, nullptr);
  if (!encodedOk && size > encoded.size()) {
    encoded.resize(size);
    encodedOk = png_image_write_to_memory(&png, encoded.data(), &size, 0, data, rowBytes, nullptr);
  }
  if (!encodedOk) {
    error = std::string(path) + ": " + png.message;
    return false;
  }
  if (!WriteNativeFileAtomically(path, encoded.data(), size_t(size))) {
    error = std::string(path) + ": cannot be written";
    return false;
  }
  return true;
}
