// Fuzz target of tpxtool's disassembler and assembler: the input is a script image from
// anywhere. An image the disassembler refuses must be refused with a ScriptError; an image it
// accepts must come back byte for byte when its text is assembled again, since modders rely
// on `script disasm` followed by `script asm` giving back the very same image. The string
// trace of the PO export and `game check` runs over every accepted image too (it must end,
// and never step outside the program).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/assembler.h"
#include "script/diagnostics.h"
#include "script/const_trace.h"
#include "script/disassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  const std::string image(reinterpret_cast<const char*>(data), size);
  std::string text;
  try {
    text = tpxscript::Disassemble(image, "fuzz.bch");
  } catch (const tpxscript::ScriptError&) {
    return 0;  // refused: header or tables do not fit the bytes
  }
  for (const tpxscript::StringConstant& c : tpxscript::TraceStringConstants(tpxscript::DecodeImage(image, "fuzz.bch")))
    for (const tpxscript::StringReceiver& r : c.receivers)
      if (r.callOffset >= image.size()) std::abort();
  std::string again;
  try {
    again = tpxscript::Assemble(text, "fuzz.tas");
  } catch (const tpxscript::ScriptError& e) {
    std::fprintf(stderr, "disassembly of an accepted image does not assemble: %s\n", e.what());
    std::abort();
  }
  if (again != image) {
    size_t at = 0;
    while (at < again.size() && at < image.size() && again[at] == image[at]) ++at;
    std::fprintf(stderr, "round trip differs at byte %zu (sizes %zu and %zu)\n", at, image.size(),
                 again.size());
    std::abort();
  }
  return 0;
}
