// The read/seek cursor over the module bytes in memory, and the typed
// little-endian reads over it. The cursor never leaves 0..size, so every read
// stays inside the data whatever the module says.
#include "player/common.h"
#include "player/song/parse.h"

void read(void* destination, uint32_t count, MemoryReader* reader) {
    if (!reader) return;
    int64_t available = static_cast<int64_t>(reader->size) - reader->position;
    if (count > available) reader->overrun = 1;
    if (available <= 0) return;
    uint32_t copied = count < available ? count : static_cast<uint32_t>(available);
    blockCopy(destination, reader->base + reader->position, copied);
    reader->position += static_cast<int32_t>(copied);
}

// The bytes of a field of `bytes` bytes, lowest first, over value.
static uint32_t readLittleEndian(uint32_t value, int32_t bytes, MemoryReader* reader) {
    if (!reader) return value;
    for (int32_t i = 0; i < bytes; i++) {
        if (reader->position >= reader->size) {
            reader->overrun = 1;
            break;
        }
        uint32_t shift = static_cast<uint32_t>(8 * i);
        uint32_t byte = reader->base[reader->position++];
        value = (value & ~(0xFFu << shift)) | byte << shift;
    }
    return value;
}

void readU16(uint16_t* field, MemoryReader* reader) {
    *field = static_cast<uint16_t>(readLittleEndian(*field, 2, reader));
}

void readU32(uint32_t* field, MemoryReader* reader) { *field = readLittleEndian(*field, 4, reader); }

void readI8(int8_t* field, MemoryReader* reader) {
    *field = static_cast<int8_t>(readLittleEndian(static_cast<uint8_t>(*field), 1, reader));
}

void readI16(int16_t* field, MemoryReader* reader) {
    *field = static_cast<int16_t>(readLittleEndian(static_cast<uint16_t>(*field), 2, reader));
}

void seekTo(MemoryReader* reader, int64_t position) {
    if (!reader) return;
    // A position before the start counts as the start, one past the end as the end.
    if (position < 0) position = 0;
    if (position > reader->size) {
        position = reader->size;
        reader->overrun = 1;
    }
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
