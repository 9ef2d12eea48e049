// Threads behind platform/thread.h on POSIX threads. A suspension is real, as
// on Windows: a signal stops the thread wherever it is, in a handler that waits
// until it is resumed. Native threads keep their default priority, since raising
// one needs privileges that tests do not have.
#include "platform/thread.h"
#include "platform/memory.h"
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <semaphore.h>

namespace {

struct NativeThread {
    pthread_t id;
    ThreadProcedure procedure;
    sem_t parked;   // posted by the handler once the thread is held
    sem_t resumed;  // posted by resumeThread
};

const int suspendSignal = SIGUSR1;
thread_local NativeThread* currentThread;

void holdThread(int) {
    NativeThread* thread = currentThread;
    if (!thread) return;
    int savedError = errno;
    sem_post(&thread->parked);
    while (sem_wait(&thread->resumed) != 0) {
    }
    errno = savedError;
}

void installSuspendHandler() {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, [] {
        struct sigaction action = {};
        action.sa_handler = holdThread;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(suspendSignal, &action, nullptr);
    });
}

// The thread starts with the suspend signal blocked and takes it only once it
// knows its own record, so a suspension right after the start is not lost.
void setSuspendSignal(int how, sigset_t* previous = nullptr) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, suspendSignal);
    pthread_sigmask(how, &set, previous);
}

void* runThread(void* argument) {
    NativeThread* thread = static_cast<NativeThread*>(argument);
    currentThread = thread;
    setSuspendSignal(SIG_UNBLOCK);
    thread->procedure();
    currentThread = nullptr;
    return nullptr;
}

}  // namespace

ThreadHandle startThread(ThreadProcedure procedure) {
    installSuspendHandler();
    NativeThread* thread = static_cast<NativeThread*>(zeroAlloc(sizeof(NativeThread)));
    if (!thread) return nullptr;
    thread->procedure = procedure;
    sem_init(&thread->parked, 0, 0);
    sem_init(&thread->resumed, 0, 0);
    sigset_t previous;
    setSuspendSignal(SIG_BLOCK, &previous);
    int failed = pthread_create(&thread->id, nullptr, runThread, thread);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (failed) {
        sem_destroy(&thread->parked);
        sem_destroy(&thread->resumed);
        zeroFree(thread);
        return nullptr;
    }
    return thread;
}

void suspendThread(ThreadHandle handle) {
    NativeThread* thread = static_cast<NativeThread*>(handle);
    if (!thread) return;
    if (pthread_kill(thread->id, suspendSignal) != 0) return;
    while (sem_wait(&thread->parked) != 0) {
    }
}

void resumeThread(ThreadHandle handle) {
    NativeThread* thread = static_cast<NativeThread*>(handle);
    if (thread) sem_post(&thread->resumed);
}

void closeThread(ThreadHandle handle) {
    NativeThread* thread = static_cast<NativeThread*>(handle);
    if (!thread) return;
    pthread_join(thread->id, nullptr);
    sem_destroy(&thread->parked);
    sem_destroy(&thread->resumed);
    zeroFree(thread);
}

void sleepMilliseconds(uint32_t milliseconds) {
    timespec left = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
