// Test helpers of the save system: a game folder with a small picture, a script compiled by
// the built tpxtool, an in-process application on that folder whose message boxes and
// save/load dialog are the headless ones (answers given per test), and a few byte helpers.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "gfx/graph.h"
#include "platform/file.h"
#include "platform/headless/headless_dialogs.h"
#include "res/heap.h"
#include "save/save_game.h"

namespace savetest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline std::string Utf8(const std::string& cp932) {
  std::string u;
  return Cp932ToUtf8(cp932, u) ? u : cp932;
}
inline std::string Cp932(const std::string& utf8) {
  std::string c;
  return Utf8ToCp932(utf8, c) ? c : utf8;
}

// A w × h picture with alpha (kind 1), every pixel `pixel`.
inline Bytes Picture(int w, int h, uint32_t pixel) {
  HVisualHeader header;
  header.kind = kVisualPARGB;
  header.width = static_cast<int16_t>(w);
  header.height = static_cast<int16_t>(h);
  Bytes b(kVisualHeaderSize + size_t(w) * h * 4);
  header.Write(b.data());
  for (size_t i = 0; i < size_t(w) * h; ++i) std::memcpy(b.data() + kVisualHeaderSize + 4 * i, &pixel, 4);
  return b;
}

// PARTS data: `frames` frames of w × h pixels for the rectangle at (x, y); frame f is filled
// with (f + 1) × 0x20 in every byte.
inline Bytes PartsData(int w, int h, int frames, int x, int y) {
  HVisualHeader header;
  header.kind = kVisualParts;
  header.width = static_cast<int16_t>(w);
  header.height = static_cast<int16_t>(h);
  header.x = static_cast<int16_t>(x);
  header.y = static_cast<int16_t>(y);
  header.frames = static_cast<int16_t>(frames);
  Bytes b(kVisualHeaderSize);
  header.Write(b.data());
  for (int f = 0; f < frames; ++f) b.insert(b.end(), size_t(w) * h * 4, uint8_t((f + 1) * 0x20));
  return b;
}

class TempDir {
 public:
  explicit TempDir(const std::string& tag = "save") {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() / ("tpx-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string Tool() { return std::string(TPX_BINARY_DIR) + "/tools/tpxtool/tpxtool"; }
inline std::string Engine() { return std::string(TPX_BINARY_DIR) + "/src/app/tpx"; }

// The parts one after another (appended in place: GCC 12's release build sees a false
// overlap in chains of `"..." + std::string`).
inline std::string Joined(std::initializer_list<std::string> parts) {
  std::string all;
  for (const std::string& part : parts) all += part;
  return all;
}

// Compiles `source` (the script language) into `dir`/game.bch; returns the image's bytes.
inline Bytes Compile(const fs::path& dir, const std::string& source) {
  std::ofstream(dir / "game.tps") << source;
  const std::string cmd = Joined({"'", Tool(), "' script compile '", (dir / "game.tps").string(), "' -o '",
                                  (dir / "game.bch").string(), "' 2>&1"});
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  fs::remove(dir / "game.tps");
  return ReadBytes(dir / "game.bch");
}

// Headless boxes that also keep what they showed.
struct TestDialogs : HeadlessDialogs {
  explicit TestDialogs(std::deque<std::string> answers = {}) : HeadlessDialogs(std::move(answers), devNull()) {}
  std::vector<std::string> errors, questions, infos;  // UTF-8
  int saveDialogs = 0;
  void ShowInformation(const char* text, const char* caption, bool owned) override {
    infos.push_back(Utf8(text));
    HeadlessDialogs::ShowInformation(text, caption, owned);
  }
  MessageBoxAnswer AskQuestion(const char* text, const char* caption, bool owned) override {
    questions.push_back(Utf8(text));
    return HeadlessDialogs::AskQuestion(text, caption, owned);
  }
  void ShowError(const char* text, const char* caption) override {
    errors.push_back(Utf8(text));
    HeadlessDialogs::ShowError(text, caption);
  }
  void RunSaveDialog(SaveDialogLogic& logic) override {
    ++saveDialogs;
    HeadlessDialogs::RunSaveDialog(logic);
  }
  static std::FILE* devNull() {
    static std::FILE* f = std::fopen("/dev/null", "w");
    return f;
  }
};

// An application on `folder` (saves there too), its machine started from `image`.
struct Machine {
  std::unique_ptr<HApplication> app;
  std::unique_ptr<TestDialogs> box = std::make_unique<TestDialogs>();

  Machine(const fs::path& folder, const Bytes& image, const std::string& saveDir = "") {
    app = std::make_unique<HApplication>();
    app->dialogs = box.get();
    app->options.step = 16;
    app->folder.Set(folder.string().c_str());
    app->packs.SetFolder(folder.string().c_str());
    app->saveSlots.ChooseSaveFolder(folder.string(), saveDir);
    app->system.InitWithImage(image.data(), uint32_t(image.size()));
    app->backBuffer.CreateSurface(int16_t(app->clientWidth), int16_t(app->clientHeight), PixelFormat32bppRGB);
  }
  ~Machine() {
    app.reset();
    theApp = nullptr;
  }
  HSystem& sys() { return app->system; }
  // The answers of the boxes and dialogs from now on (what was shown before is forgotten).
  void Answers(std::deque<std::string> a) {
    box = std::make_unique<TestDialogs>(std::move(a));
    app->dialogs = box.get();
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      sys().Tick();
      app->elapsed = 16;
    }
  }
  // The image of the current state (a fixed date, so two images of one state are equal).
  Bytes Image() {
    SetSaveDateSource([] { return HSaveDate{2004, 7, 5, 9, 3}; });
    sys().SerializeGame();
    SetSaveDateSource(nullptr);
    const HByteBuffer& b = sys().saveBuffer;
    return Bytes(b.data, b.data + b.size);
  }
  // Puts `image` in saveBuffer and restores it.
  bool Restore(const Bytes& image) {
    HByteBuffer& b = sys().saveBuffer;
    b.Resize(int32_t(image.size()));
    if (!image.empty()) std::memcpy(b.data, image.data(), image.size());
    b.position = 0;
    return sys().RestoreGame();
  }
};

}  // namespace savetest
