// A request, from outside the script, to end the game through the normal shut-down: a kill
// request from another copy, SIGTERM or SIGINT. Setting it is safe from a signal handler or
// any thread; the interpreter tests it cheaply where a thread could loop without yielding
// (backward jumps and calls), and the main loop leaves at the next chance it gets.
#pragma once

#include <atomic>

inline std::atomic<bool> gStopRequested{false};

inline void RequestStop() { gStopRequested.store(true, std::memory_order_relaxed); }
inline bool StopRequested() { return gStopRequested.load(std::memory_order_relaxed); }
