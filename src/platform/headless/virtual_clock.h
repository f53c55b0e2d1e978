// VirtualClock: the clock of a deterministic run. It stands still until Advance is called;
// with --step MS the main loop advances it by MS after every tick, so every reader of the
// clock (the tick's measurement, the headless mixer) sees exactly the same game time on
// every run.
#pragma once

#include "platform/clock.h"

struct VirtualClock : Clock {
  uint32_t Milliseconds() override { return now_; }
  void Advance(uint32_t ms) { now_ += ms; }

 private:
  uint32_t now_ = 0;
};
