// frostlumen-capture: the intro as a video file, frame for frame what an F Hz
// display shows, with the sound of the same playback.
#include "tools/capture/capture.h"
#include "tools/render/offline.h"
#include "tools/render/module.h"
#include "player/common.h"
#include "player/output/embedded.h"
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char usage[] =
    "usage: frostlumen-capture [MODULE.xm] [-o OUT.mp4|OUT.mkv] [--fps F] [--size WxH] [--seconds S] [--force]\n"
    "  Captures the intro, with MODULE.xm or its own song, as a video with sound.\n"
    "  -o OUT        .mp4: H.264 and AAC, the lossless sound as OUT.flac beside it;\n"
    "                .mkv: FFV1 and FLAC, both lossless (default: out/frostlumen.mp4)\n"
    "  --fps F       pictures per second, 1 to 240 (default 60)\n"
    "  --size WxH    picture size, even numbers from 16 to 4096 (default 640x480)\n"
    "  --seconds S   length, above 0 to 3600 (default: one pass of the song and 5 s)\n"
    "  --force       overwrite existing files\n";

// The usage text and the --seconds error spell this limit out, so a new value has to be changed
// there too.
const double MaxSeconds = 3600;
const double TailSeconds = 5;

// parseOptions overwrites these defaults in place. A null module stands for the embedded song, and
// seconds stays 0 unless --seconds is given, which main takes as the sign to measure the song
// instead.
struct Options {
    const char* module = nullptr;
    std::string output = "out/frostlumen.mp4";
    int32_t fps = 60;
    int32_t width = 640;
    int32_t height = 480;
    double seconds = 0;
    int force = 0;
};

// Hands the code back so that a caller can report and return in one statement. The code does not
// affect the printing, which lets main use 0 for a mere notice.
int fail(int code, const std::string& message) {
    std::fprintf(stderr, "frostlumen-capture: %s\n", message.c_str());
    return code;
}

int parseWhole(const char* text, long low, long high, int32_t* value) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
    // make a good number look bad.
    errno = 0;
    long number = std::strtol(text, &end, 10);
    // end == text catches text without digits, and the test for the final zero catches trailing
    // characters such as "60x". The value is written only after all tests pass, so a refused
    // option leaves the default alone.
    if (end == text || *end != '\0' || errno || number < low || number > high) return 0;
    *value = static_cast<int32_t>(number);
    return 1;
}

// Splits at the first x: "640x480" gives "640" and "480", and a second x makes the height fail in
// parseWhole. The width may already be stored when the height is refused, so the outputs count
// only when this returns 1.
int parseSize(const char* text, int32_t* width, int32_t* height) {
    const char* cross = std::strchr(text, 'x');
    if (!cross) return 0;
    std::string first(text, cross);
    if (!parseWhole(first.c_str(), 16, 4096, width) || !parseWhole(cross + 1, 16, 4096, height)) return 0;
    return *width % 2 == 0 && *height % 2 == 0;
}

int parseSeconds(const char* text, double* seconds) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // strtod also reads "inf" and "nan". A NaN is neither <= 0 nor above the limit, so the two
    // range tests alone would let it through; isfinite stops it.
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0 || value > MaxSeconds) return 0;
    *seconds = value;
    return 1;
}

int endsWith(const std::string& text, const char* tail) {
    size_t length = std::strlen(tail);
    // The strict > refuses a bare ".mp4", so an accepted name has at least one character before
    // its ending.
    return text.size() > length && text.compare(text.size() - length, length, tail) == 0;
}

// 1 when parsed; -1 after --help; 0 on a usage error (already reported).
int parseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // An option that lacks its value fails the hasValue tests below and ends in the "unknown
        // or incomplete" branch, so argv[++i] never steps past the last argument.
        int hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(usage, stdout);
            return -1;
        }
        if (!std::strcmp(arg, "--force")) {
            options->force = 1;
        } else if (!std::strcmp(arg, "-o") && hasValue) {
            options->output = argv[++i];
            if (!endsWith(options->output, ".mp4") && !endsWith(options->output, ".mkv")) {
                fail(2, "-o needs a file name ending in .mp4 or .mkv, not \"" + options->output + "\"");
                return 0;
            }
        } else if (!std::strcmp(arg, "--fps") && hasValue) {
            if (!parseWhole(argv[++i], 1, 240, &options->fps)) {
                fail(2, std::string("--fps needs a whole number from 1 to 240, not \"") + argv[i] + "\"");
                return 0;
            }
        } else if (!std::strcmp(arg, "--size") && hasValue) {
            if (!parseSize(argv[++i], &options->width, &options->height)) {
                fail(2, std::string("--size needs WxH, even numbers from 16 to 4096, not \"") + argv[i] + "\"");
                return 0;
            }
        } else if (!std::strcmp(arg, "--seconds") && hasValue) {
            if (!parseSeconds(argv[++i], &options->seconds)) {
                fail(2,
                     std::string("--seconds needs a number of seconds from above 0 to 3600, not \"") + argv[i] + "\"");
                return 0;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            fail(2, std::string("unknown or incomplete option \"") + arg + "\" (see --help)");
            return 0;
        } else if (!options->module) {
            // A lone "-" also gets here and is taken as a module name.
            options->module = arg;
        } else {
            fail(2, "only one module can be captured at a time");
            return 0;
        }
    }
    return 1;
}

