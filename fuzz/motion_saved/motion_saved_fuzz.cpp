// Fuzz target: the saved-form readers of the motion tables, the parts motion table, the 3D
// view and the parts objects. The first byte picks the reader; a table it accepts is then
// advanced over a scene, so whatever a reader lets through must also be safe to run.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "gfx/motion.h"
#include "gfx/parts.h"
#include "gfx/scene.h"
#include "res/exception.h"
#include "res/heap.h"

namespace {

template <class Table>
void Run(HByteBuffer& in, HScene& scene) {
  Table t;
  t.Restore(in);
  for (int step : {0, 16, -16, -2147483647 - 1, 100000, 2147483647}) t.AdvanceMotions(step, scene);
}

// Every voice plays, so syncing mouths cycle.
struct AllPlaying : HVoiceState {
  bool IsSlotPlaying(int) const override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  static std::unique_ptr<HScene> scene;
  if (!scene) {
    scene = std::make_unique<HScene>();
    scene->InitScene(8, 8);
  }
  HByteBuffer in;
  if (size > 1) in.Write(data + 1, int32_t(size - 1));
  in.position = 0;
  try {
    switch (data[0] % 8) {
      case 0: Run<HAlphaMotions>(in, *scene); break;
      case 1: Run<HAnimMotions>(in, *scene); break;
      case 2: Run<HMoveMotions>(in, *scene); break;
      case 3: Run<HDepthMotions>(in, *scene); break;
      case 4: {
        HLipAnims t;
        t.Restore(in);
        static const AllPlaying voices;
        for (int step : {0, 16, 100000, 2147483647}) t.AdvanceMotions(step, *scene, &voices);
        t.AdvanceMotions(16, *scene, nullptr);
        break;
      }
      case 5: {
        HSavedView v;
        v.Restore(in);
        HViewMotionSlot slot;
        v.Apply(slot, scene->view);
        for (int step : {0, 16, -16, 2147483647}) slot.AdvanceMotions(step, scene->view);
        break;
      }
      case 6: {
        HPartsMotions t;
        t.Restore(in);
        static HParts parts[kPartsCount];
        for (int step : {0, 16, 2147483647, -1}) t.AdvanceMotions(step, parts, scene->graphs);
        break;
      }
      default: {
        HSavedParts p;
        p.Restore(in);
        break;
      }
    }
  } catch (HException* e) {
    delete e;
  }
  return 0;
}
