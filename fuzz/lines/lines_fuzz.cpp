// Fuzz target: the line table reader (a NAME.bch.lines file lies in the game folder beside the
// image, so it is game data). The input is the table's text, read against a fixed 16-byte
// image (the seeds carry its length and hash); a table that is accepted is looked up at every
// offset of the image and written back, and what is written back must read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/line_table.h"

namespace {
const uint8_t kImage[16] = {'T', 'P', 'X', 'F', 'U', 'Z', 'Z', 'I', 'M', 'A', 'G', 'E', '0', '0', '0', '0'};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  HLineTable table;
  std::string why;
  if (!table.Parse(text, kImage, sizeof kImage, why)) {
    if (!table.Empty() || why.empty()) std::abort();  // refused as a whole, with a reason
    return 0;
  }
  for (uint32_t offset = 0; offset < 64; ++offset) (void)DescribeSourcePlace(table, offset);
  (void)DescribeSourcePlace(table, UINT32_MAX);
  HLineTable back;
  if (!back.Parse(table.Format(), kImage, sizeof kImage, why) || back.Format() != table.Format()) std::abort();
  return 0;
}