// Makes the folders above path that do not exist yet.
int makeParents(const std::string& path) {
    // The search starts at 1 so that the leading slash of an absolute path does not yield an empty
    // folder name. For "out/a/b.mp4" it makes "out", then "out/a"; the part after the last slash
    // is never made.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return fail(1, "cannot make " + folder + ": " + systemReason(errno));
    }
    return 0;
}

int refuseExisting(const std::string& path) {
    struct stat status;
    // Any stat failure counts as "not there", not just a missing file; whatever else is wrong with
    // the path is left for later steps to report.
    if (stat(path.c_str(), &status) == 0) return fail(1, path + " exists (--force overwrites it)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int parsed = parseOptions(argc, argv, &options);
    if (parsed <= 0) return parsed < 0 ? 0 : 2;
    std::vector<uint8_t> fileBlob;
    const uint8_t* blob = nullptr;
    std::string why;
    if (int code = chooseModule(options.module, &fileBlob, &blob, &why)) return fail(code, why);
    const char* name = options.module ? options.module : "the embedded song";
    std::string cut;
    if (int code = checkModule(blob, IntroProfile, name, &why, &cut)) return fail(code, why);
    // A note from checkModule does not stop the capture: fail only prints here and its result is
    // dropped.
    if (!cut.empty()) fail(0, std::string(name) + ": " + cut);

    int lossless = endsWith(options.output, ".mkv");
    // Swaps the four-character ending, so "out/a.mp4" gives "out/a.flac". An empty side means that
    // there is no second file, and the later steps test for that.
    std::string side = lossless ? "" : options.output.substr(0, options.output.size() - 4) + ".flac";
    if (!options.force) {
        if (int code = refuseExisting(options.output)) return code;
        if (!side.empty())
            if (int code = refuseExisting(side)) return code;
    }
    // The .flac differs from the output only in its ending, so it lies in the same folder and
    // needs no call of its own.
    if (int code = makeParents(options.output)) return code;

    int64_t soundFrames = 0;
    if (options.seconds > 0) {
        soundFrames = static_cast<int64_t>(roundToEven(options.seconds * double(DefaultRate)));
        // A tiny length such as 0.000001 s rounds to no frames at all; the capture then gets one.
        if (soundFrames == 0) soundFrames = 1;
    } else {
        // A negative result means the loader refused the module and 0 that it could not be played;
        // the two end in different exit codes.
        int64_t pass = measurePass(blob);
        if (pass < 0) return fail(2, std::string("the loader rejects ") + name);
        if (pass == 0) return fail(1, std::string("cannot play ") + name);
        soundFrames = pass + static_cast<int64_t>(TailSeconds * double(DefaultRate));
    }

    // The request only points at the text of options.output and side, so both strings must stay
    // alive and unchanged until captureIntro returns.
    CaptureRequest request = {};
    request.blob = blob;
    request.path = options.output.c_str();
    request.sidePath = side.c_str();
    request.lossless = lossless;
    request.width = options.width;
    request.height = options.height;
    request.fps = options.fps;
    request.soundFrames = soundFrames;
    // Progress is asked for only when stderr is a terminal, which keeps it out of logs and pipes.
    request.progress = isatty(fileno(stderr));
    char message[600] = "";
    CaptureResult result = captureIntro(&request, message, sizeof message);
    if (result == Captured) return 0;
    // No half-written capture stays behind.
    std::remove(options.output.c_str());
    if (!side.empty()) std::remove(side.c_str());
    // With --seconds the measurePass call was skipped, so the same refusal is reported here with
    // the same text and exit code.
    if (result == CaptureRejected) return fail(2, std::string("the loader rejects ") + name);
    return fail(1, message);
}
