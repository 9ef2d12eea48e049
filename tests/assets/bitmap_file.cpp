/*
 * Loads files into byte vectors, runs a generator program to get its output the same way, and
 * decodes header numbers and pixels from the result. A failed read or run shows up as an empty
 * vector, not as an error. The pixel functions do no bounds checks, so callers confirm the size of
 * 196662 bytes first.
 */
#include "tests/assets/bitmap_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

std::vector<uint8_t> readWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Walks from the highest byte down, so 36 00 03 00 (hex) gives 0x30036 = 196662. Bytes past the
// end count as 0, so a short file cannot cause an overrun.
uint32_t littleValue(const std::vector<uint8_t>& bytes, size_t offset, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; i--) value = value << 8 | (offset + i < bytes.size() ? bytes[offset + i] : 0);
    return value;
}

std::vector<uint8_t> generatedBytes(const std::string& program, const std::string& fileName) {
    // The process id keeps test programs running at the same time from sharing a file; it is
    // removed whether or not the run succeeded.
    std::string path = "/tmp/frostlumen-assets-" + std::to_string(getpid()) + "-" + fileName;
    std::string command = "'" + program + "' '" + path + "'";
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) == 0) bytes = readWholeFile(path);
    std::remove(path.c_str());
    return bytes;
}

int storedChannel(BitmapView view, int x, int storedRow, int channel) {
    // Pixels start after the 54 header bytes. A row is 256 * 3 = 768 bytes, already a multiple of
    // 4, so it has no padding.
    return (*view.bytes)[54 + storedRow * 768 + x * 3 + channel];
}

// The weights run blue, green, red to match the stored order; the result lies between 0 and 1.
double storedLuminance(BitmapView view, int x, int storedRow) {
    return (0.0722 * storedChannel(view, x, storedRow, 0) + 0.7152 * storedChannel(view, x, storedRow, 1) +
            0.2126 * storedChannel(view, x, storedRow, 2)) /
           255.0;
}
