// tpxtool image encode|decode: PNG pictures to visual data and back.
#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "command.h"
#include "gfx/graph.h"
#include "image_codec.h"
#include "pack_util.h"
#include "output_limit.h"
#include "platform/file.h"
#include "res/exception.h"
#include "res/heap.h"

namespace {

const char kUsage[] =
    "usage: tpxtool image encode IN.png [IN2.png ...] OUT --kind rgb|rgba|parts|mask\n"
    "                            [--frames N] [--strip vertical|horizontal]\n"
    "                            [--offset X,Y] [--origin X,Y]\n"
    "       tpxtool image decode IN OUT.png [--max-output SIZE]\n"
    "\n"
    "encode: rgb  an opaque picture (3 bytes a pixel)\n"
    "        rgba a picture with alpha, stored premultiplied\n"
    "        parts equal frames: several PNGs (one frame each), or one strip cut into\n"
    "             --frames N frames (vertical when the height divides, or --strip)\n"
    "        mask an opaque greyscale picture, one byte a pixel\n"
    "        --offset: where the picture lies on its canvas (rgb, rgba) or the frames'\n"
    "             destination in their target (parts); --origin: the pivot (rgb, rgba)\n"
    "decode: writes the picture (parts as a vertical strip, masks as grey) and prints the\n"
    "        header; a compressed (hzc1) input is unpacked first; --max-output SIZE\n"
    "        refuses data or pictures larger than SIZE bytes (suffix K, M or G; default 1G)\n";

// Reads two whole numbers around one comma. "12,-3" gives 12 and -3, while "12", ",3" and "12,3x"
// are refused. Both results are set at the end, so a refused text leaves a and b as they were.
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

// The int return type lets callers write "return Fail(...)" although control leaves by exception.
[[noreturn]] int Fail(const std::string& message) { throw ToolError{message}; }
[[noreturn]] int Usage(const std::string& message) { throw UsageError{message}; }

int Encode(int argc, char** argv) {
  ImageEncodeOptions o;
  std::vector<std::string> files;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    // Steps i on to the option's value, so the loop does not see that value as an argument of its
    // own. Returns null when the option is the last word, which each caller has to check.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (!std::strcmp(a, "--kind")) {
      const char* k = value();
      static const char* kinds[] = {"rgb", "rgba", "parts", "mask"};
      // Reset first, so that a missing or unknown name is refused even when an earlier --kind was
      // valid.
      o.kind = -2;
      // The position in kinds becomes the kind number, so the order of the names matters: parts
      // must stay at 2, the value PictureBytes tests for in a header.
      for (int n = 0; k && n < 4; ++n)
        if (!std::strcmp(k, kinds[n])) o.kind = n;
      if (o.kind < 0) return Usage("--kind must be rgb, rgba, parts or mask");
    } else if (!std::strcmp(a, "--frames")) {
      const char* v = value();
      char* end = nullptr;
      // Without a value strtol is not called and end stays null, so the check below tests v before
      // it looks at *end. An empty value gives 0 and fails the range test.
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
      // Two dashes mark an option; a word with a single leading dash is taken as a file name.
      files.push_back(a);
    }
  }
  if (files.size() < 2) return Usage("needs IN.png and OUT");
  if (o.kind < 0) return Usage("--kind is required (rgb, rgba, parts or mask)");
  // The last name is the output and those before it are the pictures, in the order given. The size
  // check above guarantees at least one of each.
  const std::string out = files.back();
  files.pop_back();
  std::vector<PngImage> pictures(files.size());
  std::string error;
  for (size_t i = 0; i < files.size(); ++i) {
    // A FIFO or a device would block the PNG reader, which opens the file the plain way.
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(files[i].c_str(), &st) != 0) return Fail(files[i] + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return Fail(files[i] + ": not a regular file");
    if (!ReadPng(files[i].c_str(), pictures[i], error)) return Fail(error);
  }
  std::vector<uint8_t> data;
  if (!EncodeVisual(pictures, o, data, error)) return Fail(error);
  // The old picture stays whole until the new one is complete (a full disk, a kill).
  errno = 0;
  if (!WriteNativeFileAtomically(out.c_str(), data.data(), data.size()))
    return Fail(out + ": cannot be written" + (errno ? std::string(" (") + std::strerror(errno) + ")" : std::string()));
  return 0;
}

