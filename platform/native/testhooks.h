// Hooks that only the native build has, for tests and tools.
#pragma once
#include <cstdint>

// When not negative, zeroAlloc succeeds this many more times and then fails.
extern int32_t allocationsBeforeFailure;
