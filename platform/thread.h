// Threads: one worker started at time-critical priority, suspended and resumed
// from outside, and a millisecond sleep.
#pragma once
#include <cstdint>

typedef void* ThreadHandle;
typedef uint32_t (*ThreadProcedure)();

// Starts procedure on a new thread at once, raised to time-critical priority;
// null when no thread could be created.
ThreadHandle startThread(ThreadProcedure procedure);
// Stops the thread wherever it is until resumeThread. Null is ignored.
void suspendThread(ThreadHandle thread);
// Lets a suspended thread run on. Null is ignored.
void resumeThread(ThreadHandle thread);
// Gives the handle back once the thread's procedure has returned. Null is ignored.
void closeThread(ThreadHandle thread);
// Sleeps the calling thread for about this many milliseconds.
void sleepMilliseconds(uint32_t milliseconds);
