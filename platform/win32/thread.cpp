// Threads behind platform/thread.h on the Win32 kernel.
#include "platform/thread.h"
#include <windows.h>

// CreateThread hands its procedure one pointer; ours take none, so the pointer
// carries the procedure itself.
static DWORD WINAPI runProcedure(LPVOID procedure) { return reinterpret_cast<ThreadProcedure>(procedure)(); }

ThreadHandle startThread(ThreadProcedure procedure) {
    HANDLE thread = CreateThread(0, 0, runProcedure, reinterpret_cast<LPVOID>(procedure), 0, 0);
    if (thread) SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    return thread;
}

void suspendThread(ThreadHandle thread) {
    if (thread) SuspendThread(thread);
}

void resumeThread(ThreadHandle thread) {
    if (thread) ResumeThread(thread);
}

void closeThread(ThreadHandle thread) {
    if (thread) CloseHandle(thread);
}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }
