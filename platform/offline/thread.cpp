// The thread seam of programs that render every block themselves (the offline
// renderer, the hostile-module tests, the fuzzer). "Starting" the output thread
// only records its procedure, and the procedure runs on the first sleep, which is
// the stop path waiting for the thread to end: by then the stop is requested and
// the procedure ends at once, having rendered nothing. Suspension has nothing to
// hold.
#include "platform/thread.h"

static ThreadProcedure pendingProcedure;
static int threadToken;

ThreadHandle startThread(ThreadProcedure procedure) {
    pendingProcedure = procedure;
    return &threadToken;
}

void suspendThread(ThreadHandle) {}

void resumeThread(ThreadHandle) {}

void closeThread(ThreadHandle) { pendingProcedure = nullptr; }

void sleepMilliseconds(uint32_t) {
    ThreadProcedure procedure = pendingProcedure;
    pendingProcedure = nullptr;
    if (procedure) procedure();
}
