// Zero-filled heap blocks. On Windows they come from the process heap
// (GlobalAlloc with GMEM_ZEROINIT); natively from calloc.
#pragma once
#include <cstdint>

// A zero-filled block of the given size, or null when none can be had.
void* zeroAlloc(uint32_t bytes);
// Gives a block from zeroAlloc back; null is ignored.
void zeroFree(void* block);
