// Saving a busy scene, each figure a pair measured in one run (pair.h) with both results
// checked: building the game-save image (SerializeGame) beside copying its bytes; building and
// writing it to its file (atomically: temporary file, flush, rename) beside writing the same
// bytes the same way; the deflate of the system save (PackTo) beside zlib's compress2 at
// level 9 into a buffer made once (no fill per call); writing the system save file (built,
// deflated, written atomically) beside compress2 and the same atomic write of its result; and
// a load — the file read, every check and the restore (RestoreGame) — beside reading the file.
//
// The busy scene: 100 texts and 60 arrays of 40 entries in the variables, 16 pictures of
// 800 × 600 and 48 of 128 × 128 loaded from files, 1000 prims in the tree, every colour set.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/application.h"
#include "image_builder.h"
#include "platform/dialogs.h"
#include "platform/file.h"
#include "res/heap.h"
#include "pair.h"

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

// compress2 at level 9 into `out`, made once by the caller at compressBound's size.
uLongf ZlibLevel9(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  uLongf n = uLongf(out.size());
  compress2(out.data(), &n, data, uLong(size), 9);
  return n;
}

bool Inflates(const uint8_t* z, uLongf zSize, const uint8_t* plain, size_t size) {
  std::vector<uint8_t> back(size + 1);
  uLongf n = uLongf(back.size());
  return uncompress(back.data(), &n, z, zSize) == Z_OK && n == size && std::memcmp(back.data(), plain, size) == 0;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The system save's bytes before the deflate.
HHeapBlock SystemSaveBytes(HApplication& app) {
  HHeapBlock raw;
  app.system.WriteSystemSave();
  raw.ReadPacked(app.saveSlots.SystemSavePath().c_str());
  return raw;
}

void BM_BuildGameSave(benchmark::State& state) {
  HSystem& s = BusyApp().system;
  s.SerializeGame();
  std::vector<uint8_t> copy(size_t(s.saveBuffer.size));
  MeasurePair(
      state,
      [&] {
        s.SerializeGame();
        benchmark::DoNotOptimize(s.saveBuffer.data);
      },
      [&] {
        std::memcpy(copy.data(), s.saveBuffer.data, copy.size());
        benchmark::ClobberMemory();
      },
      20, 0, [&] { return size_t(s.saveBuffer.size) == copy.size() && std::memcmp(copy.data(), s.saveBuffer.data, copy.size()) == 0; });
  state.counters["bytes"] = s.saveBuffer.size;
  state.SetLabel("build the game save (peer: memcpy of its bytes)");
}

void BM_BuildAndWriteGameSave(benchmark::State& state) {
  HApplication& app = BusyApp();
  const std::string path = app.saveSlots.SlotPath(1), peerPath = path + ".peer";
  app.system.SerializeGame();
  const std::vector<uint8_t> bytes(app.system.saveBuffer.data, app.system.saveBuffer.data + app.system.saveBuffer.size);
  bool ok = true;
  MeasurePair(
      state,
      [&] {
        app.system.SerializeGame();
        ok &= HSaveSlots::WriteSaveFile(path, app.system.saveBuffer.data, size_t(app.system.saveBuffer.size));
      },
      [&] { ok &= WriteFileAtomically(peerPath.c_str(), bytes.data(), bytes.size()); }, 5, 0,
      [&] {
        // The save holds the time it was made: ours is checked against its own last build.
        const auto& last = app.system.saveBuffer;
        return ok && FileBytes(path) == std::vector<uint8_t>(last.data, last.data + last.size) && FileBytes(peerPath) == bytes;
      });
  std::remove(peerPath.c_str());
  state.counters["bytes"] = double(bytes.size());
  state.SetLabel("build and write the game save (peer: the same bytes written atomically)");
}

// The deflate of the system save alone (the engine's compressor, no file).
void BM_PackSystemSave(benchmark::State& state) {
  HApplication& app = BusyApp();
  HHeapBlock raw = SystemSaveBytes(app), out;
  std::vector<uint8_t> z(compressBound(uLong(raw.size)));
  uLongf zSize = 0;
  MeasurePair(
      state, [&] { raw.PackTo(out, nullptr, 0); }, [&] { zSize = ZlibLevel9(raw.data, size_t(raw.size), z); }, 5, 1.1,
      [&] {
        HHeapBlock back;
        back.Unpack(out);
        return back.size == raw.size && std::memcmp(back.data, raw.data, size_t(raw.size)) == 0 &&
               Inflates(z.data(), zSize, raw.data, size_t(raw.size));
      });
  state.counters["size_vs_zlib"] = double(out.size) / double(zSize);
  state.SetLabel("deflate the system save (peer: zlib compress2 -9)");
}

// Writing the system save: what it adds to the deflate is building the bytes and the atomic
// write with its flushes; the peer deflates the same bytes with zlib and writes them the same way.
void BM_WriteSystemSave(benchmark::State& state) {
  HApplication& app = BusyApp();
  HHeapBlock raw = SystemSaveBytes(app);
  const std::string peerPath = app.saveSlots.SystemSavePath() + ".peer";
  std::vector<uint8_t> z(compressBound(uLong(raw.size)));
  uLongf zSize = 0;
  bool ok = true;
  MeasurePair(
      state, [&] { app.system.WriteSystemSave(); },
      [&] {
        zSize = ZlibLevel9(raw.data, size_t(raw.size), z);
        ok &= WriteFileAtomically(peerPath.c_str(), z.data(), zSize);
      },
      5, 1.1,
      [&] {
        HHeapBlock back;
        back.ReadPacked(app.saveSlots.SystemSavePath().c_str());
        const std::vector<uint8_t> written = FileBytes(peerPath);
        return ok && back.size == raw.size && std::memcmp(back.data, raw.data, size_t(raw.size)) == 0 &&
               Inflates(written.data(), uLongf(written.size()), raw.data, size_t(raw.size));
      });
  std::remove(peerPath.c_str());
  state.SetLabel("write the system save (peer: compress2 -9 and the same atomic write)");
}

// The load of a save file: read into saveBuffer, every section checked into scratch copies
// (the 64 pictures reloaded), then the live state replaced. Ctrl is held, so the restore fade
// (600 ms out and 600 ms in, there to hide the restore) ends on its first frame each way. The
// peer reads the same file.
void BM_LoadGameSave(benchmark::State& state) {
  HApplication& app = BusyApp();
  const std::string path = app.saveSlots.SlotPath(2);
  app.system.SerializeGame();
  WriteFileAtomically(path.c_str(), app.system.saveBuffer.data, size_t(app.system.saveBuffer.size));
  const std::vector<uint8_t> bytes(app.system.saveBuffer.data, app.system.saveBuffer.data + app.system.saveBuffer.size);
  app.input.KeyDown(kVkControl, 1);
  bool ok = true;
  std::vector<uint8_t> read;
  MeasurePair(
      state,
      [&] {
        app.system.saveBuffer.ReadFile(path.c_str());
        ok &= app.system.RestoreGame();
      },
      [&] { read = FileBytes(path); }, 2, 0, [&] { return ok && read == bytes; });
  app.input.KeyUp(kVkControl);
  state.SetLabel("load the game save (peer: reading its file)");
}

}  // namespace

BENCHMARK(BM_BuildGameSave)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildAndWriteGameSave)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackSystemSave)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteSystemSave)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadGameSave)->Iterations(1)->Unit(benchmark::kMillisecond);
