// The thread seam of the offline renderer. The renderer does the output
// thread's work itself, block by block, so "starting" the thread only records
// its procedure; the procedure runs the first time anyone sleeps, which is when
// the stop path waits for the thread to end: it then finds the stop requested
// and ends at once.
#include "platform/thread.h"

static ThreadProcedure pendingProcedure;
static int handleToken;

ThreadHandle startThread(ThreadProcedure procedure) {
    pendingProcedure = procedure;
    return &handleToken;
}

void suspendThread(ThreadHandle) {}

void resumeThread(ThreadHandle) {}

void closeThread(ThreadHandle) {}

void sleepMilliseconds(uint32_t) {
    ThreadProcedure procedure = pendingProcedure;
    pendingProcedure = nullptr;
    if (procedure) procedure();
}
