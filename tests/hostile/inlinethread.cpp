// The thread seam for hostile-module runs: the caller renders every block
// itself, so "starting" the output thread only records its procedure, and the
// procedure runs on the first sleep, which is the stop path waiting for the
// thread to end. By then the stop is requested and the procedure ends at once,
// having rendered nothing. Suspension has nothing to hold.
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
