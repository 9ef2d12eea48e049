#include "platform/memory.h"
#include "platform/native/testhooks.h"
#include <cstdlib>

int32_t allocationsBeforeFailure = -1;

void* zeroAlloc(uint32_t bytes) {
    if (allocationsBeforeFailure == 0) return nullptr;
    if (allocationsBeforeFailure > 0) allocationsBeforeFailure--;
    return std::calloc(1, bytes ? bytes : 1);
}

void zeroFree(void* block) { std::free(block); }
