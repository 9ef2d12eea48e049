// peinfo: lists what a 32-bit Windows executable carries in its resources, so
// tests can check them without Windows: one line per resource
// ("resource TYPE NAME LANG SIZE"), the header of each bitmap, and the version
// record's fixed versions, strings and translations.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Image {
    std::vector<uint8_t> bytes;
    struct Section {
        uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
    };
    std::vector<Section> sections;
    // Stays 0 when the executable has no resource directory.
    uint32_t resourceRva = 0;
};

// Little-endian reads that yield 0 beyond the end of the data, so the parsers can follow offsets
// from the file without checking each one first.
uint32_t get16(const std::vector<uint8_t>& b, size_t at) { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0; }
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return at + 4 <= b.size() ? get16(b, at) | get16(b, at + 2) << 16 : 0;
}

// File offset of a relative virtual address, or 0 when no section holds it.
size_t fileOffset(const Image& image, uint32_t rva) {
    // The larger of the two sizes counts as the section's extent. With a section at address 0x3000
    // stored at 0x1200, address 0x3050 maps to 0x1250. Offset 0 can mean "not found" because the
    // file's own header lies there.
    for (const auto& s : image.sections)
        if (rva >= s.virtualAddress && rva < s.virtualAddress + std::max(s.virtualSize, s.rawSize))
            return s.rawOffset + (rva - s.virtualAddress);
    return 0;
}

bool parseHeaders(Image& image) {
    const auto& b = image.bytes;
    if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') return false;
    // The DOS header keeps the offset of the PE signature at 0x3C; the optional header follows 24
    // bytes after that signature.
    uint32_t pe = get32(b, 0x3C);
    if (get32(b, pe) != 0x4550) return false;
    uint32_t sectionCount = get16(b, pe + 6);
    uint32_t optionalSize = get16(b, pe + 20);
    uint32_t optional = pe + 24;
    if (get16(b, optional) != 0x10B) return false;  // PE32 only
    // In PE32 the data directories start 96 bytes into the optional header, 8 bytes apiece, and
    // the resource entry has index 2.
    image.resourceRva = get32(b, optional + 96 + 2 * 8);
    // The section table follows the optional header, whose size is taken from the file because it
    // can vary.
    uint32_t table = optional + optionalSize;
    for (uint32_t i = 0; i < sectionCount; i++) {
        uint32_t s = table + i * 40;
        // On disk the sizes come before the addresses, so the offsets are read out of order to
        // suit the fields of Section.
        image.sections.push_back({get32(b, s + 12), get32(b, s + 8), get32(b, s + 20), get32(b, s + 16)});
    }
    return true;
}

// Reads up to a zero unit or the end of the data and sets end just past the terminator. Units
// outside ASCII become '?', so a surrogate pair prints two.
std::string utf16At(const std::vector<uint8_t>& b, size_t at, size_t* end) {
    std::string text;
    while (at + 2 <= b.size() && get16(b, at)) {
        uint32_t c = get16(b, at);
        text += c < 128 ? static_cast<char>(c) : '?';
        at += 2;
    }
    *end = at + 2;
    return text;
}

// Rounds up to a multiple of 4 counted from base, not from the start of the file: base + 5 becomes
// base + 8.
size_t align4(size_t at, size_t base) { return base + ((at - base + 3) & ~size_t(3)); }