// The picture's pixels as decoded (4 bytes each; a parts strip holds every frame).
int64_t PictureBytes(const std::vector<uint8_t>& data) {
  // Data without the magic counts as 0 bytes, passes the limit and is left for DecodeVisual to
  // judge.
  if (!HVisualHeader::HasMagic(data.data(), int32_t(data.size()))) return 0;
  const HVisualHeader h = HVisualHeader::Read(data.data());
  // Kind 2 is parts, the one kind whose frames multiply the size; a frame count below 1 is taken
  // as 1.
  const int64_t frames = h.kind == 2 ? std::max<int64_t>(h.frames, 1) : 1;
  // Worked out in 64 bits, with negative sides counted as 0. A parts picture of 640 by 480 with 3
  // frames gives 640 * 480 * 3 * 4 = 3686400 bytes.
  return std::max<int64_t>(h.width, 0) * std::max<int64_t>(h.height, 0) * frames * 4;
}

int Decode(int argc, char** argv) {
  // The same limit is applied twice: to the unpacked data, and later to the pixels, which can be
  // larger because a mask of one byte a pixel is counted at four.
  int64_t limit = kDefaultMaxOutput;
  std::vector<const char*> paths;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--max-output")) {
      if (i + 1 >= argc || !ParseByteCount(argv[++i], limit)) return Usage("--max-output needs a size (bytes, or with K, M or G)");
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.size() != 2) return Usage("needs IN and OUT.png");
  // From here argv[0] is IN and argv[1] is OUT, wherever the option stood. The pointers belong to
  // paths, which must not change or go away while argv is in use.
  argv = const_cast<char**>(paths.data());
  std::vector<uint8_t> data;
  try {
    HHeapBlock raw, block;
    raw.ReadFile(argv[0]);
    const int64_t unpacked = UnpackedSize(raw.data, raw.size);
    // Checked before Unpack runs. The ToolError thrown here is not an HException pointer, so it
    // passes the catch below and reaches RunToolVerbs.
    if (unpacked > limit) return Fail(OutputTooLarge(std::string(argv[0]) + " unpacked", unpacked, limit));
    block.Unpack(raw);
    // Copied out because both heap blocks end with the try block, while the data is needed after
    // it.
    data.assign(block.data, block.data + block.size);
  } catch (HException* e) {
    // The engine throws its exceptions by pointer, so this handler must delete the object, and the
    // message has to be taken from it first.
    const std::string m = EnglishEngineMessage(*e);
    delete e;
    return Fail(m);
  }
  // Stands before DecodeVisual so that a small input whose header claims a huge picture is refused
  // before its pixels are decoded.
  if (const int64_t pixels = PictureBytes(data); pixels > limit)
    return Fail(OutputTooLarge(std::string(argv[1]) + " (its pixels)", pixels, limit));
  PngImage picture;
  bool alpha = false;
  std::string info, error;
  if (!DecodeVisual(data, picture, alpha, info, error)) return Fail(std::string(argv[0]) + ": " + error);
  // The picture has four bytes a pixel with no padding between rows, hence the row length of width
  // * 4, whether or not alpha is set.
  if (!WritePng(argv[1], picture.pixels.data(), picture.width, picture.height, picture.width * 4, alpha, error))
    return Fail(error);
  // Printed last, so the header line appears on stdout only once WritePng has reported success.
  std::printf("%s\n", info.c_str());
  return 0;
}

int Run(int argc, char** argv) { return RunToolVerbs("image", kUsage, {{"encode", Encode}, {"decode", Decode}}, argc, argv); }

TpxToolCommand command("image", "PNG pictures to visual data and back", Run);

}  // namespace
