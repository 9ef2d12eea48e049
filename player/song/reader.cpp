// The read/seek cursor over the module bytes in memory. The cursor never leaves
// 0..size, so every read stays inside the data whatever the module says.
#include "player/common.h"
#include "player/song/parse.h"

void read(void* destination, uint32_t count, MemoryReader* reader) {
    if (!reader) return;
    int64_t available = static_cast<int64_t>(reader->size) - reader->position;
    if (available <= 0) return;
    uint32_t copied = count < available ? count : static_cast<uint32_t>(available);
    blockCopy(destination, reader->base + reader->position, copied);
    reader->position += static_cast<int32_t>(copied);
}

void seekTo(MemoryReader* reader, int64_t position) {
    if (!reader) return;
    // A position before the start counts as the start, one past the end as the end.
    if (position < 0) position = 0;
    if (position > reader->size) position = reader->size;
    reader->position = static_cast<int32_t>(position);
}

void seek(MemoryReader* reader, int32_t offset, int32_t origin) {
    if (!reader) return;
    if (origin == 0)
        seekTo(reader, offset);
    else if (origin == 1)
        seekTo(reader, static_cast<int64_t>(reader->position) + offset);
    else if (origin == 2)
        seekTo(reader, static_cast<int64_t>(reader->size) + offset);
}
