// Counts the bytes that one load holds, so that no module (a hostile one
// declaring 65535 patterns of 65535 rows, or a sample of 4 GB) can make the
// loader allocate without bound.
#include "platform/memory.h"
#include "player/song/parse.h"

static uint64_t bytesHeld;

void resetLoadBudget() { bytesHeld = 0; }

void* loadAlloc(uint64_t bytes) {
    if (bytes > MaxLoadBytes - bytesHeld) return nullptr;
    // A block of no bytes is taken as one byte, so that it is never null.
    void* block = zeroAlloc(bytes ? static_cast<uint32_t>(bytes) : 1);
    if (block) bytesHeld += bytes;
    return block;
}

void loadFree(void* block, uint64_t bytes) {
    if (!block) return;
    zeroFree(block);
    bytesHeld -= bytes < bytesHeld ? bytes : bytesHeld;
}
