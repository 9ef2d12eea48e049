// A monotonic wall clock, for pacing the song when no device plays it: a count
// of microseconds from an arbitrary origin that never goes backwards. On
// Windows it is the performance counter (the tick count where there is none);
// natively CLOCK_MONOTONIC, or a clock that tests set by hand.
#pragma once
#include <cstdint>

int64_t clockMicroseconds();
