// The machine the saved-form fuzz target restores into, shared with the seed writer: an
// application on an empty game folder, a small image whose thread 0 fills variables with a
// text and an array and then keeps reading them, and the list of readers the first input
// byte picks from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "image_builder.h"
#include "platform/dialogs.h"
#include "res/heap.h"

namespace savedfuzz {

struct SilentDialogs : Dialogs {
  void ShowInformation(const char*, const char*, bool) override {}
  MessageBoxAnswer AskQuestion(const char*, const char*, bool) override { return MessageBoxAnswer::No; }
  void ShowError(const char*, const char*) override {}
};

enum Reader : uint8_t {
  kGameVariables,
  kSystemVariables,
  kFlags,
  kThreads,
  kTimers,
  kTexts,
  kArrays,
  kColors,
  kPrims,
  kGraphs,
  kInput,
  kAll,  // every block in the order above, as one save holds them
  kReaderCount
};

inline const char* ReaderName(int r) {
  static const char* names[kReaderCount] = {"gamevars", "sysvars", "flags", "threads", "timers", "texts",
                                            "arrays",   "colors",  "prims", "graphs",  "input",  "all"};
  return names[r];
}

inline std::vector<uint8_t> MachineImage() {
  ImageBuilder b;
  b.gameVariables = 4;
  b.systemVariables = 17;
  b.Enter(0, 0);
  b.PushString("ab").PushString("cd").Op(kOpAdd).Global(kOpStoreGlobal, 0);  // var0: a Text
  b.PushInt(5).PushInt(7).Global(kOpStoreGlobalElement, 1);                   // var1: an Array
  uint32_t loop = b.Here();
  b.Global(kOpPushGlobal, 0).Global(kOpPushGlobal, 0).Op(kOpAdd).Global(kOpStoreGlobal, 2);
  b.PushInt(5).Global(kOpIndexGlobal, 1).Global(kOpStoreGlobal, 3);
  b.Global(kOpPushGlobal, 3).PushInt(1).Op(kOpAdd).Global(kOpStoreGlobal, 3);
  b.Jump(kOpJump, loop);
  return b.Build();
}

inline HApplication& App() {
  static SilentDialogs dialogs;
  static HApplication* app = [] {
    auto* a = new HApplication;
    a->dialogs = &dialogs;
    a->options.step = 16;
    // An empty game folder: graph records that name a file find nothing.
    std::string dir = (std::filesystem::temp_directory_path() / "tpx-fuzz-saved-empty").string();
    std::filesystem::create_directories(dir);
    a->folder.Set(dir.c_str());
    a->packs.SetFolder(dir.c_str());
    a->backBuffer.CreateSurface(static_cast<int16_t>(a->clientWidth), static_cast<int16_t>(a->clientHeight),
                                PixelFormat32bppRGB);
    return a;
  }();
  return *app;
}

// A fresh machine: the image linked, thread 0 run far enough to own a text and an array.
inline void StartMachine(HApplication& app) {
  static const std::vector<uint8_t> image = MachineImage();
  app.system.InitWithImage(image.data(), static_cast<uint32_t>(image.size()));
  app.system.RunThread(0, 40);
}

// The pixel bytes the graph records ahead of `in`'s cursor would allocate as surfaces of
// their own (not loaded from files). The readers take any int16 size as saved, so a damaged
// table can ask for 256 surfaces of 4 GB; the fuzz target leaves such inputs alone, since
// what they measure is the machine's memory, not the reader.
inline uint64_t GraphSurfaceBytes(const HByteBuffer& in) {
  const uint8_t* p = in.data + in.position;
  const uint8_t* end = in.data + in.size;
  uint64_t total = 0;
  auto i16 = [&](const uint8_t* q) { return static_cast<int16_t>(q[0] | (q[1] << 8)); };
  for (int g = 0; g < HScene::kGraphCount && p < end; ++g) {
    if (*p++ == 0) continue;
    if (p >= end) break;
    if (*p++ != 0) {
      if (end - p < 2) break;
      int16_t length = i16(p);
      p += 2;
      if (length < 0 || end - p < length + 3) break;
      p += length + 3;
    } else {
      if (end - p < 4) break;
      int16_t w = i16(p), h = i16(p + 2);
      p += 4;
      if (w > 0 && h > 0) total += uint64_t(w) * uint64_t(h) * 4;
    }
  }
  return total;
}

inline constexpr uint64_t kSurfaceBytesLimit = uint64_t(64) << 20;

// Restores one block (or all, in order); false when it was not tried because its graph
// records ask for more than kSurfaceBytesLimit.
inline bool Restore(HApplication& app, int reader, HByteBuffer& in) {
  HSystem& sys = app.system;
  switch (reader) {
    case kGameVariables: sys.RestoreGameVariables(in); break;
    case kSystemVariables: sys.RestoreSystemVariables(in); break;
    case kFlags: sys.RestoreFlags(in); break;
    case kThreads: sys.RestoreThreads(in); break;
    case kTimers: sys.RestoreTimers(in); break;
    case kTexts: sys.texts.Restore(in); break;
    case kArrays: sys.arrays.Restore(in, sys.image.size); break;
    case kColors: sys.scene.RestoreColors(in); break;
    case kPrims: sys.scene.RestorePrims(in); break;
    case kGraphs:
      if (GraphSurfaceBytes(in) > kSurfaceBytesLimit) return false;
      sys.scene.RestoreGraphs(in, app.packs);
      break;
    case kInput: app.input.Restore(in); break;
    case kAll:
      for (int r = 0; r < kAll; ++r)
        if (!Restore(app, r, in)) return false;
      break;
  }
  return true;
}

inline void Save(const HApplication& app, int reader, HByteBuffer& out) {
  const HSystem& sys = app.system;
  switch (reader) {
    case kGameVariables: sys.SaveGameVariables(out); break;
    case kSystemVariables: sys.SaveSystemVariables(out); break;
    case kFlags: sys.SaveFlags(out); break;
    case kThreads: sys.SaveThreads(out); break;
    case kTimers: sys.SaveTimers(out); break;
    case kTexts: sys.texts.Save(out); break;
    case kArrays: sys.arrays.Save(out); break;
    case kColors: sys.scene.SaveColors(out); break;
    case kPrims: sys.scene.SavePrims(out); break;
    case kGraphs: sys.scene.SaveGraphs(out); break;
    case kInput: app.input.Save(out); break;
    case kAll:
      for (int r = 0; r < kAll; ++r) Save(app, r, out);
      break;
  }
}

}  // namespace savedfuzz
