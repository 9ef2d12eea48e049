// frostlumen-render: renders an XM module (or the intro's own song) to a 16-bit
// stereo WAV file through the intro's output path, bit for bit what the intro
// hands to the sound device (at the intro's 44,100 Hz unless --rate says
// otherwise), or tells what a module holds and how long it plays.
#include "tools/render/offline.h"
#include "tools/render/module.h"
#include "tools/render/commit.h"
#include "player/common.h"
#include "player/output/embedded.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// Windows has these two under underscored names; the defines let main ask whether stderr is a
// terminal with the same call on both systems.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

// The build has to define the macro as a string literal, since it initialises a char array.
const char version[] = FROSTLUMEN_VERSION;

// The loop and rate limits are written out by hand here and again in parseOptions' messages, so a
// change to MaxLoops, MinRate or MaxRate has to be carried to both places.
const char usage[] =
    "usage: frostlumen-render [OPTION...] [--] [MODULE.xm]\n"
    "  Renders MODULE.xm, or without one the intro's own song, to a 16-bit stereo WAV\n"
    "  through the intro's playback path.\n"
    "  -o OUT.wav     output file; \"-\" writes the WAV to standard output. Default: beside\n"
    "                 the module, its name with .wav (music/song.xm gives music/song.wav);\n"
    "                 for the intro's own song, frostlumen.wav in the current folder\n"
    "  --force        replace OUT.wav if it exists (never the module itself)\n"
    "  --seconds S    render S seconds instead of whole passes of the song\n"
    "  --loops N      render N passes of the song, 1 to 100 (default 1)\n"
    "  --rate R       frames per second, 8000 to 192000 (default 44100)\n"
    "  --rows         print FRAME ORDER ROW on standard output for every row played\n"
    "  --profile P    intro (default): the intro's own rules; ft2: as FastTracker 2\n"
    "                 played the module\n"
    "  --info         print what the module holds and how long its passes last, one\n"
    "                 \"key: value\" per line, and exit without rendering\n"
    "  --version      print the version and exit\n"
    "  -h, --help     print this and exit\n"
    "  --             end of options: what follows is the module\n"
    "  A pass ends at the first row the song would play a second time (ft2: with the\n"
    "  same pattern-loop counts; 10 minutes at most). Progress goes to standard error\n"
    "  when it is a terminal.\n"
    "  Exit codes: 0 done; 1 a file cannot be read or written, or the command line is\n"
    "  wrong; 2 the module is not an XM module, or the loader refuses it.\n";

const int MaxLoops = 100;

// The initial values double as "not given" marks: a null module means the embedded song, an empty
// output is filled in by main once the module is known, and seconds of 0 means whole passes. The
// module pointer refers into argv and is not a copy.
struct Options {
    const char* module = nullptr;
    std::string output;
    double seconds = 0;
    int loops = 1;
    int rate = DefaultRate;
    int rows = 0;
    int info = 0;
    int force = 0;
    uint8_t profile = IntroProfile;
};

// Hands the code back so that main can report and return in one statement. A code of 0 prints a
// notice without ending the run.
int fail(int code, const std::string& message) {
    std::fprintf(stderr, "frostlumen-render: %s\n", message.c_str());
    return code;
}

// The whole text must be a number: "12.5" passes, while "12s" and an empty argument are refused.
// *seconds is written only on success.
int parseSeconds(const char* text, double* seconds) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // NaN compares false with both limits, so the range tests alone would let it through; isfinite
    // stops it. Exactly 21600 is still accepted.
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0 || value > 6 * 3600) return 0;
    *seconds = value;
    return 1;
}

// Both bounds are inclusive, and *result keeps its default when the text is refused.
int parseWhole(const char* text, int low, int high, int* result) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno || value < low || value > high) return 0;
    *result = static_cast<int>(value);
    return 1;
}

