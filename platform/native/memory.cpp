/*
 * Counts blocks not yet given back and can make allocation fail on demand.
 */
#include "platform/memory.h"
#include "platform/native/testhooks.h"
#include <cstdlib>

// Negative means no forced failure; 2 lets two calls through, then refuses the rest.
int32_t allocationsBeforeFailure = -1;
int64_t liveBlocks;

void* zeroAlloc(uint32_t bytes) {
    if (allocationsBeforeFailure == 0) return nullptr;
    if (allocationsBeforeFailure > 0) allocationsBeforeFailure--;
    void* block = std::calloc(1, bytes ? bytes : 1);
    if (block) __atomic_add_fetch(&liveBlocks, 1, __ATOMIC_RELAXED);
    return block;
}

void zeroFree(void* block) {
    if (block) __atomic_sub_fetch(&liveBlocks, 1, __ATOMIC_RELAXED);
    std::free(block);
}
