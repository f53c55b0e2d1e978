// tpxtool image encode|decode: PNG pictures to visual data and back.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "image_codec.h"
#include "pack_util.h"
#include "res/exception.h"
#include "res/heap.h"

namespace {

const char kUsage[] =
    "usage: tpxtool image encode IN.png [IN2.png ...] OUT --kind rgb|rgba|parts|mask\n"
    "                            [--frames N] [--strip vertical|horizontal]\n"
    "                            [--offset X,Y] [--origin X,Y]\n"
    "       tpxtool image decode IN OUT.png\n"
    "\n"
    "encode: rgb  an opaque picture (3 bytes a pixel)\n"
    "        rgba a picture with alpha, stored premultiplied\n"
    "        parts equal frames: several PNGs (one frame each), or one strip cut into\n"
    "             --frames N frames (vertical when the height divides, or --strip)\n"
    "        mask an opaque greyscale picture, one byte a pixel\n"
    "        --offset: where the picture lies on its canvas (rgb, rgba) or the frames'\n"
    "             destination in their target (parts); --origin: the pivot (rgb, rgba)\n"
    "decode: writes the picture (parts as a vertical strip, masks as grey) and prints the\n"
    "        header; a compressed (hzc1) input is unpacked first\n";

bool ParsePair(const char* text, int& a, int& b) {
  char* end = nullptr;
  const long x = std::strtol(text, &end, 10);
  if (end == text || *end != ',') return false;
  const char* second = end + 1;
  const long y = std::strtol(second, &end, 10);
  if (end == second || *end) return false;
  a = int(x), b = int(y);
  return true;
}

[[noreturn]] int Fail(const std::string& message) { throw ToolError{message}; }
[[noreturn]] int Usage(const std::string& message) { throw UsageError{message}; }

int Encode(int argc, char** argv) {
  ImageEncodeOptions o;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (!std::strcmp(a, "--kind")) {
      const char* k = value();
      static const char* kinds[] = {"rgb", "rgba", "parts", "mask"};
      o.kind = -2;
      for (int n = 0; k && n < 4; ++n)
        if (!std::strcmp(k, kinds[n])) o.kind = n;
      if (o.kind < 0) return Usage("--kind must be rgb, rgba, parts or mask");
    } else if (!std::strcmp(a, "--frames")) {
      const char* v = value();
      char* end = nullptr;
      o.frames = v ? int(std::strtol(v, &end, 10)) : 0;
      if (!v || *end || o.frames < 1 || o.frames > 32767) return Usage("--frames needs a number 1 … 32767");
    } else if (!std::strcmp(a, "--strip")) {
      const char* v = value();
      if (v && !std::strcmp(v, "vertical")) o.strip = 'v';
      else if (v && !std::strcmp(v, "horizontal")) o.strip = 'h';
      else return Usage("--strip must be vertical or horizontal");
    } else if (!std::strcmp(a, "--offset")) {
      const char* v = value();
      if (!v || !ParsePair(v, o.x, o.y)) return Usage("--offset needs X,Y");
    } else if (!std::strcmp(a, "--origin")) {
      const char* v = value();
      if (!v || !ParsePair(v, o.originX, o.originY)) return Usage("--origin needs X,Y");
    } else if (a[0] == '-' && a[1] == '-') {
      return Usage(std::string("unknown option ") + a);
    } else {
      files.push_back(a);
    }
  }
  if (files.size() < 2) return Usage("needs IN.png and OUT");
  if (o.kind < 0) return Usage("--kind is required (rgb, rgba, parts or mask)");
  const std::string out = files.back();
  files.pop_back();
  std::vector<PngImage> pictures(files.size());
  std::string error;
  for (size_t i = 0; i < files.size(); ++i)
    if (!ReadPng(files[i].c_str(), pictures[i], error)) return Fail(error);
  std::vector<uint8_t> data;
  if (!EncodeVisual(pictures, o, data, error)) return Fail(error);
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
    if (f) std::fclose(f);
    return Fail(out + ": cannot be written" + (errno ? std::string(" (") + std::strerror(errno) + ")" : std::string()));
  }
  return 0;
}

int Decode(int argc, char** argv) {
  if (argc != 2) return Usage("needs IN and OUT.png");
  std::vector<uint8_t> data;
  try {
    HHeapBlock block;
    block.ReadPacked(argv[0]);
    data.assign(block.data, block.data + block.size);
  } catch (HException* e) {
    const std::string m = EnglishEngineMessage(*e);
    delete e;
    return Fail(m);
  }
  PngImage picture;
  bool alpha = false;
  std::string info, error;
  if (!DecodeVisual(data, picture, alpha, info, error)) return Fail(std::string(argv[0]) + ": " + error);
  if (!WritePng(argv[1], picture.pixels.data(), picture.width, picture.height, picture.width * 4, alpha, error))
    return Fail(error);
  std::printf("%s\n", info.c_str());
  return 0;
}

int Run(int argc, char** argv) { return RunToolVerbs("image", kUsage, {{"encode", Encode}, {"decode", Decode}}, argc, argv); }

TpxToolCommand command("image", "PNG pictures to visual data and back", Run);

}  // namespace
