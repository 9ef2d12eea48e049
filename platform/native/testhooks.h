// Hooks that only the native build has, for tests and tools.
#pragma once
#include <cstdint>

// When not negative, zeroAlloc succeeds this many more times and then fails.
extern int32_t allocationsBeforeFailure;

// Heap blocks taken by zeroAlloc and not yet given back (read with an atomic load).
extern int64_t liveBlocks;

// From setTestClock on, clockMicroseconds reads the value set here (it may be
// set again at any time, from any thread) instead of the system's clock, until
// useSystemClock.
void setTestClock(int64_t microseconds);
void useSystemClock();
