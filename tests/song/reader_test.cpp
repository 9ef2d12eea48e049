// The memory reader: reads stop at the end, typed reads are little-endian, the
// cursor stays within 0..size.
#include <gtest/gtest.h>

#include "player/song/loader.h"

namespace {

const uint8_t bytes[] = {10, 11, 12, 13, 14, 15, 16, 17};

TEST(MemoryReader, ReadStopsAtTheEndAndKeepsTheRest) {
    MemoryReader reader = {bytes, 8, 5};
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
        MemoryReader reader = {bytes, 8, c.start};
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
        MemoryReader reader = {bytes, 8, c.start};
        uint16_t field = static_cast<uint16_t>(c.before);
        readU16(&field, &reader);
        EXPECT_EQ(field, c.expected) << c.name;
        EXPECT_EQ(reader.position, c.end) << c.name;
    }
}

TEST(MemoryReader, SignedReadsTakeTheUnsignedBits) {
    const uint8_t high[] = {0xFE, 0xFF, 0x80};
    MemoryReader reader = {high, 3, 0};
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
        MemoryReader reader = {bytes, 8, c.start};
        seek(&reader, c.offset, c.origin);
        EXPECT_EQ(reader.position, c.expected) << c.start << " " << c.offset << " " << c.origin;
    }
}

}  // namespace
