// Reading the committed .bmp files and running a generator into a temporary file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> readWholeFile(const std::string& path);
uint32_t littleValue(const std::vector<uint8_t>& bytes, size_t offset, int count);

// Runs "program output" and returns the bytes it wrote (empty when it failed).
std::vector<uint8_t> generatedBytes(const std::string& program, const std::string& fileName);

// Pixel access on a 256x256 24-bit bottom-up .bmp: storedRow 0 is the first row in the file.
struct BitmapView {
    const std::vector<uint8_t>* bytes;
};
double storedLuminance(BitmapView view, int x, int storedRow);
int storedChannel(BitmapView view, int x, int storedRow, int channel);  // 0 blue, 1 green, 2 red
