// frostlumen-render: renders an XM module (or the intro's own song) to a 16-bit
// stereo WAV file through the intro's output path, bit for bit what the intro
// hands to the sound device (at the intro's 44,100 Hz unless --rate says
// otherwise), or tells what a module holds and how long it plays.
#include "apps/render/offline.h"
#include "apps/common/arguments.h"
#include "apps/render/module.h"
#include "apps/render/commit.h"
#include "player/common.h"
#include "player/output/embedded.h"
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// The Windows runtime spells these two with an underscore; mapping them here lets the terminal
// checks below be written once for both systems.
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

const char version[] = FROSTLUMEN_VERSION;

// Printed as it stands by --help. The options are matched separately in parseOptions and
// takePlaybackOption, so a change to one of them has to be made here by hand too.
const char usage[] =
    "usage: frostlumen-render [OPTION...] [--] [MODULE.xm...]\n"
    "  Renders each MODULE.xm, or without one the intro's own song, to a 16-bit stereo\n"
    "  WAV through the intro's playback path. \"-\" as MODULE reads standard input.\n"
    "  -o OUT.wav     output file; \"-\" writes the WAV to standard output (never to a\n"
    "                 terminal). Default: beside the module, its name with .wav\n"
    "                 (music/song.xm gives music/song.wav); for the intro's own song,\n"
    "                 frostlumen.wav in the current folder; for standard input or a\n"
    "                 device, standard output when it is not a terminal\n"
    "  --force        replace OUT.wav if it exists (never the module itself)\n"
    "  --seconds S    render S seconds instead of whole passes of the song\n"
    "  --loops N      render N passes of the song, 1 to 100 (default 1)\n"
    "  --rate R       frames per second, 8000 to 192000 (default 44100)\n"
    "  --start-order N  start at order N (0 is the song's first)\n"
    "  --mute LIST    silence these channels in the mix (1-based, as 1,3-5); their\n"
    "                 effects still act\n"
    "  --solo LIST    hear only these channels\n"
    "  --stems DIR    also write, into DIR, one WAV per channel that sounds, the\n"
    "                 channel alone: NN-INSTRUMENT.wav (NN-channel.wav without a name)\n"
    "  --float        32-bit float WAV of the mix before clipping (1.0 = full scale)\n"
    "  --rows         print FRAME ORDER ROW on standard output for every row played\n"
    "  --profile P    intro (default): the intro's own rules; ft2: as FastTracker 2\n"
    "                 played the module\n"
    "  --info         print the file, its size, what the module holds and how long its\n"
    "                 passes last, one \"key: value\" per line, and exit without rendering\n"
    "  --version      print the version and exit\n"
    "  -h, --help     print this and exit\n"
    "  --             end of options: what follows are modules\n"
    "  A pass ends at the first row the song would play a second time (ft2: with the\n"
    "  same pattern-loop counts; 10 minutes at most). Progress goes to standard error\n"
    "  when it is a terminal. Several modules are rendered one after another, each\n"
    "  beside itself; one that fails does not stop the others.\n"
    "  SIGINT, SIGTERM and SIGHUP end the render with the file settled.\n"
    "  Exit codes: 0 done; 1 a file cannot be read or written, or the command line is\n"
    "  wrong; 2 the module is not an XM module, or the loader refuses it (with several\n"
    "  modules, the highest); 128 + N stopped by signal N.\n";

// The number of the signal that asked the render to stop; 0 while none has.
volatile std::sig_atomic_t stopSignal = 0;

// A handler may do very little, so it only stores the number. renderSong gets a pointer to
// stopSignal in its request, and the code between renders tests it directly.
extern "C" void noteStopSignal(int number) { stopSignal = number; }

