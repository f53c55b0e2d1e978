// The engine's memory budget. Pixel memory, texts, arrays and decoded data are counted where
// they are allocated; an allocation that would take the total past the budget raises
// HAllocException "システムメモリが不足しています", the out-of-memory path that ends the game
// cleanly, long before the system's own out-of-memory killer would end it with nothing said.
//
// Every allocation counted by ReserveMemory is given back by ReleaseMemory with the same byte
// count when it is freed. HHeapBlock (res/heap.h) and HString (res/hstring.h) count their
// memory themselves; other owners of large memory call the two functions around their own
// allocations.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int64_t kDefaultMemoryLimit = int64_t(2) << 30;  // 2 GiB

// The budget in bytes (tpx --memory-limit); the default is kDefaultMemoryLimit.
void SetMemoryLimit(int64_t bytes);
int64_t MemoryLimit();
// Bytes counted now.
int64_t MemoryInUse();

// Counts `bytes` more, or returns false (counting nothing) when they would pass the budget.
bool TryReserveMemory(size_t bytes);
// Counts `bytes` more, or raises HAllocException "システムメモリが不足しています".
void ReserveMemory(size_t bytes);
// Gives back bytes counted before.
void ReleaseMemory(size_t bytes);
