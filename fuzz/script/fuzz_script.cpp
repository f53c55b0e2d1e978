// Fuzz target of the script machine: the input is a script image. It is loaded and linked,
// then its threads run for a few ticks with a bounded number of instructions each. Damaged
// images and code must end in an HException, never outside a buffer or the stack.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/application.h"
#include "platform/dialogs.h"
#include "res/exception.h"

namespace {

struct SilentDialogs : Dialogs {
  void ShowInformation(const char*, const char*, bool) override {}
  MessageBoxAnswer AskQuestion(const char*, const char*, bool) override { return MessageBoxAnswer::No; }
  void ShowError(const char*, const char*) override {}
};

constexpr int kTicks = 4;
constexpr int64_t kInstructionsPerThread = 20000;

HApplication& App() {
  static SilentDialogs dialogs;
  static HApplication* app = [] {
    auto* a = new HApplication;
    a->dialogs = &dialogs;
    a->options.step = 16;
    // An empty game folder: resource requests of the fuzzed code find nothing.
    std::string dir = (std::filesystem::temp_directory_path() / "tpx-fuzz-script-empty").string();
    std::filesystem::create_directories(dir);
    a->folder.Set(dir.c_str());
    a->packs.SetFolder(dir.c_str());
    return a;
  }();
  return *app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  HApplication& app = App();
  HSystem& sys = app.system;
  try {
    sys.InitWithImage(data, static_cast<uint32_t>(size));
    app.elapsed = 0;
    for (int tick = 0; tick < kTicks && !sys.quitRequested; ++tick) {
      for (int n = 0; n < kThreadCount; ++n) sys.RunThread(n, kInstructionsPerThread);
      sys.AdvanceTimers(app.elapsed);
      app.elapsed = 16;
    }
  } catch (HException* e) {
    delete e;
  }
  return 0;
}
