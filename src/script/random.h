// The pseudo-random generator scripts draw from with Rand: the sequence of the original C
// library (seed = seed * 214013 + 2531011, result (seed >> 16) & 0x7FFF, 0-32767), so a
// game seeded alike draws alike on every system. One generator for the process, seeded at
// start-up from the millisecond count.
#pragma once

#include <cstdint>

void SeedRandom(uint32_t seed);
int32_t NextRandom();
