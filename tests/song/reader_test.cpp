// The memory reader: reads stop at the end, typed reads are little-endian, the
// cursor stays within 0..size.
#include <gtest/gtest.h>

#include "player/song/loader.h"

namespace {

const uint8_t bytes[] = {10, 11, 12, 13, 14, 15, 16, 17};

TEST(MemoryReader, ReadStopsAtTheEndAndKeepsTheRest) {
    MemoryReader reader = {bytes, 8, 5, 0};
    uint8_t out[6] = {1, 1, 1, 1, 1, 1};
    read(out, 6, &reader);
    EXPECT_EQ(reader.position, 8);
    const uint8_t expected[6] = {15, 16, 17, 1, 1, 1};
    for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], expected[i]);
    read(out, 1, &reader);
    EXPECT_EQ(out[0], 15);
    // A count that would wrap a 32-bit sum with the position copies only what is left.
    reader.position = 6;
    read(out, 0xFFFFFFFFu, &reader);
    EXPECT_EQ(reader.position, 8);
    EXPECT_EQ(out[0], 16);
    EXPECT_EQ(out[1], 17);
    EXPECT_EQ(out[3], 1);
    read(out, 4, nullptr);
    seek(nullptr, 3, 0);
}

// Typed reads from `start` in the eight bytes: little-endian, and a field that
// the end cuts off keeps the bytes it had beyond the end.
struct TypedCase {
    const char* name;
    int32_t start;
    uint32_t before;    // the field's value before the read
    uint32_t expected;  // after it
    int32_t end;        // the cursor after it
};

TEST(MemoryReader, TypedReadsAreLittleEndianAndKeepBytesPastTheEnd) {
    const TypedCase u32[] = {
        {"whole", 0, 0xAAAAAAAAu, 0x0D0C0B0Au, 4},
        {"three left", 5, 0xAAAAAAAAu, 0xAA11100Fu, 8},
        {"one left", 7, 0xAAAAAAAAu, 0xAAAAAA11u, 8},
        {"none left", 8, 0xAAAAAAAAu, 0xAAAAAAAAu, 8},
    };
    for (const TypedCase& c : u32) {
        MemoryReader reader = {bytes, 8, c.start, 0};
        uint32_t field = c.before;
        readU32(&field, &reader);
        EXPECT_EQ(field, c.expected) << c.name;
        EXPECT_EQ(reader.position, c.end) << c.name;
    }
    const TypedCase u16[] = {
        {"whole", 6, 0xAAAAu, 0x1110u, 8},
        {"one left", 7, 0xAAAAu, 0xAA11u, 8},
        {"none left", 8, 0xAAAAu, 0xAAAAu, 8},
    };
    for (const TypedCase& c : u16) {
        MemoryReader reader = {bytes, 8, c.start, 0};
        uint16_t field = static_cast<uint16_t>(c.before);
        readU16(&field, &reader);
        EXPECT_EQ(field, c.expected) << c.name;
        EXPECT_EQ(reader.position, c.end) << c.name;
    }
}

TEST(MemoryReader, SignedReadsTakeTheUnsignedBits) {
    const uint8_t high[] = {0xFE, 0xFF, 0x80};
    MemoryReader reader = {high, 3, 0, 0};
    int16_t word = 0;
    readI16(&word, &reader);
    EXPECT_EQ(word, -2);
    int8_t byte = 0;
    readI8(&byte, &reader);
    EXPECT_EQ(byte, -128);
    byte = 5;
    readI8(&byte, &reader);
    EXPECT_EQ(byte, 5);
    uint8_t kept = 7;
    readU8(&kept, &reader);
    readU8(&kept, nullptr);
    EXPECT_EQ(kept, 7);
}

struct SeekCase {
    int32_t start, offset, origin, expected;
};

TEST(MemoryReader, SeekClampsToTheData) {
    const SeekCase cases[] = {
        {5, 2, 0, 2},  {5, 2, 1, 7}, {5, -2, 2, 6},         {5, 9, 0, 8},
        {5, 4, 1, 8},  {5, 1, 2, 8}, {5, -9, 1, 0},         {5, -9, 2, 0},
        {5, -1, 0, 0}, {5, 3, 7, 5}, {5, 0x7FFFFFFF, 1, 8}, {5, static_cast<int32_t>(0x80000000u), 1, 0},
    };
    for (const SeekCase& c : cases) {
        MemoryReader reader = {bytes, 8, c.start, 0};
        seek(&reader, c.offset, c.origin);
        EXPECT_EQ(reader.position, c.expected) << c.start << " " << c.offset << " " << c.origin;
    }
}

}  // namespace

// overrun marks a read or seek that asked for bytes past the end, and only that:
// a read that ends at the last byte and a seek to the end leave it clear.
TEST(MemoryReaderOverrun, MarksOnlyAskingPastTheEnd) {
    const struct {
        const char* name;
        int32_t start;
        void (*step)(MemoryReader*);
        uint8_t overrun;
    } cases[] = {
        {"read to the end", 4,
         [](MemoryReader* r) {
             uint8_t out[4];
             read(out, 4, r);
         },
         0},
        {"read one past the end", 4,
         [](MemoryReader* r) {
             uint8_t out[5];
             read(out, 5, r);
         },
         1},
        {"read at the end", 8,
         [](MemoryReader* r) {
             uint8_t out[1];
             read(out, 1, r);
         },
         1},
        {"read of nothing at the end", 8, [](MemoryReader* r) { read(nullptr, 0, r); }, 0},
        {"u8 on the last byte", 7,
         [](MemoryReader* r) {
             uint8_t v;
             readU8(&v, r);
         },
         0},
        {"u8 at the end", 8,
         [](MemoryReader* r) {
             uint8_t v;
             readU8(&v, r);
         },
         1},
        {"u16 on the last two bytes", 6,
         [](MemoryReader* r) {
             uint16_t v;
             readU16(&v, r);
         },
         0},
        {"u16 over the end", 7,
         [](MemoryReader* r) {
             uint16_t v;
             readU16(&v, r);
         },
         1},
        {"u32 over the end", 5,
         [](MemoryReader* r) {
             uint32_t v;
             readU32(&v, r);
         },
         1},
        {"i16 over the end", 7,
         [](MemoryReader* r) {
             int16_t v;
             readI16(&v, r);
         },
         1},
        {"i8 at the end", 8,
         [](MemoryReader* r) {
             int8_t v;
             readI8(&v, r);
         },
         1},
        {"seek to the end", 0, [](MemoryReader* r) { seek(r, 8, 0); }, 0},
        {"seek one past the end", 0, [](MemoryReader* r) { seek(r, 1, 2); }, 1},
        {"skip past the end", 5, [](MemoryReader* r) { seek(r, 4, 1); }, 1},
        {"seek before the start", 5, [](MemoryReader* r) { seek(r, -9, 1); }, 0},
    };
    for (const auto& c : cases) {
        MemoryReader reader = {bytes, 8, c.start, 0};
        c.step(&reader);
        EXPECT_EQ(reader.overrun, c.overrun) << c.name;
    }
    // Once set it stays, whatever follows.
    MemoryReader reader = {bytes, 8, 8, 0};
    uint8_t v = 0;
    readU8(&v, &reader);
    seek(&reader, 0, 0);
    readU8(&v, &reader);
    EXPECT_EQ(reader.overrun, 1);
}
