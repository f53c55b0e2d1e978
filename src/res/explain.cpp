/*
 * Builds the English phrases of an error line from a resource lookup and the bytes it gave. One
 * function reads the place the last lookup left in the pack manager, so it must run before another
 * lookup replaces that; the other matches leading bytes against signatures, first match winning.
 * Neither changes its input.
 */
#include "res/explain.h"

#include <cstring>

#include "platform/file.h"
#include "res/pack.h"

std::string DescribeFoundResource(const HPackManager& packs, const char* request) {
  const std::string name = Cp932ToUtf8Lossy(request ? request : "", "?");
  const std::string where = Cp932ToUtf8Lossy(packs.path, "?");
  const bool loose = packs.offset == 0 && packs.size == 0;
  if (loose) return "'" + name + "' (the file " + where + ")";
  // A byte search is enough: '/' is 0x2F, and cp932 trail bytes start at 0x40.
  const char* slash = std::strrchr(request ? request : "", '/');
  const std::string entry = slash ? Cp932ToUtf8Lossy(slash + 1, "?") : name;
  return "'" + name + "' (entry '" + entry + "' of " + where + ")";
}

namespace {

bool StartsWith(const uint8_t* data, int32_t size, const char* magic, int32_t at = 0) {
  // strlen sets the length compared, so a signature cannot contain a zero byte.
  const int32_t n = int32_t(std::strlen(magic));
  return size >= at + n && std::memcmp(data + at, magic, size_t(n)) == 0;
}

}  // namespace

std::string DescribeDataKind(const uint8_t* data, int32_t size) {
  if (!data || size <= 0) return "an empty file";
  if (StartsWith(data, size, "TPXG")) return "visual data";
  if (StartsWith(data, size, "\x89PNG\r\n\x1a\n")) return "a PNG picture";
  if (StartsWith(data, size, "\xFF\xD8\xFF")) return "a JPEG picture";
  if (StartsWith(data, size, "GIF8")) return "a GIF picture";
  if (StartsWith(data, size, "BM")) return "a BMP picture";
  if (StartsWith(data, size, "RIFF") && StartsWith(data, size, "WAVE", 8)) return "a RIFF/WAVE sound";
  if (StartsWith(data, size, "RIFF") && StartsWith(data, size, "AVI ", 8)) return "an AVI movie";
  if (StartsWith(data, size, "OggS")) return "an Ogg stream";
  if (StartsWith(data, size, "fLaC")) return "a FLAC sound";
  // Without an ID3 tag, eleven set bits mark a frame: 0xFF 0xFB passes, as 0xFB & 0xE0 is 0xE0.
  if (StartsWith(data, size, "ID3") || (size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0)) return "an MP3 sound";
  if (StartsWith(data, size, "\x30\x26\xB2\x75\x8E\x66\xCF\x11")) return "an ASF (WMA or WMV) file";
  if (StartsWith(data, size, "ftyp", 4)) return "an MP4 file";
  if (StartsWith(data, size, "hzc1")) return "a compressed block";
  return "data of no kind TPX knows";
}
