// Fuzz target of the game-save restore: the input is a whole save image, put in saveBuffer
// and restored into a machine that is a few ticks into its game. A refused image must leave
// the machine exactly as it was (its own image unchanged); an accepted one, like a refused
// one, must leave a machine that survives a frame: every thread runs (with an instruction
// budget), the timers advance and the scene is drawn.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "res/exception.h"
#include "save/save_game.h"
#include "save_target.h"

namespace {

HSaveDate FixedDate() { return HSaveDate{2004, 7, 5, 9, 3}; }

void RunFrame(HApplication& app) {
  HSystem& sys = app.system;
  for (int n = 0; n < kThreadCount && !sys.quitRequested; ++n) {
    try {
      sys.RunThread(n, 2000);
    } catch (HException* e) {
      delete e;  // restored code may be damaged: the interpreter refuses it
    }
  }
  sys.AdvanceTimers(16);
  sys.RenderFrame(16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 21)) return 0;
  HApplication& app = savefuzz::App();
  SetSaveDateSource(FixedDate);
  savefuzz::StartMachine(app);
  const std::vector<uint8_t> before = savefuzz::Image(app);
  HByteBuffer& buffer = app.system.saveBuffer;
  buffer.Resize(static_cast<int32_t>(size));
  if (size) std::memcpy(buffer.data, data, size);
  buffer.position = 0;
  if (!app.system.RestoreGame() && savefuzz::Image(app) != before) std::abort();  // a refusal changed the state
  RunFrame(app);
  return 0;
}
