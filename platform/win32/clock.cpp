// The monotonic clock on the Win32 kernel: the performance counter, converted
// to microseconds in two parts so that the product cannot overflow; the
// millisecond tick count on a system without a counter.
#include "platform/clock.h"
#include <windows.h>

static int64_t counterFrequency;  // counts per second; -1 without a counter, 0 until asked

int64_t clockMicroseconds() {
    if (!counterFrequency) {
        LARGE_INTEGER frequency;
        counterFrequency = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 ? frequency.QuadPart : -1;
    }
    LARGE_INTEGER counter;
    if (counterFrequency > 0 && QueryPerformanceCounter(&counter)) {
        int64_t count = counter.QuadPart;
        return count / counterFrequency * 1000000 + count % counterFrequency * 1000000 / counterFrequency;
    }
    return int64_t(GetTickCount()) * 1000;
}
