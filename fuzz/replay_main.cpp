// Replays a fuzz corpus: runs the target once on every file of the folders and files given,
// so the inputs that once found a fault stay fixed in the normal test run.
//
// With --steady-budget first, the whole corpus is replayed a second time and the memory
// budget must stand where the first pass left it: a target (or its harness) that keeps
// counted memory per run would pass every single run and still abort a long fuzzing session
// when the budget runs out.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "res/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int RunFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return 1;
}

static int RunAll(int first, int argc, char** argv) {
  int runs = 0;
  for (int i = first; i < argc; ++i) {
    std::filesystem::path root(argv[i]);
    if (std::filesystem::is_directory(root)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) runs += RunFile(entry.path());
    } else if (std::filesystem::is_regular_file(root)) {
      runs += RunFile(root);
    }
  }
  return runs;
}

int main(int argc, char** argv) {
  const bool steady = argc > 1 && std::strcmp(argv[1], "--steady-budget") == 0;
  const int first = steady ? 2 : 1;
  const int runs = RunAll(first, argc, argv);
  std::printf("replayed %d inputs\n", runs);
  if (!steady) return 0;
  const int64_t after = MemoryInUse();
  RunAll(first, argc, argv);
  const int64_t again = MemoryInUse();
  if (again != after) {
    std::printf("the memory budget moved from %lld to %lld bytes in a second pass\n", static_cast<long long>(after),
                static_cast<long long>(again));
    return 1;
  }
  return 0;
}
