// The interpreter against Lua 5.4 (the `lua5.4` command, timed inside Lua with os.clock) on
// the same work: a tight integer loop over locals, and a recursive function. Counters:
// instr/s (script instructions executed per second), ns/unit for both, and lua/tpx — the
// ratio of Lua's time to ours per unit of work (above 1: we are faster). Both sides are
// means: ours over the benchmark's iterations, Lua's over kLuaRuns runs in one process, timed
// right after ours (the machine may be shared: compare the medians of several repetitions).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/application.h"
#include "image_builder.h"
#include "platform/dialogs.h"

namespace {

struct NoDialogs : Dialogs {
  void ShowInformation(const char*, const char*, bool) override {}
  MessageBoxAnswer AskQuestion(const char*, const char*, bool) override { return MessageBoxAnswer::No; }
  void ShowError(const char*, const char*) override {}
};

constexpr int32_t kLoopCount = 10000000;
constexpr int32_t kFibArgument = 27;
constexpr int kLuaRuns = 5;

// s = 0; i = 0; while (i < N) { s = s + i; i = i + 1 }  (13 instructions an iteration)
ImageBuilder LoopImage() {
  ImageBuilder b;
  b.Enter(0, 2).PushInt(0).Local(kOpStoreLocal, 0).PushInt(0).Local(kOpStoreLocal, 1);
  uint32_t top = b.Here();
  b.Local(kOpPushLocal, 1).PushInt(kLoopCount).Op(kOpLess);
  uint32_t exit = b.Jump(kOpJumpIfFalse);
  b.Local(kOpPushLocal, 0).Local(kOpPushLocal, 1).Op(kOpAdd).Local(kOpStoreLocal, 0);
  b.Local(kOpPushLocal, 1).Op(kOpPushByte).S8(1).Op(kOpAdd).Local(kOpStoreLocal, 1);
  b.Jump(kOpJump, top);
  b.Patch(exit, b.Here());
  b.Local(kOpPushLocal, 0).Global(kOpStoreGlobal, 0).Op(kOpReturn);
  return b;
}

// fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2) }
ImageBuilder FibImage() {
  ImageBuilder b;
  b.Enter(0, 0).PushInt(kFibArgument);
  uint32_t callMain = b.Jump(kOpCall);
  b.Op(kOpPushResult).Global(kOpStoreGlobal, 0).Op(kOpReturn);
  uint32_t fib = b.Here();
  b.Enter(1, 0).Local(kOpPushLocal, -2).Op(kOpPushByte).S8(2).Op(kOpLess);
  uint32_t recurse = b.Jump(kOpJumpIfFalse);
  b.Local(kOpPushLocal, -2).Op(kOpReturnValue);
  b.Patch(recurse, b.Here());
  b.Local(kOpPushLocal, -2).Op(kOpPushByte).S8(1).Op(kOpSub);
  uint32_t c1 = b.Jump(kOpCall);
  b.Op(kOpPushResult).Local(kOpPushLocal, -2).Op(kOpPushByte).S8(2).Op(kOpSub);
  uint32_t c2 = b.Jump(kOpCall);
  b.Op(kOpPushResult).Op(kOpAdd).Op(kOpReturnValue);
  b.Patch(callMain, fib);
  b.Patch(c1, fib);
  b.Patch(c2, fib);
  return b;
}

// Seconds Lua 5.4 takes for `body` (which must end by setting `result`), timed inside Lua: the
// mean of kLuaRuns runs.
double LuaSeconds(const std::string& body) {
  std::string script = "local t0 = os.clock()\nfor run = 1, " + std::to_string(kLuaRuns) + " do\n" + body +
                       "\nend\nio.write(string.format('%.9f', (os.clock() - t0) / " + std::to_string(kLuaRuns) + "))\n";
  std::string path = "/tmp/tpx-bench-script-" + std::to_string(::getpid()) + ".lua";
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(script.c_str(), f);
    std::fclose(f);
  }
  FILE* p = ::popen(("lua5.4 " + path + " 2>/dev/null").c_str(), "r");
  double seconds = -1;
  if (p) {
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    ::pclose(p);
  }
  std::remove(path.c_str());
  return seconds;
}

class Machine {
 public:
  explicit Machine(const ImageBuilder& b) {
    app_ = std::make_unique<HApplication>();
    app_->dialogs = &dialogs_;
    std::vector<uint8_t> bytes = b.Build();
    app_->system.InitWithImage(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  ~Machine() {
    app_.reset();
    theApp = nullptr;
  }
  // Runs the image's entry function to its end; `count` also counts the instructions.
  int64_t RunOnce(bool count) {
    HSystem& s = app_->system;
    s.StartThread(s.threads[0], s.entryPoint);
    s.threads[0].yieldNow = false;
    return s.Execute(s.threads[0], count ? INT64_MAX : 0);
  }
  int32_t Result() const { return app_->system.variables[0].i; }

 private:
  NoDialogs dialogs_;
  std::unique_ptr<HApplication> app_;
};

// `seconds`: our time for all the benchmark's iterations.
void Report(benchmark::State& state, int64_t instructions, double units, double seconds, double luaSeconds) {
  double iterations = static_cast<double>(state.iterations());
  double ns = seconds * 1e9 / (iterations * units);
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instructions) * iterations, benchmark::Counter::kIsRate);
  state.counters["units"] = units;
  state.counters["ns/unit"] = ns;
  if (luaSeconds > 0) {
    state.counters["lua_ns/unit"] = luaSeconds * 1e9 / units;
    state.counters["lua/tpx"] = luaSeconds * 1e9 / units / ns;
  } else {
    state.SetLabel("lua5.4 not found: no peer figure");
  }
}

// Runs the image once per benchmark iteration; returns the seconds all of them took.
double TimeRuns(benchmark::State& state, Machine& m) {
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    m.RunOnce(false);
    benchmark::DoNotOptimize(m.Result());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_IntegerLoop(benchmark::State& state) {
  Machine m(LoopImage());
  int64_t instructions = m.RunOnce(true);
  double seconds = TimeRuns(state, m);
  if (m.Result() != static_cast<int32_t>(static_cast<int64_t>(kLoopCount) * (kLoopCount - 1) / 2)) state.SkipWithError("wrong sum");
  double lua = LuaSeconds("local s, i = 0, 0\nwhile i < " + std::to_string(kLoopCount) +
                          " do s = s + i; i = i + 1 end\nresult = s");
  Report(state, instructions, kLoopCount, seconds, lua);
}
BENCHMARK(BM_IntegerLoop)->Unit(benchmark::kMillisecond);

void BM_RecursiveCalls(benchmark::State& state) {
  Machine m(FibImage());
  int64_t instructions = m.RunOnce(true);
  double seconds = TimeRuns(state, m);
  if (m.Result() != 196418) state.SkipWithError("wrong fib");
  double calls = 635621;  // fib(27) makes 2 fib(28) - 1 = 635621 calls
  double lua = LuaSeconds("local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\nresult = fib(" +
                          std::to_string(kFibArgument) + ")");
  Report(state, instructions, calls, seconds, lua);
}
BENCHMARK(BM_RecursiveCalls)->Unit(benchmark::kMillisecond);

}  // namespace