// Walks one node of a version record: wLength, wValueLength, wType, key, value, children.
void printVersionNode(const std::vector<uint8_t>& b, size_t at, size_t base, const std::string& parent) {
    uint32_t length = get16(b, at), valueLength = get16(b, at + 2), type = get16(b, at + 4);
    size_t after;
    std::string key = utf16At(b, at + 6, &after);
    size_t value = align4(after, base);
    // Text values give their length in 16-bit units, binary ones in bytes.
    size_t valueBytes = type == 1 ? valueLength * 2 : valueLength;
    if (key == "VS_VERSION_INFO" && valueLength >= 52 && get32(b, value) == 0xFEEF04BD) {
        // Each 32-bit word packs two version parts, high half first: 0x00010002 prints as 1.2.
        uint32_t fileMs = get32(b, value + 8), fileLs = get32(b, value + 12);
        uint32_t prodMs = get32(b, value + 16), prodLs = get32(b, value + 20);
        std::printf("fileversion %u.%u.%u.%u\n", fileMs >> 16, fileMs & 0xFFFF, fileLs >> 16, fileLs & 0xFFFF);
        std::printf("productversion %u.%u.%u.%u\n", prodMs >> 16, prodMs & 0xFFFF, prodLs >> 16, prodLs & 0xFFFF);
    } else if (key == "Translation") {
        // Each four bytes hold a language and a code page.
        for (size_t i = 0; i + 4 <= valueLength; i += 4)
            std::printf("translation %04X %04X\n", get16(b, value + i), get16(b, value + i + 2));
    } else if (type == 1 && valueLength > 0) {
        size_t ignored;
        std::printf("string %s %s=%s\n", parent.c_str(), key.c_str(), utf16At(b, value, &ignored).c_str());
    } else if (parent == "StringFileInfo") {
        std::printf("stringtable %s\n", key.c_str());
    }
    size_t child = align4(value + valueBytes, base);
    // A child of length 0 ends the loop, since stepping by it would make no progress.
    while (child + 6 <= at + length && get16(b, child) > 0) {
        printVersionNode(b, child, base, key);
        child = align4(child + get16(b, child), base);
    }
}

void printResourceData(const Image& image, uint32_t type, uint32_t name, uint32_t lang, uint32_t entry) {
    const auto& b = image.bytes;
    uint32_t rva = get32(b, entry), size = get32(b, entry + 4);
    // The data entry gives an image address, unlike the tree's own offsets, which count from the
    // root. If no section holds it, the resource line is still printed but the details are
    // skipped.
    size_t at = fileOffset(image, rva);
    std::printf("resource %u %u %u %u\n", type, name, lang, size);
    if (type == 2 && at)  // RT_BITMAP: the BITMAPINFOHEADER
        std::printf("bitmap %u width %d height %d planes %u bits %u compression %u imagesize %u\n", name,
                    static_cast<int32_t>(get32(b, at + 4)), static_cast<int32_t>(get32(b, at + 8)), get16(b, at + 12),
                    get16(b, at + 14), get32(b, at + 16), get32(b, at + 20));
    // The record's start serves as the base for its internal alignment.
    if (type == 16 && at) printVersionNode(b, at, at, "");
}

// Resource tree: type, then name, then language; only numeric ids matter here.
void walk(const Image& image, size_t root, size_t dir, int depth, uint32_t ids[3]) {
    const auto& b = image.bytes;
    // A directory has a 16-byte header with separate counts of named and numbered entries,
    // followed by 8-byte entries.
    uint32_t count = get16(b, dir + 12) + get16(b, dir + 14);
    for (uint32_t i = 0; i < count; i++) {
        size_t entry = dir + 16 + i * 8;
        // The top bit marks a named entry; with it masked off, such an entry shows the offset of
        // its name instead of an id. Deeper calls fill later slots and leave this one alone.
        ids[depth] = get32(b, entry) & 0x7FFFFFFF;
        uint32_t target = get32(b, entry + 4);
        if (target & 0x80000000) {
            // The depth limit keeps ids within its three slots and also stops a directory that
            // points back to itself from recursing endlessly.
            if (depth < 2) walk(image, root, root + (target & 0x7FFFFFFF), depth + 1, ids);
        } else {
            printResourceData(image, ids[0], ids[1], ids[2], root + target);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: peinfo FILE.exe\n");
        return 1;
    }
    Image image;
    FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "peinfo: cannot read %s\n", argv[1]);
        return 1;
    }
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        image.bytes.insert(image.bytes.end(), chunk, chunk + got);
    std::fclose(file);
    // Exit code 2 means the file was read but is not PE32, while 1 covers wrong usage and an
    // unreadable file.
    if (!parseHeaders(image)) {
        std::fprintf(stderr, "peinfo: %s is not a 32-bit PE executable\n", argv[1]);
        return 2;
    }
    // An executable without resources prints nothing and still succeeds.
    size_t root = image.resourceRva ? fileOffset(image, image.resourceRva) : 0;
    if (root) {
        uint32_t ids[3] = {0, 0, 0};
        walk(image, root, root, 0, ids);
    }
    return 0;
}
