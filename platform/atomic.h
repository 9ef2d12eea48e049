// Plain fields shared between the main thread and the output thread, read and
// written whole through the compiler's atomic built-ins: relaxed for data that
// may be a block stale, release and acquire for the hand-shake flags.
#pragma once

template <typename T>
inline T loadRelaxed(const T* field) {
    return __atomic_load_n(field, __ATOMIC_RELAXED);
}

template <typename T>
inline void storeRelaxed(T* field, T value) {
    __atomic_store_n(field, value, __ATOMIC_RELAXED);
}

template <typename T>
inline T loadAcquire(const T* field) {
    return __atomic_load_n(field, __ATOMIC_ACQUIRE);
}

template <typename T>
inline void storeRelease(T* field, T value) {
    __atomic_store_n(field, value, __ATOMIC_RELEASE);
}
