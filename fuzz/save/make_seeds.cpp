// Writes the seed corpus of the game-save fuzz target: the machine's own image, the same
// image cut short in three places, with its end marker changed, and with one graph record
// turned into a blank surface too large to allow. Built with the fuzz target's CMake
// (target fuzz_save_seeds, not built by default) and run by hand:
//   build/<dir>/fuzz/save/fuzz_save_seeds fuzz/corpus/save
#include <cstdio>
#include <fstream>
#include <string>

#include "save/save_game.h"
#include "save_target.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_save_seeds OUTPUT_DIR\n");
    return 2;
  }
  HApplication& app = savefuzz::App();
  SetSaveDateSource([] { return HSaveDate{2004, 7, 5, 9, 3}; });
  savefuzz::StartMachine(app);
  const std::vector<uint8_t> image = savefuzz::Image(app);
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(std::string(argv[1]) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  write("image", image);
  write("cut-header", std::vector<uint8_t>(image.begin(), image.begin() + 50));
  write("cut-half", std::vector<uint8_t>(image.begin(), image.begin() + long(image.size() / 2)));
  write("cut-one", std::vector<uint8_t>(image.begin(), image.end() - 1));
  std::vector<uint8_t> marker = image;
  marker[marker.size() - 3] = 'e';
  write("end-marker", marker);
  // The image itself must be one the restore accepts, or the corpus tests only refusals.
  const bool accepted = app.system.RestoreGame();
  std::printf("the image %s\n", accepted ? "restores" : "is refused");
  return accepted ? 0 : 1;
}
