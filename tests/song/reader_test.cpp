// The memory reader: reads stop at the end, the cursor stays within 0..size.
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

struct SeekCase {
    int32_t start, offset, origin, expected;
};

TEST(MemoryReader, SeekClampsToTheData) {
    const SeekCase cases[] = {
        {5, 2, 0, 2},  {5, 2, 1, 7},  {5, -2, 2, 6},           {5, 9, 0, 8},   {5, 4, 1, 8},
        {5, 1, 2, 8},  {5, -9, 1, 0}, {5, -9, 2, 0},            {5, -1, 0, 0},  {5, 3, 7, 5},
        {5, 0x7FFFFFFF, 1, 8},        {5, static_cast<int32_t>(0x80000000u), 1, 0},
    };
    for (const SeekCase& c : cases) {
        MemoryReader reader = {bytes, 8, c.start};
        seek(&reader, c.offset, c.origin);
        EXPECT_EQ(reader.position, c.expected) << c.start << " " << c.offset << " " << c.origin;
    }
}

}  // namespace