// 1 when parsed; -1 after --help or --version; 0 on a usage error (already reported).
int parseOptions(int argc, char** argv, Options* options) {
    // Set by "--"; from then on an argument such as "-song.xm" is taken as the module.
    int optionsEnded = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // A lone "-" fails the second test and becomes the module, which chooseModule reads from
        // standard input.
        int isOption = !optionsEnded && arg[0] == '-' && arg[1] != '\0';
        // An option that needs a value matches only when another argument follows. "--rate" in
        // last place therefore falls through to the final else and is reported as incomplete. The
        // value is taken whatever it looks like: "-o --force" names a file "--force".
        int hasValue = i + 1 < argc;
        if (!isOption) {
            if (options->module) {
                fail(1, "only one module can be rendered at a time");
                return 0;
            }
            options->module = arg;
        } else if (!std::strcmp(arg, "--")) {
            optionsEnded = 1;
        } else if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            // Help and version act as soon as they are reached, so mistakes further right go
            // unreported while those further left have already ended the parse.
            std::fputs(usage, stdout);
            return -1;
        } else if (!std::strcmp(arg, "--version")) {
            if (FROSTLUMEN_COMMIT[0])
                std::printf("frostlumen-render %s (commit %s)\n", version, FROSTLUMEN_COMMIT);
            else
                std::printf("frostlumen-render %s\n", version);
            return -1;
        } else if (!std::strcmp(arg, "--rows")) {
            options->rows = 1;
        } else if (!std::strcmp(arg, "--info")) {
            options->info = 1;
        } else if (!std::strcmp(arg, "--force")) {
            options->force = 1;
        } else if (!std::strcmp(arg, "-o") && hasValue) {
            options->output = argv[++i];
            // An empty name would look like no -o at all and quietly become the default output, so
            // it is refused here.
            if (options->output.empty()) {
                fail(1, "-o needs a file name");
                return 0;
            }
        } else if (!std::strcmp(arg, "--profile") && hasValue) {
            const char* name = argv[++i];
            if (!std::strcmp(name, "intro"))
                options->profile = IntroProfile;
            else if (!std::strcmp(name, "ft2"))
                options->profile = Ft2Profile;
            else {
                fail(1, std::string("--profile needs intro or ft2, not \"") + name + "\"");
                return 0;
            }
        } else if (!std::strcmp(arg, "--seconds") && hasValue) {
            if (!parseSeconds(argv[++i], &options->seconds)) {
                fail(1,
                     std::string("--seconds needs a number of seconds from above 0 to 21600, not \"") + argv[i] + "\"");
                return 0;
            }
        } else if (!std::strcmp(arg, "--loops") && hasValue) {
            if (!parseWhole(argv[++i], 1, MaxLoops, &options->loops)) {
                fail(1, std::string("--loops needs a whole number from 1 to 100, not \"") + argv[i] + "\"");
                return 0;
            }
        } else if (!std::strcmp(arg, "--rate") && hasValue) {
            if (!parseWhole(argv[++i], MinRate, MaxRate, &options->rate)) {
                fail(1, std::string("--rate needs a whole number of frames per second from 8000 to 192000, not \"") +
                            argv[i] + "\"");
                return 0;
            }
        } else {
            fail(1, std::string("unknown or incomplete option \"") + arg + "\" (see --help)");
            return 0;
        }
    }
    // Tested after the loop because the options may come in any order. The row lines would land
    // among the WAV bytes; with --info no WAV is written, so the pair is let through.
    if (options->rows && options->output == "-" && !options->info) {
        fail(1, "--rows and -o - cannot share standard output");
        return 0;
    }
    // "--loops 1" equals the default and cannot be told from no option, so it passes beside
    // --seconds.
    if (options->seconds > 0 && options->loops != 1) {
        fail(1, "--seconds and --loops each set the length; give one of them");
        return 0;
    }
    return 1;
}

// The module's path with its extension replaced by .wav.
std::string defaultOutput(const char* module) {
    std::string path = module ? module : "frostlumen.xm";
    size_t slash = path.find_last_of("/\\");
    size_t dot = path.find_last_of('.');
    // Only a dot after the last separator starts an extension. In "my.songs/tune" the dot is at 2
    // and the slash at 8, so nothing is cut and the result is "my.songs/tune.wav".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
    return path + ".wav";
}

