// frostlumen-render: renders an XM module (or the intro's own song) to a 16-bit
// stereo 44,100 Hz WAV file through the intro's output path, bit for bit what
// the intro hands to the sound device.
#include "tools/render/offline.h"
#include "player/common.h"
#include "player/output/embedded.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

const char usage[] =
    "usage: frostlumen-render [MODULE.xm] [-o OUT.wav] [--seconds S] [--rows]\n"
    "  Renders MODULE.xm, or the intro's own song, to a 16-bit stereo 44100 Hz WAV.\n"
    "  -o OUT.wav    output file (default: the module's name with .wav)\n"
    "  --seconds S   render S seconds instead of one pass of the song\n"
    "  --rows        print FRAME ORDER ROW for every row tick\n";

// At most 6 hours: the device position counts bytes in 32 bits.
const double MaxSeconds = 6 * 3600;
const long MaxModuleBytes = 64L << 20;

struct Options {
    const char* module = nullptr;
    std::string output;
    double seconds = 0;
    int rows = 0;
};

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "frostlumen-render: %s\n", message.c_str());
    return code;
}

int parseSeconds(const char* text, double* seconds) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0 || value > MaxSeconds) return 0;
    *seconds = value;
    return 1;
}

// 1 when parsed; -1 after --help; 0 on a usage error (already reported).
int parseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(usage, stdout);
            return -1;
        }
        if (!std::strcmp(arg, "--rows")) {
            options->rows = 1;
        } else if (!std::strcmp(arg, "-o") && i + 1 < argc) {
            options->output = argv[++i];
        } else if (!std::strcmp(arg, "--seconds") && i + 1 < argc) {
            if (!parseSeconds(argv[++i], &options->seconds)) {
                fail(1, std::string("--seconds needs a number of seconds from above 0 to 21600, not \"") +
                            argv[i] + "\"");
                return 0;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            fail(1, std::string("unknown or incomplete option \"") + arg + "\" (see --help)");
            return 0;
        } else if (!options->module) {
            options->module = arg;
        } else {
            fail(1, "only one module can be rendered at a time");
            return 0;
        }
    }
    return 1;
}

// The module's path with its extension replaced by .wav.
std::string defaultOutput(const char* module) {
    std::string path = module ? module : "frostlumen.xm";
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".wav";
}

// Reads the module into a blob: a 32-bit little-endian count, then the bytes.
int readBlob(const char* path, std::vector<uint8_t>* blob) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return fail(1, std::string("cannot read ") + path);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > static_cast<size_t>(MaxModuleBytes)) break;
    }
    int readError = std::ferror(file);
    std::fclose(file);
    if (readError) return fail(1, std::string("cannot read ") + path);
    if (bytes.size() > static_cast<size_t>(MaxModuleBytes)) return fail(2, std::string(path) + " is too large for an XM module");
    uint32_t count = static_cast<uint32_t>(bytes.size());
    blob->assign({uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)});
    blob->insert(blob->end(), bytes.begin(), bytes.end());
    return 0;
}

int isXm(const uint8_t* blob) {
    uint32_t count = blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24;
    return count >= 17 && !std::memcmp(blob + 4, "Extended Module: ", 17);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // the same --rows bytes as the native build
#endif
    Options options;
    int parsed = parseOptions(argc, argv, &options);
    if (parsed <= 0) return parsed < 0 ? 0 : 1;
    std::vector<uint8_t> fileBlob;
    const uint8_t* blob = embeddedModule;
    const char* name = options.module ? options.module : "the embedded song";
    if (options.module) {
        if (int code = readBlob(options.module, &fileBlob)) return code;
        blob = fileBlob.data();
    } else if (!(blob[0] | blob[1] | blob[2] | blob[3])) {
        return fail(2, "this build has no embedded song (its module was missing at build time)");
    }
    if (!isXm(blob)) return fail(2, std::string(name) + " is not an XM module");
    if (options.output.empty()) options.output = defaultOutput(options.module);
    RenderRequest request = {};
    request.blob = blob;
    request.outputPath = options.output.c_str();
    request.frames = options.seconds > 0 ? static_cast<int64_t>(roundToEven(options.seconds * double(RenderRate))) : 0;
    if (options.seconds > 0 && request.frames == 0) request.frames = 1;
    request.rows = options.rows ? stdout : nullptr;
    request.progress = isatty(fileno(stderr));
    switch (renderSong(&request)) {
    case Rendered:
        return 0;
    case Rejected:
        return fail(2, std::string("the loader rejects ") + name);
    default:
        return fail(1, "cannot write " + options.output);
    }
}
