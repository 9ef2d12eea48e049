// reference-copy IN.xm OUT.xm: the module as FastTracker 2 reads it, for the
// reference player: the tracker field names FastTracker v2.00, the song name
// is padded with spaces (each NUL byte a space), and whatever a later tracker
// stored past the last sample's data (OpenMPT's extensions) is left out.
// openmpt123 chooses its playback rules by the tracker that saved a module,
// so this copy makes it play by its FT2 rules. It takes a file that names
// FastTracker v2.00 and has the full 276-byte header but a NUL in its song
// name for another tracker's, and plays that by other rules: the finetune in
// full (where FT2 keeps its upper five bits) and the mix 6 dB quieter.
// Exit 1 when the file cannot be read or written or is not laid out as an XM
// module.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }

// The end of the last sample's data, or 0 where the layout runs past the file.
size_t moduleEnd(const std::vector<uint8_t>& d) {
    auto fits = [&](size_t at, size_t n) { return at <= d.size() && n <= d.size() - at; };
    if (!fits(0, 80) || std::memcmp(d.data(), "Extended Module: ", 17)) return 0;
    size_t at = 60 + size_t(le32(d, 60));
    uint16_t patterns = le16(d, 70), instruments = le16(d, 72);
    for (uint16_t p = 0; p < patterns; p++) {
        if (!fits(at, 9)) return 0;
        at += size_t(le32(d, at)) + le16(d, at + 7);
    }
    for (uint16_t i = 0; i < instruments; i++) {
        if (!fits(at, 29)) return 0;
        size_t size = le32(d, at);
        uint16_t samples = le16(d, at + 27);
        size_t headerSize = 40;
        if (samples > 0) {
            if (!fits(at, 33)) return 0;
            headerSize = le32(d, at + 29);
        }
        at += size;
        size_t data = 0;
        for (uint16_t s = 0; s < samples; s++) {
            if (!fits(at, 4)) return 0;
            data += le32(d, at);
            at += headerSize;
        }
        at += data;
    }
    return fits(0, at) ? at : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: reference-copy IN.xm OUT.xm\n", stderr);
        return 1;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) return 1;
    std::vector<uint8_t> d;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) d.insert(d.end(), chunk, chunk + got);
    std::fclose(in);
    size_t end = moduleEnd(d);
    if (end == 0) {
        std::fprintf(stderr, "reference-copy: %s is not laid out as an XM module\n", argv[1]);
        return 1;
    }
    const char tracker[] = "FastTracker v2.00   ";
    std::memcpy(&d[38], tracker, 20);
    for (size_t at = 17; at < 37; at++)
        if (d[at] == 0) d[at] = ' ';
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 1;
    int written = std::fwrite(d.data(), 1, end, out) == end;
    return std::fclose(out) == 0 && written ? 0 : 1;
}
