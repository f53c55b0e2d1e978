// Fuzz target: the pack archive table reader and lookup. The input is written as an archive
// into a private game folder; the manager opens it and looks up names taken from the input's
// own name block and a few fixed ones, then loads what it finds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "res/exception.h"
#include "res/pack.h"

namespace {

// A private folder, made once and removed when the process ends.
char folder[] = "/tmp/tpx-fuzz-pack-XXXXXX";
char archive[sizeof folder + 8];

void RemoveFolder() {
  std::remove(archive);
  rmdir(folder);
}

bool MakeFolder() {
  if (!mkdtemp(folder)) return false;
  std::snprintf(archive, sizeof archive, "%s/f.bin", folder);
  std::atexit(RemoveFolder);
  return true;
}

void Try(HPackManager& packs, const std::string& request) {
  try {
    if (packs.Lookup(request.c_str())) packs.Load(request.c_str());
  } catch (HException* e) {
    delete e;  // damaged entry data: the unpack message
  }
  packs.loaded.Resize(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = MakeFolder();
  if (!ready) return 0;
  FILE* f = std::fopen(archive, "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  HPackManager packs;
  packs.SetFolder(folder);
  // Every NUL-terminated string of the input is a candidate entry name.
  std::string name;
  int tried = 0;
  for (size_t i = 8; i < size && tried < 64; ++i) {
    if (data[i]) {
      name += char(data[i]);
      continue;
    }
    if (!name.empty()) Try(packs, "f/" + name), ++tried;
    name.clear();
  }
  for (const char* fixed : {"f/a", "F/A", "f/", "f/zzzz"}) Try(packs, fixed);
  return 0;
}
