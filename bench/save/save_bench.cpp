// Saving a busy scene: building the game-save image (SerializeGame), building and writing it
// to its file (atomically: temporary file, flush, rename), writing the system save file
// (built, deflated at level 9, written the same way), each beside zlib alone compressing the
// same bytes at level 9 in the same run; and a load — the file read, every check and the
// restore (RestoreGame) — of that scene.
//
// The busy scene: 100 texts and 60 arrays of 40 entries in the variables, 16 pictures of
// 800 × 600 and 48 of 128 × 128 loaded from files, 1000 prims in the tree, every colour set.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "image_builder.h"
#include "platform/dialogs.h"
#include "platform/file.h"
#include "res/heap.h"

namespace {

namespace fs = std::filesystem;

struct SilentDialogs : Dialogs {
  void ShowInformation(const char*, const char*, bool) override {}
  MessageBoxAnswer AskQuestion(const char*, const char*, bool) override { return MessageBoxAnswer::No; }
  void ShowError(const char* text, const char*) override { std::fprintf(stderr, "refused: %s\n", text); }
};

void WritePicture(const fs::path& path, int w, int h) {
  HVisualHeader header;
  header.kind = kVisualRGB;
  header.width = int16_t(w);
  header.height = int16_t(h);
  std::vector<uint8_t> bytes(kVisualHeaderSize + size_t(w) * h * 3);
  header.Write(bytes.data());
  for (size_t i = kVisualHeaderSize; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 / 5);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

HApplication& BusyApp() {
  static SilentDialogs dialogs;
  static HApplication* app = [] {
    const fs::path dir = fs::temp_directory_path() / "tpx-bench-save";
    fs::create_directories(dir);
    WritePicture(dir / "bg" / "big", 800, 600);
    WritePicture(dir / "cg" / "small", 128, 128);
    auto* a = new HApplication;
    a->dialogs = &dialogs;
    a->options.step = 16;
    a->folder.Set(dir.string().c_str());
    a->packs.SetFolder(dir.string().c_str());
    a->saveSlots.ChooseSaveFolder(dir.string(), "");
    ImageBuilder b;
    b.gameVariables = 200;
    b.systemVariables = 17;
    b.screen = 1;
    b.Enter(0, 0);
    const uint32_t loop = b.Here();
    b.Sys("ThreadNext", 0).Jump(kOpJump, loop);
    static const std::vector<uint8_t> image = b.Build();
    HSystem& s = a->system;
    s.InitWithImage(image.data(), uint32_t(image.size()));
    a->backBuffer.CreateSurface(int16_t(a->clientWidth), int16_t(a->clientHeight), PixelFormat32bppRGB);
    for (int i = 0; i < 100; ++i) {
      char text[48];
      std::snprintf(text, sizeof text, "a message text of some length, number %d", i);
      s.variables[i] = s.NewText(text);
    }
    for (int i = 0; i < 60; ++i) {
      HValue array = s.NewArray();
      for (int k = 0; k < 40; ++k) s.arrays.arrays[array.i].FindOrInsert(k * 3)->value = HValue::Int(k);
      s.variables[100 + i] = array;
    }
    for (int g = 0; g < 64; ++g) s.scene.graphs[g].LoadVisual(a->packs, g < 16 ? "bg/big" : "cg/small");
    for (int p = 1; p <= 1000; ++p) {
      if (p % 10 == 0) {  // every tenth prim also fades in
        HValue fade[5] = {HValue::Int(p), HValue::Int(0), HValue::Int(255), HValue::Int(20000), HValue::Int(0)};
        s.MotionAlpha(fade);
      }
      s.scene.SetKind(p, kPrimSprite).graph = int16_t(p % 64);
      s.scene.AddToGroup(0, p);
    }
    for (int c = 0; c < 256; ++c) s.scene.colors[c] = 0xFF000000u | uint32_t(c * 65793);
    for (int tick = 0; tick < 3; ++tick) s.Tick();
    return a;
  }();
  return *app;
}

std::vector<uint8_t> ZlibLevel9(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(compressBound(uLong(size)));
  uLongf n = uLongf(out.size());
  compress2(out.data(), &n, data, uLong(size), 9);
  out.resize(n);
  return out;
}

void BM_BuildGameSave(benchmark::State& state) {
  HSystem& s = BusyApp().system;
  for (auto _ : state) {
    s.SerializeGame();
    benchmark::DoNotOptimize(s.saveBuffer.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * s.saveBuffer.size);
}

void BM_BuildAndWriteGameSave(benchmark::State& state) {
  HApplication& app = BusyApp();
  const std::string path = app.saveSlots.SlotPath(1);
  for (auto _ : state) {
    app.system.SerializeGame();
    if (!HSaveSlots::WriteSaveFile(path, app.system.saveBuffer.data, size_t(app.system.saveBuffer.size)))
      state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * app.system.saveBuffer.size);
  state.counters["bytes"] = app.system.saveBuffer.size;
}

void BM_ZlibOnTheGameSave(benchmark::State& state) {
  HSystem& s = BusyApp().system;
  s.SerializeGame();
  const std::vector<uint8_t> bytes(s.saveBuffer.data, s.saveBuffer.data + s.saveBuffer.size);
  for (auto _ : state) benchmark::DoNotOptimize(ZlibLevel9(bytes.data(), bytes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_WriteSystemSave(benchmark::State& state) {
  HApplication& app = BusyApp();
  for (auto _ : state) app.system.WriteSystemSave();
  state.SetBytesProcessed(int64_t(state.iterations()) * (524677 + 8 * 17));
}

void BM_ZlibOnTheSystemSave(benchmark::State& state) {
  HApplication& app = BusyApp();
  HHeapBlock raw;
  app.system.WriteSystemSave();
  raw.ReadPacked(app.saveSlots.SystemSavePath().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(ZlibLevel9(raw.data, size_t(raw.size)));
  state.SetBytesProcessed(int64_t(state.iterations()) * raw.size);
}

// The deflate of the system save alone (the engine's compressor, no file): what the write
// adds to it is building the bytes and the atomic write with its flushes.
void BM_PackSystemSave(benchmark::State& state) {
  HApplication& app = BusyApp();
  HHeapBlock raw, out;
  app.system.WriteSystemSave();
  raw.ReadPacked(app.saveSlots.SystemSavePath().c_str());
  for (auto _ : state) {
    raw.PackTo(out, nullptr, 0);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * raw.size);
}

// The load of a save file: read into saveBuffer, every section checked into scratch copies
// (the 64 pictures reloaded), then the live state replaced. Ctrl is held, so the restore fade
// (600 ms out and 600 ms in, there to hide the restore) ends on its first frame each way.
void BM_LoadGameSave(benchmark::State& state) {
  HApplication& app = BusyApp();
  const std::string path = app.saveSlots.SlotPath(2);
  app.system.SerializeGame();
  WriteFileAtomically(path.c_str(), app.system.saveBuffer.data, size_t(app.system.saveBuffer.size));
  app.input.KeyDown(kVkControl, 1);
  for (auto _ : state) {
    app.system.saveBuffer.ReadFile(path.c_str());
    if (!app.system.RestoreGame()) state.SkipWithError("refused");
  }
  app.input.KeyUp(kVkControl);
}

}  // namespace

BENCHMARK(BM_BuildGameSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAndWriteGameSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibOnTheGameSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteSystemSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibOnTheSystemSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackSystemSave)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadGameSave)->Unit(benchmark::kMillisecond);
