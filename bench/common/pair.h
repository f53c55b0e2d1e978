// A benchmark against its peer in the same run: the two sides timed with the same clock (the
// process's CPU time: every thread the work uses, a decoder's reader thread too; the wall
// clock for work done by other processes) in interleaved repetitions in alternating order
// (ours first in the even ones, the peer's first in the odd ones, kPairRepetitions times),
// each repetition `inner` calls. Counters: tpx_ms and peer_ms (medians of one call),
// ratio (median of the pairs' TPX / peer), ratio_lo and ratio_hi (the lowest and highest
// pair), goal (the highest ratio we accept; 0: no goal, the figure is for information).
// scripts/bench.sh prints these counters of every benchmark as one table.
#pragma once

#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <vector>

inline constexpr int kPairRepetitions = 9;

inline double PairCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline double PairMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Keeps the process (every thread it has and makes, and the processes it starts) on the one
// processor it runs on now, so that both sides of a pair are measured with the same caches
// and clock rather than wherever the system places each thread or fresh process; on a shared
// machine that placement alone moved some ratios by half. False when it cannot be done.
inline bool PinToThisProcessor() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return sched_setaffinity(0, sizeof one, &one) == 0;
}

inline double PairWallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The pair with sides that time themselves (warmed by the caller): each call is one
// repetition and returns its seconds, or a negative number when the work failed. `check` (when given) runs after both
// sides and tells whether their results agree. Sets the counters and returns TPX's median in
// seconds; a negative number (the benchmark skipped with the reason) when a side failed or
// the results differ.
inline double MeasureTimedPair(benchmark::State& state, const std::function<double()>& ours,
                               const std::function<double()>& peer, double goal,
                               const std::function<bool()>& check = {}) {
  std::vector<double> mine, theirs, ratios;
  bool failed = false;
  for (auto _ : state) {
    for (int r = 0; r < kPairRepetitions && !failed; ++r) {
      double a = 0, b = 0;
      if (r % 2 == 0) {
        a = ours();
        b = peer();
      } else {
        b = peer();
        a = ours();
      }
      failed = a < 0 || b < 0;
      mine.push_back(a);
      theirs.push_back(b);
      ratios.push_back(a / b);
    }
  }
  if (failed) {
    state.SkipWithError("a side's work failed");
    return -1;
  }
  if (check && !check()) {
    state.SkipWithError("the two sides' results differ");
    return -1;
  }
  const double median = PairMedian(mine);
  state.counters["tpx_ms"] = median * 1e3;
  state.counters["peer_ms"] = PairMedian(theirs) * 1e3;
  state.counters["ratio"] = PairMedian(ratios);
  state.counters["ratio_lo"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_hi"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["goal"] = goal;
  return median;
}

// The pair on the CPU time of this process, each repetition `inner` calls of a side.
inline void MeasurePair(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& peer,
                        int inner, double goal, const std::function<bool()>& check = {}) {
  auto timed = [inner](const std::function<void()>& side) {
    return [&side, inner] {
      const double t0 = PairCpuSeconds();
      for (int i = 0; i < inner; ++i) side();
      return (PairCpuSeconds() - t0) / inner;
    };
  };
  ours();  // warm both
  peer();
  MeasureTimedPair(state, timed(ours), timed(peer), goal, check);
}
