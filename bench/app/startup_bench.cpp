// Start-up, the whole process: the tpx program playing an empty game headless (its main
// thread ends at once) from exec to exit, against `lua5.4 -e ''` the same way, as one pair
// (interleaved, alternating, see pair.h) on one clock: the wall time from the spawn to the
// reaped exit, which holds everything the process does before it can show anything — the
// loader and its libraries included. Both exit statuses are checked. Goals: TPX <= 12 x the
// peer, and the median under 20 ms (the label says whether it is).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pair.h"
#include "script/compiler.h"

extern char** environ;

namespace {

// Runs the program with its arguments, output to /dev/null; its exit status, or -1.
int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void BM_StartUpEmptyGameHeadless(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tpx-bench-startup-" + std::to_string(::getpid()));
  fs::create_directories(dir / "save");
  const std::string image = tpxscript::CompileSource("function main() { ThreadExit(false); }\n", "empty.tps",
                                                      [](const std::string&) { return std::string(); });
  std::ofstream(dir / "empty.bch", std::ios::binary).write(image.data(), std::streamsize(image.size()));
  const std::vector<std::string> tpx = {TPX_PROGRAM, "--headless", "--save-dir", (dir / "save").string(), dir.string()};
  const std::vector<std::string> lua = {"lua5.4", "-e", ""};
  // Each repetition five runs, timed on the wall: the work is another process, whose time is
  // not this one's CPU.
  auto fiveRuns = [](const std::vector<std::string>& args) {
    return [&args] {
      int status = 0;
      const double t0 = PairWallSeconds();
      for (int i = 0; i < 5; ++i) status |= Run(args);
      return status == 0 ? (PairWallSeconds() - t0) / 5 : -1.0;
    };
  };
  fiveRuns(tpx)(), fiveRuns(lua)();  // warm both
  const double median = MeasureTimedPair(state, fiveRuns(tpx), fiveRuns(lua), 12.0);
  fs::remove_all(dir);
  if (median < 0) return;  // a run did not exit with status 0 (is lua5.4 installed?)
  state.counters["goal_ms"] = 20;
  state.SetLabel(std::string("start-up, empty game headless, whole process (peer: lua5.4 -e ''); ") +
                 (median <= 0.020 ? "under 20 ms" : "NOT under 20 ms"));
}
BENCHMARK(BM_StartUpEmptyGameHeadless)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