// SIGINT, SIGTERM and SIGHUP end the render at the next block, so that the file
// is settled as after a failed write (a signal ignored when the tool started, as
// nohup leaves SIGHUP, stays ignored). A file-size limit then shows as the
// write's EFBIG instead of killing the tool, and where the WAV goes to a named
// file a closed pipe on standard output shows as the row listing's EPIPE.
void catchSignals(int namedOutput) {
#ifdef _WIN32
    (void)namedOutput;
    for (int number : {SIGINT, SIGTERM}) {
        // signal() cannot ask without setting, so the handler goes in first and SIG_IGN is put
        // back when that turns out to have been there.
        if (std::signal(number, noteStopSignal) == SIG_IGN) std::signal(number, SIG_IGN);
    }
#else
    // Zeroed, so sa_flags holds no SA_RESTART: a blocking call that a signal interrupts may return
    // with EINTR instead of being resumed.
    struct sigaction action = {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before;
        // With a null new action sigaction only reports the current one, so an ignored signal is
        // left alone throughout.
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(number, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    // With the WAV itself on standard output SIGPIPE keeps its disposition, by default ending the
    // tool once the reader has gone.
    if (namedOutput) std::signal(SIGPIPE, SIG_IGN);
#endif
}

const char* signalName(int number) {
    switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#ifdef SIGHUP
    // The Windows headers define no SIGHUP, so this case exists only where the signal does.
    case SIGHUP: return "SIGHUP";
#endif
    default: return "a signal";
    }
}

// The inherited part is filled by takePlaybackOption, the rest by parseOptions. The module
// pointers point into argv and are not owned. An empty output means that renderModule picks one,
// and an empty stems means no stems; that is why parseOptions refuses empty values for -o and
// --stems.
struct Options : PlaybackOptions {
    std::vector<const char*> modules;
    std::string output;
    std::string stems;
    int floats = 0;
    int rows = 0;
    int info = 0;
    int force = 0;
};

// Hands the code back so that a caller can report and return in one statement. Code 0 makes the
// line a mere notice, as for a module whose file is cut but still plays.
int fail(int code, const std::string& message) {
    std::fprintf(stderr, "frostlumen-render: %s\n", message.c_str());
    return code;
}

// 1 when parsed; -1 after --help or --version; 0 on a usage error (already reported).
int parseOptions(int argc, char** argv, Options* options) {
    int optionsEnded = 0;
    std::string problem;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // A lone "-" is not an option but the module on standard input, and after "--" whatever
        // follows is a module, even "--info".
        int isOption = !optionsEnded && arg[0] == '-' && arg[1] != '\0';
        int hasValue = i + 1 < argc;
        if (!isOption) {
            if (!std::strcmp(arg, "-")) {
                for (const char* module : options->modules) {
                    if (!std::strcmp(module, "-")) {
                        fail(1, "standard input can be read only once");
                        return 0;
                    }
                }
            }
            options->modules.push_back(arg);
        } else if (!std::strcmp(arg, "--")) {
            optionsEnded = 1;
        } else if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(usage, stdout);
            return -1;
        } else if (!std::strcmp(arg, "--version")) {
            printVersion("frostlumen-render", version, FROSTLUMEN_COMMIT);
            return -1;
        } else if (!std::strcmp(arg, "--rows")) {
            options->rows = 1;
        } else if (!std::strcmp(arg, "--info")) {
            options->info = 1;
        } else if (!std::strcmp(arg, "--force")) {
            options->force = 1;
        } else if (!std::strcmp(arg, "--float")) {
            options->floats = 1;
        } else if (!std::strcmp(arg, "--stems") && hasValue) {
            // The next argument is taken whatever it looks like, so "--stems --force" names a
            // folder "--force". Without a next argument the branch is passed over and the option
            // ends up reported as incomplete.
            options->stems = argv[++i];
            if (options->stems.empty()) {
                fail(1, "--stems needs a folder");
                return 0;
            }
        } else if (!std::strcmp(arg, "-o") && hasValue) {
            options->output = argv[++i];
            if (options->output.empty()) {
                fail(1, "-o needs a file name");
                return 0;
            }
        } else if (int taken = takePlaybackOption(arg, hasValue ? argv[i + 1] : nullptr, options, &problem)) {
            // Negative means the option was known but its value was wrong, with the reason in
            // problem; positive means the value was used, so i steps over it. Zero falls through
            // to the unknown-option message.
            if (taken < 0) {
                fail(1, problem);
                return 0;
            }
            i++;
        } else {
            fail(1, std::string("unknown or incomplete option \"") + arg + "\" (see --help)");
            return 0;
        }
    }
    // These checks wait until the whole line is read, so the order of the options does not matter.
    // --info is let through because it writes no WAV and lists no rows.
    if (options->rows && options->output == "-" && !options->info) {
        fail(1, "--rows and -o - cannot share standard output");
        return 0;
    }
    if (options->output == "-" && !options->info && isatty(fileno(stdout))) {
        fail(1, "will not write a WAV to a terminal: give -o OUT.wav, or send standard output elsewhere");
        return 0;
    }
    if (options->modules.size() > 1 && !options->info) {
        // Each of these belongs to a single render: one output name, one row listing, one folder
        // of stems numbered by channel. The first one found is named in the message.
        const char* single = !options->output.empty()  ? "-o"
                             : options->rows           ? "--rows"
                             : !options->stems.empty() ? "--stems"
                                                       : nullptr;
        if (single) {
            fail(1, std::string(single) + " takes one module; several are each rendered beside themselves");
            return 0;
        }
    }
    // Only a loop count other than the default shows up here, so "--seconds 5 --loops 1" passes
    // and --seconds sets the length.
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
    // A dot counts only after the last separator: "music.d/song" has its dot at 5 and its slash at
    // 7, so nothing is cut and the result is "music.d/song.wav".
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
        // Access 0 asks for the file's attributes only, and the backup flag is what lets
        // CreateFile open a folder as well.
        HANDLE file = CreateFileA(paths[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 0;
        BOOL got = GetFileInformationByHandle(file, &info[i]);
        CloseHandle(file);
        if (!got) return 0;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
#else
    struct stat first, second;
    // A path that cannot be looked up counts as a different file; that is the usual case for an
    // output that does not exist yet.
    if (stat(a, &first) != 0 || stat(b, &second) != 0) return 0;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

// A header text field of the module (title or tracker name): trailing blanks
// dropped, and anything but printable ASCII shown as '?', so that it stays one line.
std::string headerText(const uint8_t* blob, uint32_t offset, uint32_t length) {
    // The blob starts with its byte count, low byte first, and the module follows at blob + 4. The
    // top byte is widened before the shift, since shifting it as an int could reach the sign bit.
    uint32_t count = blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24;
    std::string text;
    for (uint32_t i = offset; i < offset + length && i < count; i++) {
        uint8_t c = blob[4 + i];
        // A zero byte becomes a blank, so zero padding is dropped with the trailing blanks below:
        // "Ab" followed by 18 zeros gives "Ab", while a tab inside the text gives "?".
        text += c >= 0x20 && c < 0x7F ? char(c) : c == 0 ? ' ' : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Reads a little-endian 16-bit field at an offset counted from the module's start, not the blob's;
// 0 when the file ends before its second byte.
uint32_t headerU16(const uint8_t* blob, uint32_t offset) {
    uint32_t count = blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24;
    return offset + 2 <= count ? blob[4 + offset] | blob[5 + offset] << 8 : 0;
}

void printInfo(const char* file, const uint8_t* blob, const SongFacts& facts, int32_t rate, uint8_t profile) {
    std::printf("file: %s\n", file);
    std::printf("size: %u\n", blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24);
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
    // For example, 441000 frames at a rate of 44100 print as 10.000.
    std::printf("duration: %.3f\n", double(facts.frames) / rate);
}

// The instruments' names, read from the module's instrument headers (the
// loader keeps none); empty where the file is cut before one.
std::vector<std::string> instrumentNames(const uint8_t* blob) {
    uint32_t count = blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24;
    const uint8_t* xm = blob + 4;
    // Offsets are 64-bit because they are sums of sizes taken from the file, which could wrap in
    // 32 bits and pass the bound test. A read past the end gives 0 instead of touching memory
    // outside the blob.
    auto u16 = [&](uint64_t at) { return at + 2 <= count ? uint32_t(xm[at] | xm[at + 1] << 8) : 0u; };
    auto u32 = [&](uint64_t at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<std::string> names;
    uint32_t patterns = u16(70), instruments = u16(72);
    // The header's size is stored at offset 60 and counted from there: a size of 276 puts the
    // first pattern at 336.
    uint64_t at = 60 + uint64_t(u32(60));
    // Skips each pattern by its header length plus the size of its packed data, held 7 bytes into
    // that header. A size of 0 leaves at where it is, but the pattern count still ends the loop.
    for (uint32_t i = 0; i < patterns && at < count; i++) at += uint64_t(u32(at)) + u16(at + 7);
    // at + 26 is the end of the 22-byte name, so a name is taken only when it is whole, and at
    // then fits the 32-bit offset headerText expects.
    for (uint32_t i = 0; i < instruments && i < 128 && at + 26 <= count; i++) {
        // A blank name is stored too: the instrument's number less one is its index here, and
        // renderStems relies on that.
        names.push_back(headerText(blob, static_cast<uint32_t>(at + 4), 22));
        uint32_t samples = u16(at + 27);
        uint64_t next = at + u32(at);
        uint64_t data = 0;
        // The 40-byte sample headers stand together, each opening with its data length, and the
        // data follows them all. With at 1000, a header size of 263 and two samples of 500 and 300
        // bytes, next is 1263, the headers end at 1343 and the next instrument starts at 2143.
        for (uint32_t j = 0; j < samples && j < 256; j++) data += u32(next + j * 40);
        at = next + uint64_t(samples) * 40 + data;
    }
    return names;
}

// A file name's part from an instrument name: letters and digits, each run of
// anything else one '-', none at either end.
std::string fileLabel(const std::string& name) {
    std::string label;
    for (char c : name) {
        // Compared by range, so the locale has no say. "Bass (lead) #2" gives "Bass-lead-2"; since
        // no dot or separator gets through, an instrument name cannot point a stem to another
        // folder.
        int kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (kept)
            label += c;
        else if (!label.empty() && label.back() != '-')
            label += '-';
    }
    while (!label.empty() && label.back() == '-') label.pop_back();
    return label;
}

// Whether the module's default output goes beside it: only for a regular file,
// and not under /dev or /proc, where /dev/stdin or /dev/fd/0 name a regular
// file that standard input was redirected from.
int hasFolderOfItsOwn(const char* path) {
    struct stat entry;
    if (!std::strncmp(path, "/dev/", 5) || !std::strncmp(path, "/proc/", 6)) return 0;
    // stat follows links, so a link to a regular file counts as one. A path that cannot be looked
    // up does not, and renderModule then turns to standard output or asks for -o.
    return stat(path, &entry) == 0 && (entry.st_mode & S_IFMT) == S_IFREG;
}

int makeFolder(const std::string& path) {
#ifdef _WIN32
    int made = _mkdir(path.c_str());
#else
    int made = mkdir(path.c_str(), 0777);
#endif
    // Only the last part of the path is created; a missing parent makes this fail. On failure
    // errno is left for the caller to put into words.
    if (made == 0) return 1;
    struct stat entry;
    if (errno == EEXIST && stat(path.c_str(), &entry) == 0 && (entry.st_mode & S_IFMT) == S_IFDIR) return 1;
    // Something other than a folder has the name. "File exists" would puzzle someone who expects
    // an existing folder to be accepted, so the reason is changed.
    if (errno == EEXIST) errno = ENOTDIR;
    return 0;
}

// What a render's result comes to: 0, or the exit code with its line said.
int reportRender(RenderResult result, const WavFile& wav, const RenderOutcome& outcome, const std::string& output,
                 const std::string& target, const std::string& name, int32_t rate) {
    // Tested before the result, so a signal decides the exit code even when the write failed too
    // or the render had just finished. SIGINT, number 2, gives 130.
    if (stopSignal) {
        if (result == CannotWrite) fail(1, "cannot write " + target + ": " + systemReason(wav.error));
        char message[300];
        // The length comes from the frames counted in outcome: 66150 at 44100 Hz read as 1.500 s.
        std::snprintf(message, sizeof message, "stopped by %s: %s holds the first %.3f s", signalName(stopSignal),
                      target.c_str(), double(outcome.frames) / rate);
        return fail(128 + stopSignal, message);
    }
    switch (result) {
    case Rendered: break;
    case Rejected: return fail(2, "the loader rejects " + name);
    case OutputExists: return fail(1, output + " exists; give --force to replace it");
    default: return fail(1, "cannot write " + target + ": " + systemReason(wav.error));
    }
    // The row listing can fail while the WAV succeeds, so its error is looked at only once the WAV
    // is known to be good.
    if (outcome.rowsError) return fail(1, "cannot write standard output: " + systemReason(outcome.rowsError));
    return 0;
}

// One WAV per channel that is heard in the mix and sounds alone, into folder.
int renderStems(const Options& options, const RenderRequest& mix, const std::string& name) {
    int32_t instruments[MaxChannels] = {};
    int32_t channels = channelInstruments(mix.blob, mix.profile, instruments);
    if (channels < 0) return fail(2, "the loader rejects " + name);
    std::vector<std::string> names = instrumentNames(mix.blob);
    for (int32_t c = 0; c < channels; c++) {
        if (mix.mutedChannels >> c & 1) continue;
        int32_t instrument = instruments[c];
        // Instrument numbers start at 1. With 0, a number past the names read, or a name without
        // letters or digits, the label is empty and the file is called "channel".
        std::string label =
            instrument > 0 && size_t(instrument) <= names.size() ? fileLabel(names[instrument - 1]) : "";
        char number[16];
        // The channel number keeps apart the files of channels that share an instrument: index 2
        // gives "03-".
        std::snprintf(number, sizeof number, "%02d-", c + 1);
        std::string path = options.stems + "/" + number + (label.empty() ? "channel" : label) + ".wav";
        // Starting from a copy of the mix's request keeps its rate, length, start order, replace
        // setting and stop flag, so stems match the mix.
        RenderRequest stem = mix;
        // The request only borrows this pointer, so path has to outlive the renderSong call.
        stem.outputPath = path.c_str();
        // Every bit but the channel's own is set: for index 2 the mask is 0xFFFFFFFB, which leaves
        // channel 3 sounding.
        stem.mutedChannels = ~(1u << c);
        // The mix has already listed the rows; the stems would repeat them.
        stem.rows = nullptr;
        stem.progress = 0;
        stem.onlySounding = 1;
        WavFile wav;
        RenderOutcome outcome = {};
        // The first failure or signal ends the loop; the stems finished before it stay.
        if (int code = reportRender(renderSong(&stem, &wav, &outcome), wav, outcome, path, path, name, mix.rate))
            return code;
    }
    return 0;
}

// Renders (or describes) one module; returns its exit code. several: more
// modules are given, so each output goes beside its module.
int renderModule(const Options& options, const char* module, int several) {
    // Holds the bytes of a module that was read, while blob points either into it or at the
    // embedded song. The requests borrow blob, so this has to live until the stems are done.
    std::vector<uint8_t> fileBlob;
    const uint8_t* blob = nullptr;
    std::string why;
    if (int code = chooseModule(module, &fileBlob, &blob, &why)) return fail(code, why);
    int fromStdin = module && !std::strcmp(module, "-");
    std::string name = !module ? "the embedded song" : fromStdin ? "standard input" : module;
    std::string cut;
    if (int code = checkModule(blob, options.profile, name.c_str(), &why, &cut)) return fail(code, why);
    // Only a notice: a module that ends early but can play is still rendered.
    if (!cut.empty()) fail(0, name + ": " + cut);

    RenderRequest request = {};
    request.blob = blob;
    request.rate = options.rate;
    request.passes = options.loops;
    request.profile = options.profile;
    request.startOrder = options.startOrder;
    request.floats = options.floats;
    if (options.seconds > 0) {
        double frames = roundToEven(options.seconds * double(options.rate));
        int64_t limit = renderFrameLimit(options.rate, options.floats);
        // Compared as a double before the cast, because converting a value that int64_t cannot
        // hold is undefined.
        if (frames > double(limit)) {
            char message[160];
            std::snprintf(message, sizeof message, "--seconds %g is more than a WAV file holds at %d Hz (%lld s)",
                          options.seconds, options.rate, static_cast<long long>(limit / options.rate));
            return fail(1, message);
        }
        // A tiny length still asks for one frame: 0.00001 s at 44100 Hz rounds to 0, and a frames
        // of 0 is how a request for whole passes looks.
        request.frames = frames < 1 ? 1 : static_cast<int64_t>(frames);
    }
    SongFacts header;
    if (describeSong(blob, options.profile, &header) == Rejected) return fail(2, "the loader rejects " + name);
    if (options.startOrder >= header.orders) {
        return fail(1, "--start-order " + std::to_string(options.startOrder) + ": " + name + " has " +
                           std::to_string(header.orders) + " orders (0 to " + std::to_string(header.orders - 1) + ")");
    }
    uint32_t listed = options.muted | options.soloed;
    // Shifting a 32-bit value by 32 is undefined, so a full set of channels gets its mask
    // directly. Four channels give 0xF, and --mute 5 (0x10) falls outside it.
    uint32_t present = header.channels >= 32 ? ~0u : (1u << header.channels) - 1;
    if (listed & ~present) {
        return fail(1, std::string(options.soloed ? "--solo" : "--mute") + " names a channel past the last of " + name +
                           ", " + std::to_string(header.channels));
    }
    // --solo mutes the complement of its list: channel 2 of four gives 0xD, so 1, 3 and 4 are
    // silent. A channel in both lists stays muted.
    request.mutedChannels = (options.muted | (options.soloed ? ~options.soloed : 0)) & present;

    if (options.info) {
        SongFacts facts;
        if (measureSong(&request, &facts) == Rejected) return fail(2, "the loader rejects " + name);
        printInfo(name.c_str(), blob, facts, options.rate, options.profile);
        // Output is buffered, so a full disk or closed pipe may show only at this flush; without
        // it the tool could exit 0 with the text lost.
        return std::fflush(stdout) == 0 ? 0 : fail(1, "cannot write standard output: " + systemReason(errno));
    }

    std::string output = options.output;
    if (output.empty()) {
        if (!module)
            output = defaultOutput(nullptr);
        else if (!fromStdin && hasFolderOfItsOwn(module))
            output = defaultOutput(module);
        else if (several)
            return fail(1, name + " is not a regular file: give it alone, with -o");
        else if (isatty(fileno(stdout)))
            return fail(1, "give -o OUT.wav for the WAV of " + name + " (standard output is a terminal)");
        else
            output.assign(1, '-');  // not = "-": GCC 12 warns falsely of an overlapping copy there
    }
    int toStdout = output == "-";
    // parseOptions sees only an explicit "-o -"; this catches the case where standard output was
    // chosen just above.
    if (toStdout && options.rows) return fail(1, "--rows and the WAV cannot share standard output; give -o");
    // Holds with --force too: replacing the output would destroy the module it was made from.
    if (!toStdout && module && !fromStdin && sameFile(module, output.c_str()))
        return fail(1, "will not write " + output + ": it is the module itself");
    // Done only now because the treatment of SIGPIPE depends on where the WAV goes, and before
    // measuring, so that a signal during that is noted.
    catchSignals(!toStdout);
    request.stop = &stopSignal;
    request.outputPath = output.c_str();
    request.replace = options.force;
    request.rows = options.rows ? stdout : nullptr;
    request.progress = isatty(fileno(stderr));
    if (request.progress) {
        // The extra measuring is done only when a terminal will show the progress; it supplies the
        // total to count against. If it fails, the total stays 0 and the render itself reports the
        // trouble.
        SongFacts facts;
        if (measureSong(&request, &facts) == Rendered) request.totalFrames = facts.frames;
    }
    std::string target = toStdout ? "standard output" : output;
    // Made before the mix is rendered, so that an unusable folder is reported at once and not
    // after a long render.
    if (!options.stems.empty() && !makeFolder(options.stems))
        return fail(1, "cannot write " + options.stems + ": " + systemReason(errno));
    // A signal that came while measuring ends here, before renderSong is given the output path.
    if (stopSignal)
        return fail(128 + stopSignal, std::string("stopped by ") + signalName(stopSignal) + " before the render began");
    WavFile wav;
    RenderOutcome outcome = {};
    RenderResult result = renderSong(&request, &wav, &outcome);
    if (int code = reportRender(result, wav, outcome, output, target, name, options.rate)) return code;
    return options.stems.empty() ? 0 : renderStems(options, request, name);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // the same --rows and WAV bytes as the native build
    // In text mode the runtime would turn CR LF pairs into LF and take a Ctrl-Z byte as the end,
    // which would damage a module read from standard input.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    Options options;
    int parsed = parseOptions(argc, argv, &options);
    // --help and --version come back as -1 and exit 0; a usage error comes back as 0 and exits 1.
    if (parsed <= 0) return parsed < 0 ? 0 : 1;
    if (options.modules.empty()) return renderModule(options, nullptr, 0);
    int worst = 0;
    for (size_t i = 0; i < options.modules.size(); i++) {
        if (options.info && i > 0) std::putchar('\n');
        int code = renderModule(options, options.modules[i], options.modules.size() > 1);
        // A signal ends the whole run, not just the current module, so the remaining ones are not
        // started.
        if (stopSignal) return 128 + stopSignal;
        // The highest code wins whatever the order: 0, 2, 1 ends as 2.
        if (code > worst) worst = code;
    }
    return worst;
}
