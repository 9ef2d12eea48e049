// The monotonic clock of the native build, with a hand-set clock for tests.
#include "platform/clock.h"
#include "platform/native/testhooks.h"
#include <ctime>

static uint8_t testClockSet;
static int64_t testClock;

void setTestClock(int64_t microseconds) {
    // The time is stored before the flag. The release store pairs with the acquire load in
    // clockMicroseconds, so a reader that sees the flag also sees this time.
    __atomic_store_n(&testClock, microseconds, __ATOMIC_RELAXED);
    __atomic_store_n(&testClockSet, uint8_t(1), __ATOMIC_RELEASE);
}

void useSystemClock() { __atomic_store_n(&testClockSet, uint8_t(0), __ATOMIC_RELEASE); }

int64_t clockMicroseconds() {
    if (__atomic_load_n(&testClockSet, __ATOMIC_ACQUIRE)) return __atomic_load_n(&testClock, __ATOMIC_RELAXED);
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Rounds down: 3 s and 1999 ns give 3000001.
    return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
