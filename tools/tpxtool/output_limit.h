// The output limit of the tool commands that unpack or decode data (`hzc1 unpack`, `image
// decode`): a small file must not make the tool write gigabytes. A command
// refuses an output larger than the limit before it allocates it; `--max-output SIZE` raises
// or lowers it.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int64_t kDefaultMaxOutput = int64_t(1) << 30;  // 1 GiB
inline constexpr char kMaxOutputHelp[] =
    "--max-output SIZE  refuse an output larger than SIZE bytes (suffix K, M or G; default 1G)";

// "123", "64K", "512M", "2G" (powers of 1024); false for anything else or 0.
bool ParseByteCount(const char* text, int64_t& bytes);
// The size an hzc1 block unpacks to (its prefix and inflated bytes); the block's own size
// for plain data.
int64_t UnpackedSize(const uint8_t* data, int32_t size);
// The one-line refusal: "NAME would be N bytes, more than the limit of M (--max-output)".
std::string OutputTooLarge(const std::string& name, int64_t bytes, int64_t limit);
