// Writes the seed corpus of the saved-form fuzz target: for every reader, the saved form the
// machine's own writer produces (after thread 0 has made a text and an array) and two
// truncated copies. Built and run by hand against a sanitized build's core, e.g.
//   g++ -std=c++20 -fsanitize=address,undefined -Isrc -Itests/script -o /tmp/make_seeds
//       fuzz/saved/make_seeds.cpp build/<dir>/libtpx_core.a $(pkg-config --libs pixman-1 libpng zlib)
// (one command line)
//   /tmp/make_seeds fuzz/corpus/saved
// (the seeds "all-cut-*" and "prims-cut-half" were then removed to keep the corpus small).
#include <cstdio>
#include <fstream>
#include <string>

#include "saved_target.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTPUT_DIR\n");
    return 2;
  }
  HApplication& app = savedfuzz::App();
  savedfuzz::StartMachine(app);
  app.system.SetFlag(3, true);
  app.system.timers[2].running = true;
  app.system.timers[2].duration = 1000;
  app.system.scene.SetKind(1, kPrimTile);
  app.system.scene.AddToGroup(0, 1);
  app.system.scene.graphs[3].CreateSurface(4, 2, PixelFormat32bppARGB);
  // A group holding a sprite of graph 3 and a text prim, and a clip, so the drawn frame has
  // each kind.
  HScene& scene = app.system.scene;
  scene.SetKind(2, kPrimGroup);
  scene.AddToGroup(0, 2);
  scene.SetKind(5, kPrimClip);
  scene.AddToGroup(0, 5);
  scene.SetKind(3, kPrimSprite).graph = 3;
  scene.AddToGroup(2, 3);
  scene.SetKind(4, kPrimText);
  scene.AddToGroup(2, 4);
  for (int p = 1; p <= 5; ++p) scene.prims[p].visible = 1;
  for (int r = 0; r < savedfuzz::kReaderCount; ++r) {
    HByteBuffer out;
    savedfuzz::Save(app, r, out);
    const std::string bytes = std::string(1, static_cast<char>(r)) +
                              std::string(reinterpret_cast<const char*>(out.data), out.position);
    auto write = [&](const char* suffix, size_t n) {
      std::ofstream f(std::string(argv[1]) + "/" + savedfuzz::ReaderName(r) + suffix, std::ios::binary);
      f.write(bytes.data(), static_cast<std::streamsize>(n));
    };
    write("", bytes.size());
    if (bytes.size() > 2) {
      write("-cut-half", 1 + (bytes.size() - 1) / 2);
      write("-cut-one", bytes.size() - 1);
    }
  }
  std::printf("wrote %d readers' seeds\n", static_cast<int>(savedfuzz::kReaderCount));
  return 0;
}
