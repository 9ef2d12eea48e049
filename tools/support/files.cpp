// Files read whole, apart from the playback helpers so that a user of readFile
// alone links no player code.
#include <fstream>
#include <iterator>
#include "tools/support/playback.h"

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
