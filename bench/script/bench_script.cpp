// The interpreter against Lua 5.4 (the `lua5.4` command) on the same work, each side written
// the way its own authors would write it: scripts compiled by the engine's compiler from the
// script language, Lua with its numeric `for`. Both sides are timed with the same clock (the
// process's CPU time: CLOCK_PROCESS_CPUTIME_ID here, os.clock in Lua, which reads the same
// clock), around the work only (Lua's start-up and compilation excluded, as our load is),
// and both results are checked. The repetitions are interleaved in alternating order (ours
// first, then Lua's first; a fresh peer process per repetition), kRepetitions times; the ratio
// TPX / peer of each pair gives the median and its spread (lowest and highest pair); both
// sides run on the one processor the program starts on (kOnOneProcessor). The fixed
// loops below are paired with Lua 5.4; the workloads in workloads/, written apart from them,
// with Lua 5.4 and with LuaJIT's interpreter (`luajit -joff`) where it is installed.
//
// Counters of each benchmark: tpx_ms and peer_ms (medians), ratio (median of the pairs),
// ratio_lo and ratio_hi, goal (the highest ratio we accept; 0: none set); scripts/bench.sh prints them as
// one table.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "pair.h"
#include "platform/dialogs.h"
#include "script/compiler.h"

namespace {

constexpr int kRepetitions = 5;

struct NoDialogs : Dialogs {
  void ShowInformation(const char*, const char*, bool) override {}
  MessageBoxAnswer AskQuestion(const char*, const char*, bool) override { return MessageBoxAnswer::No; }
  void ShowError(const char*, const char*) override {}
};

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One workload: the script (its `main` leaves the checked result in global `result`) and
// the Lua chunk (which leaves it in the global `result`), with the result both must give.
struct Work {
  std::string script;
  std::string lua;
  int64_t expected;
  double goal;
};

class Machine {
 public:
  explicit Machine(const std::string& source) {
    app_ = std::make_unique<HApplication>();
    app_->dialogs = &dialogs_;
    std::string bytes = tpxscript::CompileSource(source, "bench.tps", [](const std::string&) { return std::string(); });
    app_->system.InitWithImage(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  }
  ~Machine() {
    app_.reset();
    theApp = nullptr;
  }
  // Runs main to its end; the seconds it took.
  double RunOnce() {
    HSystem& s = app_->system;
    s.StartThread(s.threads[0], s.entryPoint);
    s.threads[0].yieldNow = false;
    const double t0 = CpuSeconds();
    s.Execute(s.threads[0], 0);
    return CpuSeconds() - t0;
  }
  int64_t Result() const { return app_->system.variables[0].i; }

 private:
  NoDialogs dialogs_;
  std::unique_ptr<HApplication> app_;
};

// A peer interpreter: its command (run with the chunk's path) and its name in the table.
struct Peer {
  const char* command;
  const char* name;
};
const Peer kLua54 = {"lua5.4", "Lua 5.4"};
const Peer kLuaJitInterpreter = {"luajit -joff", "luajit -joff"};

// One run of the Lua chunk in a fresh peer process: its seconds, and its result checked.
// Negative when the peer is missing or the result is wrong.
double LuaSeconds(const std::string& lua, int64_t expected, const Peer& peer) {
  std::string script = "local t0 = os.clock()\n" + lua + "\nlocal t1 = os.clock()\nio.write(string.format('%.9f %d', t1 - t0, result))\n";
  std::string path = "/tmp/tpx-bench-script-" + std::to_string(::getpid()) + ".lua";
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  double seconds = -1;
  long long result = 0;
  if (FILE* p = ::popen((std::string(peer.command) + " " + path + " 2>/dev/null").c_str(), "r")) {
    if (std::fscanf(p, "%lf %lld", &seconds, &result) != 2) seconds = -1;
    ::pclose(p);
  }
  std::remove(path.c_str());
  return result == expected ? seconds : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The medians of the last benchmark measured against each peer, by the peer's name, for the
// summary rows.
struct Figures {
  double tpx = 0, peer = 0, ratio = 0;
};

// Repetitions in alternating order (ours first in the even ones, the peer's first in the odd
// ones), so that neither side always runs on a machine the other has just warmed or loaded.
// Returns false (the state already skipped or labelled) when there is no peer figure.
bool MeasureScript(benchmark::State& state, const std::string& script, const std::string& lua, int64_t expected,
                   double goal, const Peer& peer, Figures* figures = nullptr) {
  Machine m(script);
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state) {
    for (int r = 0; r < kRepetitions; ++r) {
      double mine = 0, other = 0;
      if (r % 2 == 1) other = LuaSeconds(lua, expected, peer);
      mine = m.RunOnce();
      if (m.Result() != expected) {
        state.SkipWithError(("wrong result " + std::to_string(m.Result())).c_str());
        return false;
      }
      if (r % 2 == 0) other = LuaSeconds(lua, expected, peer);
      ours.push_back(mine);
      if (other > 0) {
        theirs.push_back(other);
        ratios.push_back(mine / other);
      }
    }
  }
  state.counters["tpx_ms"] = Median(ours) * 1e3;
  state.counters["goal"] = goal;
  if (ratios.empty()) {
    state.SetLabel(std::string(peer.command) + " not found or its result wrong: no peer figure");
    return false;
  }
  state.counters["peer_ms"] = Median(theirs) * 1e3;
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_lo"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_hi"] = *std::max_element(ratios.begin(), ratios.end());
  if (figures) *figures = {Median(ours), Median(theirs), Median(ratios)};
  return true;
}

void Measure(benchmark::State& state, const Work& w) { MeasureScript(state, w.script, w.lua, w.expected, w.goal, kLua54); }

// A counting loop of 10^8 passes: the script's `for`, Lua's numeric `for`.
const Work kCountingLoop = {
    "global result;\n"
    "function main() { var s = 0; for (var i = 0; i < 100000000; i += 1) { s += i; } result = s; }\n",
    "local s = 0\nfor i = 0, 100000000 - 1 do s = s + i end\nresult = s & 0xFFFFFFFF\n"
    "if result >= 0x80000000 then result = result - 0x100000000 end\n",
    static_cast<int32_t>(static_cast<uint32_t>(4999999950000000LL & 0xFFFFFFFF)), 1.5};

// The same loop written with `while` on both sides.
const Work kWhileLoop = {
    "global result;\n"
    "function main() { var s = 0; var i = 0; while (i < 100000000) { s += i; i += 1; } result = s; }\n",
    "local s, i = 0, 0\nwhile i < 100000000 do s = s + i; i = i + 1 end\nresult = s & 0xFFFFFFFF\n"
    "if result >= 0x80000000 then result = result - 0x100000000 end\n",
    static_cast<int32_t>(static_cast<uint32_t>(4999999950000000LL & 0xFFFFFFFF)), 0};

// fib(27) by recursion: 635 621 calls.
const Work kRecursion = {
    "global result;\n"
    "function fib(n) { if (n < 2) { return n; } return fib(n - 1) + fib(n - 2); }\n"
    "function main() { result = fib(27); }\n",
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nresult = fib(27)\n",
    196418, 0};

// 2000 arrays, each filled with 1000 new keys (each array let go when the next replaces it).
const Work kArrayFill = {
    "global result;\n"
    "function main() {\n"
    "  var n = 0;\n"
    "  for (var a = 0; a < 2000; a += 1) {\n"
    "    var t;\n"
    "    for (var k = 0; k < 1000; k += 1) { t[k] = k; }\n"
    "    n += t[999];\n"
    "  }\n"
    "  result = n;\n"
    "}\n",
    "local n = 0\nfor a = 1, 2000 do\n  local t = {}\n  for k = 0, 999 do t[k] = k end\n  n = n + t[999]\nend\nresult = n\n",
    2000 * 999, 2.0};

// Element stores and loads on an array of 1000 keys: 10 000 passes of t[k] = t[k] + 1.
const Work kArrayAccess = {
    "global result;\n"
    "function main() {\n"
    "  var t;\n"
    "  for (var k = 0; k < 1000; k += 1) { t[k] = 0; }\n"
    "  for (var r = 0; r < 10000; r += 1) {\n"
    "    for (var j = 0; j < 1000; j += 1) { t[j] = t[j] + 1; }\n"
    "  }\n"
    "  result = t[0] + t[999];\n"
    "}\n",
    "local t = {}\nfor k = 0, 999 do t[k] = 0 end\nfor r = 1, 10000 do\n  for j = 0, 999 do t[j] = t[j] + 1 end\nend\n"
    "result = t[0] + t[999]\n",
    20000, 1.5};

// 10^7 concatenations of two 30-byte strings into a 60-byte text (long enough that Lua
// allocates each result rather than finding it among its interned short strings).
const Work kConcatenation = {
    "global result;\n"
    "function main() {\n"
    "  var s;\n"
    "  for (var i = 0; i < 10000000; i += 1) {\n"
    "    s = \"abcdefghijklmnopqrstuvwxyz0123\" + \"ABCDEFGHIJKLMNOPQRSTUVWXYZ4567\";\n"
    "  }\n"
    "  if (s == \"abcdefghijklmnopqrstuvwxyz0123ABCDEFGHIJKLMNOPQRSTUVWXYZ4567\") { result = 60; }\n"
    "}\n",
    "local s\nlocal a, b = 'abcdefghijklmnopqrstuvwxyz0123', 'ABCDEFGHIJKLMNOPQRSTUVWXYZ4567'\n"
    "for i = 1, 10000000 do s = a .. b end\nresult = #s\n",
    60, 1.0};

void BM_CountingLoop(benchmark::State& state) {
  state.SetLabel("counting for, 1e8 passes (peer: Lua numeric for)");
  Measure(state, kCountingLoop);
}
void BM_WhileLoop(benchmark::State& state) {
  state.SetLabel("counting while, 1e8 passes (peer: Lua while)");
  Measure(state, kWhileLoop);
}
void BM_RecursiveCalls(benchmark::State& state) {
  state.SetLabel("fib(27), 635621 calls (peer: Lua)");
  Measure(state, kRecursion);
}
void BM_ArrayFill(benchmark::State& state) {
  state.SetLabel("fill 2000 arrays x 1000 new keys (peer: Lua)");
  Measure(state, kArrayFill);
}
void BM_ArrayAccess(benchmark::State& state) {
  state.SetLabel("element store+load, 1000 keys, 1e7 (peer: Lua)");
  Measure(state, kArrayAccess);
}
void BM_Concatenation(benchmark::State& state) {
  state.SetLabel("1e7 concatenations, 60 bytes (peer: Lua ..)");
  Measure(state, kConcatenation);
}

BENCHMARK(BM_CountingLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhileLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveCalls)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayFill)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrayAccess)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Concatenation)->Iterations(1)->Unit(benchmark::kMillisecond);

