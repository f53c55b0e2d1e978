// tpxtool hzc1: make and open compressed blocks ("hzc1" header, stored prefix, zlib stream).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "command.h"
#include "output_limit.h"
#include "pack_util.h"
#include "res/heap.h"

namespace {

const char kUsage[] =
    "usage: tpxtool hzc1 pack IN OUT [--prefix N]\n"
    "       tpxtool hzc1 unpack IN OUT [--max-output SIZE]\n"
    "\n"
    "pack    compress IN into the hzc1 block OUT at level 9; with --prefix N the first N\n"
    "        bytes of IN are stored uncompressed in front of the zlib stream\n"
    "unpack  inflate the hzc1 block IN into OUT (the prefix followed by the inflated bytes);\n"
    "        --max-output SIZE  refuse an output larger than SIZE bytes (suffix K, M or G;\n"
    "        default 1G)\n";

// Declared int, though it does not return, so that verbs can write "return Fail(...)". The
// exception ends up in RunToolVerbs, which gives status 1 for a ToolError and 2 for a UsageError.
[[noreturn]] int Fail(const std::string& text) { throw ToolError{text}; }
[[noreturn]] int Usage(const std::string& text) { throw UsageError{text}; }

// Accepts a whole decimal number from 0 to INT32_MAX and leaves value alone otherwise. "12x" stops
// at the x and is refused, an empty text is caught by the first test, and a number too long for
// strtoll saturates and fails the range test.
bool ParseCount(const char* text, int32_t& value) {
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (!*text || *end || v < 0 || v > INT32_MAX) return false;
  value = int32_t(v);
  return true;
}

// The arguments start after the verb, so the loop begins at 0. Options and paths may come in
// either order.
int Pack(int argc, char** argv) {
  int32_t prefix = 0;
  const char* paths[2];
  int pathCount = 0;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--prefix")) {
      if (i + 1 >= argc || !ParseCount(argv[++i], prefix)) return Usage("--prefix needs a byte count");
    } else if (pathCount < 2 && argv[i][0] != '-') {
      paths[pathCount++] = argv[i];
    } else {
      return Usage(std::string("unexpected argument '") + argv[i] + "'");
    }
  }
  if (pathCount != 2) return Usage("needs IN and OUT");
  HHeapBlock input;
  input.ReadFile(paths[0]);
  // Keeps the size passed to Resize from going negative. A prefix equal to the input size is
  // allowed and leaves nothing to compress.
  if (prefix > input.size) return Fail("--prefix is longer than the input");
  HHeapBlock rest;
  rest.Resize(input.size - prefix);
  if (rest.size) std::memcpy(rest.data, input.data + prefix, size_t(rest.size));
  // Here rest holds the part to compress, and the prefix comes straight from the input. For 100
  // bytes with --prefix 16, bytes 0 to 15 are stored and the other 84 compressed.
  rest.PackToFile(paths[1], input.data, prefix);
  return 0;
}

int Unpack(int argc, char** argv) {
  int64_t limit = kDefaultMaxOutput;
  const char* paths[2];
  int pathCount = 0;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--max-output")) {
      if (i + 1 >= argc || !ParseByteCount(argv[++i], limit)) return Usage("--max-output needs a size (bytes, or with K, M or G)");
    } else if (pathCount < 2 && argv[i][0] != '-') {
      paths[pathCount++] = argv[i];
    } else {
      return Usage(std::string("unexpected argument '") + argv[i] + "'");
    }
  }
  if (pathCount != 2) return Usage("needs IN and OUT");
  HHeapBlock raw, unpacked;
  raw.ReadFile(paths[0]);
  // The engine uses any other block as plain data; here that is almost surely a mistake.
  if (!IsHzc1Block(raw.data, raw.size)) return Fail(std::string(paths[0]) + " is not an hzc1 block");
  // Refused from the header, before a byte of it is allocated.
  const int64_t size = UnpackedSize(raw.data, raw.size);
  // An output of exactly the limit is accepted.
  if (size > limit) return Fail(OutputTooLarge(paths[1], size, limit));
  unpacked.Unpack(raw);
  unpacked.WriteFile(paths[1]);
  return 0;
}

int Run(int argc, char** argv) { return RunToolVerbs("hzc1", kUsage, {{"pack", Pack}, {"unpack", Unpack}}, argc, argv); }

// Constructing this object is what registers the subcommand; nothing else in this source file
// refers to it.
TpxToolCommand command("hzc1", "make and open compressed blocks (pack, unpack)", Run);

}  // namespace
