// The machine the game-save fuzz target restores into, shared with its seed writer: an
// application on a game folder holding one small picture, a script image whose thread 0
// makes a text and an array, loads and tints the picture, shows it on a sprite and then
// counts ticks while thread 1 waits, with an alpha and a rotation motion running and parts
// cross-fading on the picture, and a message printing into styler 0. The client size the restore's surface bound is taken
// from is made small, so inputs that reach the bound stay quick to try.
#pragma once

#include <cstdint>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "gfx/graph.h"
#include "image_builder.h"
#include "platform/dialogs.h"
#include "res/heap.h"

namespace savefuzz {

struct SilentDialogs : Dialogs {
  void ShowInformation(const char*, const char*, bool) override {}
  MessageBoxAnswer AskQuestion(const char*, const char*, bool) override { return MessageBoxAnswer::No; }
  void ShowError(const char*, const char*) override {}
};

inline std::vector<uint8_t> MachineImage() {
  ImageBuilder b;
  b.gameVariables = 5;
  b.systemVariables = 17;
  b.Enter(0, 0);
  b.PushString("ab").PushString("cd").Op(kOpAdd).Global(kOpStoreGlobal, 0);  // var0: a Text
  b.Global(kOpPushGlobal, 0).PushInt(7).Global(kOpStoreGlobalElement, 1);     // var1: an Array
  b.PushInt(0).PushString("cg/a").Sys("GraphLoad", 2);
  b.PushInt(0).PushInt(50).PushInt(100).PushInt(150).Sys("GraphRGB", 4);
  b.PushInt(1).PushInt(0).PushInt(3).PushInt(4).Sys("PrimSetSprt", 4);
  b.PushInt(1).PushInt(0).Sys("PrimGroupIn", 2);
  b.PushInt(2).PushInt(900).Sys("TimerSet", 2);
  b.PushInt(1).PushInt(0).PushInt(255).PushInt(2000).PushInt(0).Sys("MotionAlpha", 5);
  b.PushInt(1).PushInt(0).PushInt(3600).PushInt(4000).PushInt(1).Op(kOpPushFalse).Sys("MotionMoveR", 6);
  b.PushInt(2).PushString("cg/p").Sys("PartsLoad", 2);
  b.PushInt(2).PushInt(0).Sys("PartsAssign", 2);
  b.PushInt(2).PushInt(2).PushInt(3000).Sys("PartsMotion", 3);
  b.PushInt(0).PushInt(64).PushInt(16).Sys("TextBuff", 3);
  b.PushInt(0).PushInt(30).Sys("TextSpeed", 2);
  b.PushInt(0).PushString("abcdef").Sys("TextPrint", 2);
  b.PushInt(1).Op(kOpPushInt);
  const uint32_t waiterLabel = b.Here();
  b.U32(0).Sys("ThreadStart", 2);
  const uint32_t loop = b.Here();
  b.Global(kOpPushGlobal, 2).PushInt(1).Op(kOpAdd).Global(kOpStoreGlobal, 2);
  b.Sys("ThreadNext", 0).Jump(kOpJump, loop);
  const uint32_t waiter = b.Here();
  b.Enter(0, 0).PushInt(500).Sys("ThreadWait", 1);
  b.PushInt(1).Global(kOpStoreGlobal, 3).Sys("ThreadNext", 0);
  b.Patch(waiterLabel, waiter);
  b.Op(kOpPushFalse).Sys("ThreadExit", 1);
  return b.Build();
}

// PARTS data "cg/p": three frames of 2 × 2 for the rectangle at (1, 1).
inline std::vector<uint8_t> Parts() {
  HVisualHeader header;
  header.kind = kVisualParts;
  header.width = 2;
  header.height = 2;
  header.x = 1;
  header.y = 1;
  header.frames = 3;
  std::vector<uint8_t> bytes(kVisualHeaderSize);
  header.Write(bytes.data());
  for (int f = 0; f < 3; ++f) bytes.insert(bytes.end(), 16, uint8_t(0x20 * (f + 1)));
  return bytes;
}

// The 4 × 3 picture (kind 1) "cg/a".
inline std::vector<uint8_t> Picture() {
  HVisualHeader header;
  header.kind = kVisualPARGB;
  header.width = 4;
  header.height = 3;
  std::vector<uint8_t> bytes(kVisualHeaderSize + 4 * 3 * 4, 0x40);
  header.Write(bytes.data());
  return bytes;
}

inline HApplication& App() {
  static SilentDialogs dialogs;
  static HApplication* app = [] {
    auto* a = new HApplication;
    a->dialogs = &dialogs;
    a->options.step = 16;
    // A folder of this process: a replay of the corpus may run beside a fuzzing session.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tpx-fuzz-save-game-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "cg");
    const std::vector<uint8_t> picture = Picture();
    std::ofstream(dir / "cg" / "a", std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    const std::vector<uint8_t> parts = Parts();
    std::ofstream(dir / "cg" / "p", std::ios::binary)
        .write(reinterpret_cast<const char*>(parts.data()), std::streamsize(parts.size()));
    a->folder.Set(dir.string().c_str());
    a->packs.SetFolder(dir.string().c_str());
    a->glyphSurface.Prepare(nullptr);  // no faces: glyphs are laid out, not drawn
    a->backBuffer.CreateSurface(static_cast<int16_t>(a->clientWidth), static_cast<int16_t>(a->clientHeight),
                                PixelFormat32bppRGB);
    return a;
  }();
  return *app;
}

// A fresh machine, a few ticks into its game, with Ctrl held so a restore's fade ends at
// once.
inline void StartMachine(HApplication& app) {
  static const std::vector<uint8_t> image = MachineImage();
  app.system.InitWithImage(image.data(), static_cast<uint32_t>(image.size()));
  app.input.KeyDown(kVkControl, 1);
  for (int tick = 0; tick < 3; ++tick) app.system.Tick();
  app.clientWidth = 64;
  app.clientHeight = 48;
}

inline std::vector<uint8_t> Image(HApplication& app) {
  app.system.SerializeGame();
  const HByteBuffer& b = app.system.saveBuffer;
  return std::vector<uint8_t>(b.data, b.data + b.size);
}

}  // namespace savefuzz
