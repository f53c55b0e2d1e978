// Fuzz target of the text stylers' saved form (the game save's section of the eight stylers):
// damaged data must end in an HException before any styler changes; accepted data is applied
// (the pages redrawn from their records) and then printed on for a few frames, with the
// glyphs of the real faces.
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/application.h"
#include "platform/freetype/freetype_rasterizer.h"
#include "res/exception.h"
#include "res/heap.h"

namespace {

struct Machine {
  std::unique_ptr<GlyphRasterizer> rasterizer = CreateFreeTypeRasterizer();
  std::unique_ptr<HApplication> app = std::make_unique<HApplication>();
  std::unique_ptr<HTextStylersSaved> scratch = std::make_unique<HTextStylersSaved>();
  Machine() {
    app->glyphSurface.Prepare(rasterizer.get());
    for (int k = 0; k < 256; ++k) app->system.scene.colors[k] = 0xFF000000u | uint32_t(k) * 0x010101u;
  }
};

Machine& TheMachine() {
  static Machine m;
  return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 21)) return 0;
  Machine& m = TheMachine();
  HByteBuffer in;
  if (size > 0) {
    in.Resize(static_cast<int32_t>(size));
    std::memcpy(in.data, data, size);
  }
  try {
    ReadTextStylers(in, *m.scratch);
  } catch (HException* e) {
    delete e;
    return 0;
  }
  // Surfaces as large as a 16-bit size allows are valid, but taking gigabytes for each input
  // would only measure the machine: inputs asking for more than 64 MiB in all are skipped.
  uint64_t bytes = 0;
  for (const HTextStylerSaved& s : m.scratch->stylers)
    if (s.created) bytes += uint64_t(s.surfaceWidth) * uint64_t(s.surfaceHeight) * 4;
  if (bytes > (uint64_t(64) << 20)) return 0;
  try {
    ApplyTextStylers(m.app->stylers, *m.scratch);
    for (int tick = 0; tick < 4; ++tick) AdvanceTextStylers(m.app->stylers, 16);
    for (HTextStyler& s : m.app->stylers) s.ShowPage(1);
  } catch (HException* e) {
    delete e;  // a restored page may hold 128 glyphs already: the next one raises
  }
  return 0;
}