// The workloads written apart from the interpreter's own loops (workloads/: NAME.tps, NAME.lua
// and, where Lua 5.1 needs other words, NAME.luajit.lua), each against Lua 5.4 (every one
// <= 1.0) and LuaJIT's interpreter (the median of them <= 1.0: the last row), all three
// checked against the same result.
struct Workload {
  const char* name;
  const char* label;
  int64_t expected;
};
const Workload kWorkloads[] = {
    {"arith", "% and / arithmetic, 3e7 passes", 4157},
    {"strcmp", "text order < and ==, 1e7 pairs", 5650000},
    {"sieve", "sieve below 1e6, 5 times", 392490},
    {"collatz", "Collatz steps below 1e5, 3 times", 32261136},
    {"build", "2e4 texts of 100 appends", 14616},
    {"calls", "1e7 calls with 3 arguments", 19999997},
};
constexpr size_t kWorkloadCount = sizeof kWorkloads / sizeof kWorkloads[0];
Figures gAgainstLuaJit[kWorkloadCount];
bool gMeasuredLuaJit[kWorkloadCount] = {};

std::string ReadWorkload(const std::string& file) {
  std::string text;
  if (FILE* f = std::fopen((std::string(TPX_BENCH_WORKLOADS) + "/" + file).c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

void MeasureWorkload(benchmark::State& state, size_t index, const Peer& peer) {
  const Workload& w = kWorkloads[index];
  const bool jit = &peer == &kLuaJitInterpreter;
  std::string lua = jit ? ReadWorkload(std::string(w.name) + ".luajit.lua") : "";
  if (lua.empty()) lua = ReadWorkload(std::string(w.name) + ".lua");
  const std::string script = ReadWorkload(std::string(w.name) + ".tps");
  if (script.empty() || lua.empty()) {
    state.SkipWithError("workload files missing");
    return;
  }
  state.SetLabel(std::string(w.label) + " (peer: " + peer.name + ")");
  if (MeasureScript(state, script, lua, w.expected, jit ? 0 : 1.0, peer, jit ? &gAgainstLuaJit[index] : nullptr))
    gMeasuredLuaJit[index] = jit;
}

// The median over the workloads of TPX / luajit -joff; the times are the workloads' sums.
void BM_WorkloadsMedianAgainstLuaJit(benchmark::State& state) {
  std::vector<double> ratios;
  double tpx = 0, peer = 0;
  for (size_t i = 0; i < kWorkloadCount; ++i) {
    if (!gMeasuredLuaJit[i]) continue;
    ratios.push_back(gAgainstLuaJit[i].ratio);
    tpx += gAgainstLuaJit[i].tpx;
    peer += gAgainstLuaJit[i].peer;
  }
  for (auto _ : state) {
  }
  state.SetLabel("median of the workloads (peer: luajit -joff)");
  state.counters["goal"] = 1.0;
  if (ratios.size() != kWorkloadCount) {
    state.SetLabel("luajit -joff not found or a result wrong: no median");
    return;
  }
  state.counters["tpx_ms"] = tpx * 1e3;
  state.counters["peer_ms"] = peer * 1e3;
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_lo"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_hi"] = *std::max_element(ratios.begin(), ratios.end());
}

// Both sides of every pair run on one processor, the one the program starts on (the peer's
// processes inherit it): the same caches and clock for both, rather than wherever the system
// places each fresh peer process. Unpinned, the same code measured from 0.86 to 1.65 against
// Lua from one run to the next on a shared machine.
const bool kOnOneProcessor = PinToThisProcessor();

// Registered after the fixed benchmarks above, so they run in this order, the median last.
const bool kWorkloadsRegistered = [] {
  for (const Peer* peer : {&kLua54, &kLuaJitInterpreter}) {
    for (size_t i = 0; i < kWorkloadCount; ++i) {
      std::string name = std::string("BM_Workload/") + kWorkloads[i].name + "/" + (peer == &kLua54 ? "lua54" : "luajit");
      benchmark::RegisterBenchmark(name.c_str(), [i, peer](benchmark::State& state) { MeasureWorkload(state, i, *peer); })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RegisterBenchmark("BM_WorkloadsMedianAgainstLuaJit", BM_WorkloadsMedianAgainstLuaJit)->Iterations(1);
  return true;
}();

}  // namespace
