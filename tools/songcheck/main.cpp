// songcheck: composes the song as the composer does, renders it and one solo
// render per channel through the intro's output path, and prints the figures
// and the rules they must meet. songcheck; exits 1 when a rule fails.
#include <cstdio>
#include <cstring>

#include "assets/compose/arrangement.h"
#include "assets/compose/instruments.h"
#include "tools/songcheck/songcheck.h"

namespace {

// A 16-bit stereo PCM WAV file at the check's rate, its chunks read in turn.
int readWav(const char* path, std::vector<int16_t>* values) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    uint8_t head[12];
    // The RIFF size in bytes 4 to 7 is not consulted. The walk ends at the data chunk or where a
    // whole chunk header can no longer be read.
    int ok = std::fread(head, 1, 12, file) == 12 && !std::memcmp(head, "RIFF", 4) && !std::memcmp(head + 8, "WAVE", 4);
    int format = 0;
    while (ok) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, file) != 8) break;
        uint32_t size = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<uint32_t>(chunk[7]) << 24;
        if (!std::memcmp(chunk, "fmt ", 4)) {
            uint8_t f[16] = {};
            if (size < 16 || std::fread(f, 1, 16, file) != 16) return std::fclose(file), 0;
            uint32_t rate = f[4] | f[5] << 8 | f[6] << 16 | static_cast<uint32_t>(f[7]) << 24;
            format = f[0] == 1 && f[1] == 0 && f[2] == 2 && f[14] == 16 && rate == CheckRate;
            // Sixteen bytes of the chunk are already read, and RIFF pads an odd-sized chunk with
            // one byte: a size of 18 skips 2 more, a size of 17 skips 1 + 1. Without the pad the
            // next header would be read one byte early.
            std::fseek(file, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR);
        } else if (!std::memcmp(chunk, "data", 4)) {
            // The format has to be known before the samples, so a data chunk ahead of a matching
            // fmt chunk refuses the file.
            if (!format) break;
            values->assign(size / 2, 0);
            size_t got = std::fread(values->data(), 2, values->size(), file);
            // A file cut short keeps what was read, down to an even count so that left and right
            // stay paired: 7 values leave 6, which is 3 frames.
            values->resize(got & ~size_t(1));
            std::fclose(file);
            return 1;
        } else {
            std::fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR);
        }
    }
    std::fclose(file);
    return 0;
}

// The yardstick's figures of each WAV file (stretches of an order's length).
int measureFiles(int count, char** paths) {
    std::printf("%-44s", "file");
    for (double c : BandCentres) std::printf(" %6g", c);
    std::printf("  range onsets\n");
    for (int i = 0; i < count; i++) {
        std::vector<int16_t> values;
        if (!readWav(paths[i], &values)) {
            std::fprintf(stderr, "songcheck: %s is not 16-bit stereo PCM at %d Hz\n", paths[i], CheckRate);
            return 1;
        }
        // The range is the median over whole stretches, so a file shorter than one stretch shows a
        // range of 0.
        RenderFigures f = renderFigures(values, static_cast<int64_t>(OrderSeconds * double(CheckRate)));
        const char* name = std::strrchr(paths[i], '/');
        std::printf("%-44s", name ? name + 1 : paths[i]);
        for (double db : f.bands.db) std::printf(" %6.1f", db);
        std::printf("  %5.2f %6.2f\n", f.range, f.onsets);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With no file after it, --measure falls through to the usage message and exit code 2.
    if (argc > 2 && !std::strcmp(argv[1], "--measure")) return measureFiles(argc - 2, argv + 2);
    if (argc > 1) {
        std::fprintf(stderr, "usage: songcheck [--measure FILE.wav...]\n");
        return 2;
    }
    // The patterns must be filled before songMarks and instrumentFigures run, since both read
    // them.
    XmModule module = makeModule(18);
    arrangeSong(module);
    addInstruments(module);
    Report report;
    if (!checkSong(module, songMarks(module), leadChannel(), echoChannel(), &report)) {
        std::fprintf(stderr, "songcheck: the song cannot be rendered\n");
        return 1;
    }
    printReport(report, channelNames(), stdout);
    std::vector<InstrumentFigures> instruments = instrumentFigures(module);
    printInstruments(instruments, stdout);
    std::vector<RuleResult> rules = checkInstrumentRules(instruments);
    // This loop prints the instrument rules alone, so it runs before the song's rules join the
    // list. The exit code then covers both sets.
    for (const RuleResult& rule : rules)
        std::printf("  %-20s %s  %s\n", rule.name.c_str(), rule.held ? "ok  " : "FAIL", rule.detail.c_str());
    std::vector<RuleResult> songRules = checkRules(report);
    rules.insert(rules.end(), songRules.begin(), songRules.end());
    for (const RuleResult& rule : rules)
        if (!rule.held) return 1;
    return 0;
}