// Whether two paths name one file, through links too: the same device and
// file number (volume serial and file index on Windows).
int sameFile(const char* a, const char* b) {
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION info[2];
    const char* paths[2] = {a, b};
    for (int i = 0; i < 2; i++) {
        // No access rights are requested, as only the file's identity is needed. OPEN_EXISTING
        // keeps the check from creating the output, and the backup flag lets a directory be opened
        // too.
        HANDLE file = CreateFileA(paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 0;
        BOOL got = GetFileInformationByHandle(file, &info[i]);
        // Closed before the result is looked at, so the handle is released on failure as well.
        CloseHandle(file);
        if (!got) return 0;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
#else
    struct stat first, second;
    // A path that cannot be examined counts as a different file; this is the usual case, an output
    // that does not exist yet.
    if (stat(a, &first) != 0 || stat(b, &second) != 0) return 0;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

// A header text field of the module (title or tracker name): trailing blanks
// dropped, and anything but printable ASCII shown as '?', so that it stays one line.
std::string headerText(const uint8_t* blob, uint32_t offset, uint32_t length) {
    // The blob's first four bytes hold the module's length, low byte first. The top byte is
    // widened before its shift because 24 places would reach the sign bit of an int.
    uint32_t count = blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24;
    std::string text;
    // Offsets count from the module's first byte, four into the blob. The second test cuts the
    // field short when the module ends inside it.
    for (uint32_t i = offset; i < offset + length && i < count; i++) {
        uint8_t c = blob[4 + i];
        // Zero bytes become blanks so that the loop below trims zero padding as well as spaces.
        text += c >= 0x20 && c < 0x7F ? char(c) : c == 0 ? ' ' : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Reads a low-byte-first value, or gives 0 when it does not fit whole: offset 70 needs a module of
// at least 72 bytes.
uint32_t headerU16(const uint8_t* blob, uint32_t offset) {
    uint32_t count = blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24;
    return offset + 2 <= count ? blob[4 + offset] | blob[5 + offset] << 8 : 0;
}

void printInfo(const uint8_t* blob, const SongFacts& facts, int32_t rate, uint8_t profile) {
    std::printf("title: %s\n", headerText(blob, 17, 20).c_str());
    std::printf("tracker: %s\n", headerText(blob, 38, 20).c_str());
    std::printf("channels: %d\n", facts.channels);
    std::printf("orders: %d\n", facts.orders);
    std::printf("patterns: %u\n", headerU16(blob, 70));
    std::printf("instruments: %d\n", facts.instruments);
    std::printf("samples: %d\n", facts.samples);
    std::printf("frequencies: %s\n", facts.linear ? "linear" : "amiga");
    std::printf("speed: %d\n", facts.speed);
    std::printf("bpm: %d\n", facts.bpm);
    std::printf("profile: %s\n", profile == Ft2Profile ? "ft2" : "intro");
    // The frames cover the whole request, so --loops 3 shows three passes; 441,000 frames at
    // 44,100 Hz print as 10.000.
    std::printf("duration: %.3f\n", double(facts.frames) / rate);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // the same --rows and WAV bytes as the native build
#endif
    Options options;
    int parsed = parseOptions(argc, argv, &options);
    if (parsed <= 0) return parsed < 0 ? 0 : 1;
    // Owns the bytes of a module read from a file. blob and request.blob point into it, so it must
    // live unchanged until the render ends.
    std::vector<uint8_t> fileBlob;
    const uint8_t* blob = nullptr;
    std::string why;
    if (int code = chooseModule(options.module, &fileBlob, &blob, &why)) return fail(code, why);
    const char* name = options.module ? options.module : "the embedded song";
    std::string cut;
    if (int code = checkModule(blob, options.profile, name, &why, &cut)) return fail(code, why);
    // A non-empty cut is only a notice: the returned 0 is dropped and the run goes on.
    if (!cut.empty()) fail(0, std::string(name) + ": " + cut);

    RenderRequest request = {};
    request.blob = blob;
    request.rate = options.rate;
    request.passes = options.loops;
    request.profile = options.profile;
    if (options.seconds > 0) {
        double frames = roundToEven(options.seconds * double(options.rate));
        int64_t limit = renderFrameLimit(options.rate);
        // Compared before the conversion to an integer. At 192,000 Hz the limit is the WAV size,
        // 1,073,741,814 frames, so the message says 5592 s; at 44,100 Hz the six hours come first.
        if (frames > double(limit)) {
            char message[160];
            std::snprintf(message, sizeof message, "--seconds %g is more than a WAV file holds at %d Hz (%lld s)",
                          options.seconds, options.rate, static_cast<long long>(limit / options.rate));
            return fail(1, message);
        }
        // A frame count of 0 asks the renderer for whole passes, so a tiny length such as 0.00001
        // s, 0.441 frames at 44,100 Hz, is raised to one frame.
        request.frames = frames < 1 ? 1 : static_cast<int64_t>(frames);
    }
    if (options.info) {
        SongFacts facts;
        if (measureSong(&request, &facts) == Rejected) return fail(2, std::string("the loader rejects ") + name);
        printInfo(blob, facts, options.rate, options.profile);
        // Printed lines may still sit in the stdio buffer, so a failed write can first show at
        // this flush.
        return std::fflush(stdout) == 0 ? 0 : fail(1, "cannot write standard output: " + systemReason(errno));
    }

    if (options.output.empty()) options.output = defaultOutput(options.module);
    const char* output = options.output.c_str();
    int toStdout = options.output == "-";
    // Holds even with --force. It also catches a default name that leads back to the input: a
    // module called tune.wav would get tune.wav as its output.
    if (!toStdout && options.module && sameFile(options.module, output))
        return fail(1, "will not write " + options.output + ": it is the module itself");
    request.outputPath = output;
    request.replace = options.force;
    request.rows = options.rows ? stdout : nullptr;
    request.progress = isatty(fileno(stderr));
    // Runs the song's ticks once beforehand just to learn the total for the progress line. If that
    // fails, totalFrames stays 0 and progress is shown without a total.
    if (request.progress) {
        SongFacts facts;
        if (measureSong(&request, &facts) == Rendered) request.totalFrames = facts.frames;
    }
    WavFile wav;
    std::string target = toStdout ? "standard output" : options.output;
    switch (renderSong(&request, &wav)) {
    case Rendered: return 0;
    case Rejected: return fail(2, std::string("the loader rejects ") + name);
    case OutputExists: return fail(1, options.output + " exists; give --force to replace it");
    default: return fail(1, "cannot write " + target + ": " + systemReason(wav.error));
    }
}
