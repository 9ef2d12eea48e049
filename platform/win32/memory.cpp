/*
 * Zeroed heap blocks; with GMEM_FIXED the returned handle is itself the pointer.
 */
#include "platform/memory.h"
#include <windows.h>

void* zeroAlloc(uint32_t bytes) { return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes); }

void zeroFree(void* block) {
    if (block) GlobalFree(block);
}
