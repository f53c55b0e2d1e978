// Fuzz target of the saved-form readers a game save restores: the first byte picks a reader
// (script variables, flags, threads, timers, the two pools, the scene's colours, prims and
// graphs, the input state, or all of them in order), the rest is the saved data. Damaged data
// must end in an HException; whether the restore was accepted or refused, the machine must
// then survive a frame: every thread runs (with an instruction budget), the timers advance
// and the scene is drawn.
#include <cstdint>
#include <cstring>

#include "res/exception.h"
#include "saved_target.h"

namespace {

constexpr int64_t kInstructionsPerThread = 2000;

void RunFrame(HApplication& app) {
  HSystem& sys = app.system;
  for (int n = 0; n < kThreadCount && !sys.quitRequested; ++n) {
    try {
      sys.RunThread(n, kInstructionsPerThread);
    } catch (HException* e) {
      delete e;  // restored code may be damaged: the interpreter refuses it
    }
  }
  sys.AdvanceTimers(16);
  sys.RenderFrame(16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  HApplication& app = savedfuzz::App();
  savedfuzz::StartMachine(app);
  HByteBuffer in;
  if (size > 1) {
    in.Resize(static_cast<int32_t>(size - 1));
    std::memcpy(in.data, data + 1, size - 1);
  }
  try {
    // false: graph records asking for more memory than the limit were left unread.
    (void)savedfuzz::Restore(app, data[0] % savedfuzz::kReaderCount, in);
  } catch (HException* e) {
    delete e;
  }
  RunFrame(app);
  return 0;
}
