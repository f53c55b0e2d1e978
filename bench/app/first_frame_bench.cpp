// The demo's first frame in a window: from the exec of `tpx --log-level debug DEMO` until it
// says "first frame painted" (the game area's or the opening movie's first picture on the
// screen), against a plain Qt window with a menu bar painting one picture (the peer, the floor
// under any Qt program's first frame), as one pair (interleaved, alternating, see pair.h) on
// the wall clock: the work is other processes, and what counts is when the picture is there.
// Each run is ended once it has painted. Needs an X display (scripts/bench.sh gives one).
// Goal: the demo's first frame within 150 ms (the label says whether the median is).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pair.h"

extern char** environ;

namespace {

// Starts the program, reads its standard error until the line saying it painted, ends it; the
// seconds from the spawn to that line, or -1 when it ended (or said nothing) first.
double TimeToFirstFrame(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  pid_t pid = 0;
  const double t0 = PairWallSeconds();
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  double seconds = -1;
  if (spawned == 0) {
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
      seen.append(buffer, size_t(n));
      if (seen.find("first frame painted") != std::string::npos) {
        seconds = PairWallSeconds() - t0;
        break;
      }
      if (seen.size() > 65536) seen.erase(0, seen.size() - 64);  // keep only a line's worth
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  close(pipeFds[0]);
  return seconds;
}

void BM_DemoFirstFrameInAWindow(benchmark::State& state) {
  namespace fs = std::filesystem;
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no X display (run it through scripts/bench.sh, which starts one)");
    return;
  }
  const fs::path saves = fs::temp_directory_path() / ("tpx-bench-first-frame-" + std::to_string(::getpid()));
  fs::create_directories(saves);
  // The player's own settings and the game library stay out of it: a home of the bench's own.
  setenv("XDG_CONFIG_HOME", (saves / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (saves / "data").c_str(), 1);
  const std::vector<std::string> tpx = {TPX_PROGRAM, "--log-level", "debug", "--save-dir", saves.string(), TPX_DEMO};
  const std::vector<std::string> peer = {TPX_PEER};
  auto firstFrame = [](const std::vector<std::string>& args) { return [&args] { return TimeToFirstFrame(args); }; };
  firstFrame(tpx)(), firstFrame(peer)();  // warm both
  const double median = MeasureTimedPair(state, firstFrame(tpx), firstFrame(peer), 0);  // no ratio goal
  fs::remove_all(saves);
  if (median < 0) return;  // a run ended before it painted a frame
  state.counters["goal_ms"] = 150;
  state.SetLabel(std::string("the demo's first frame in a window (peer: a Qt window with a menu painting a picture); ") +
                 (median <= 0.150 ? "within 150 ms" : "NOT within 150 ms"));
}
BENCHMARK(BM_DemoFirstFrameInAWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
