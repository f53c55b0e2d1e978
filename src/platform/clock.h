// Clock: the engine's monotonic millisecond count (the tick's time measurement). SteadyClock
// is the real one; the headless backend has a virtual clock (platform/headless/) that only
// moves when told, so runs with a fixed time step are exact.
#pragma once

#include <chrono>
#include <cstdint>

struct Clock {
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; wraps after about 49 days like the original count.
  virtual uint32_t Milliseconds() = 0;
};

struct SteadyClock : Clock {
  uint32_t Milliseconds() override {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
};
