// frostlumen-capture: the intro as a video file, frame for frame what an F Hz
// display shows, with the sound of the same playback.
#include "apps/capture/capture.h"
#include "apps/capture/commit.h"
#include "apps/render/offline.h"
#include "apps/common/arguments.h"
#include "apps/render/module.h"
#include "player/common.h"
#include "player/output/embedded.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char version[] = FROSTLUMEN_VERSION;

const char usage[] =
    "usage: frostlumen-capture [OPTION...] [--] [MODULE.xm]\n"
    "  Captures the intro, with MODULE.xm or its own song, as a video with sound.\n"
    "  -o OUT         .mp4: H.264 and AAC, the lossless sound as OUT.flac beside it;\n"
    "                 .mkv: FFV1 and FLAC, both lossless. Default: beside the module,\n"
    "                 its name with .mp4 (music/song.xm gives music/song.mp4); for the\n"
    "                 intro's own song, out/frostlumen.mp4\n"
    "  --fps F        pictures per second, 1 to 240 (default 60)\n"
    "  --size WxH     picture size, even numbers from 16 to 4096 (default 640x480)\n"
    "  --seconds S    length, above 0 to 3600 (default: one pass of the song and 5 s)\n"
    "  --force        replace existing files\n"
    "  --version      print the version and exit\n"
    "  -h, --help     print this and exit\n"
    "  --             end of options: what follows is the module\n"
    "  The files are written under a temporary name beside OUT and renamed when\n"
    "  complete, so OUT is never a half-written capture.\n"
    "  Exit codes: 0 done; 1 a file cannot be read or written, or the command line is\n"
    "  wrong; 2 the module is not an XM module, or the loader refuses it.\n";

const double MaxSeconds = 3600;
const double TailSeconds = 5;

struct Options {
    const char* module = nullptr;
    std::string output;  // empty: the default, named after the module
    int32_t fps = 60;
    int32_t width = 640;
    int32_t height = 480;
    double seconds = 0;
    int force = 0;
};

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "frostlumen-capture: %s\n", message.c_str());
    return code;
}

int parseSize(const char* text, int32_t* width, int32_t* height) {
    const char* cross = std::strchr(text, 'x');
    if (!cross) return 0;
    std::string first(text, cross);
    if (!parseWhole(first.c_str(), 16, 4096, width) || !parseWhole(cross + 1, 16, 4096, height)) return 0;
    return *width % 2 == 0 && *height % 2 == 0;
}

int endsWith(const std::string& text, const char* tail) {
    size_t length = std::strlen(tail);
    return text.size() > length && text.compare(text.size() - length, length, tail) == 0;
}

// 1 when parsed; -1 after --help or --version; 0 on a usage error (already reported).
int parseOptions(int argc, char** argv, Options* options) {
    int optionsEnded = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        int isOption = !optionsEnded && arg[0] == '-' && arg[1] != '\0';
        int hasValue = i + 1 < argc;
        if (!isOption) {
            if (options->module) {
                fail(1, "only one module can be captured at a time");
                return 0;
            }
            options->module = arg;
        } else if (!std::strcmp(arg, "--")) {
            optionsEnded = 1;
        } else if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(usage, stdout);
            return -1;
        } else if (!std::strcmp(arg, "--version")) {
            printVersion("frostlumen-capture", version, FROSTLUMEN_COMMIT);
            return -1;
        } else if (!std::strcmp(arg, "--force")) {
            options->force = 1;
        } else if (!std::strcmp(arg, "-o") && hasValue) {
            options->output = argv[++i];
            if (!endsWith(options->output, ".mp4") && !endsWith(options->output, ".mkv")) {
                fail(1, "-o needs a file name ending in .mp4 or .mkv, not \"" + options->output + "\"");
                return 0;
            }
        } else if (!std::strcmp(arg, "--fps") && hasValue) {
            if (!parseWhole(argv[++i], 1, 240, &options->fps)) {
                fail(1, std::string("--fps needs a whole number from 1 to 240, not \"") + argv[i] + "\"");
                return 0;
            }
        } else if (!std::strcmp(arg, "--size") && hasValue) {
            if (!parseSize(argv[++i], &options->width, &options->height)) {
                fail(1, std::string("--size needs WxH, even numbers from 16 to 4096, not \"") + argv[i] + "\"");
                return 0;
            }
        } else if (!std::strcmp(arg, "--seconds") && hasValue) {
            if (!parseSeconds(argv[++i], MaxSeconds, &options->seconds)) {
                fail(1,
                     std::string("--seconds needs a number of seconds from above 0 to 3600, not \"") + argv[i] + "\"");
                return 0;
            }
        } else {
            fail(1, std::string("unknown or incomplete option \"") + arg + "\" (see --help)");
            return 0;
        }
    }
    return 1;
}

// The module's path with its extension replaced by .mp4; for the embedded song,
// out/frostlumen.mp4.
std::string defaultOutput(const char* module) {
    if (!module) return "out/frostlumen.mp4";
    std::string path = module;
    size_t slash = path.find_last_of('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    // A dot that starts the name (".song") is part of the name.
    if (dot != std::string::npos && dot > name) path.erase(dot);
    return path + ".mp4";
}

// Makes the folders above path that do not exist yet.
int makeParents(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return fail(1, "cannot make " + folder + ": " + systemReason(errno));
    }
    return 0;
}

// Whether two paths name one file, through links too.
int sameFile(const char* a, const char* b) {
    struct stat first, second;
    if (stat(a, &first) != 0 || stat(b, &second) != 0) return 0;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// One file of the capture. It is written under a temporary name beside the
// file it names and renamed to it once complete, so that the name never holds
// a half-written capture and of two captures to one name the last to finish
// wins whole. A symbolic link is followed (the link stays, its file gets the
// capture); a device or pipe is written in place.
struct Destination {
    std::string path;       // as given, for messages
    std::string target;     // the file it names
    std::string temporary;  // empty: written in place
};

int prepare(Destination* destination, const Options& options) {
    destination->target = destination->path;
    struct stat status;
    if (lstat(destination->path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char real[PATH_MAX];
        if (realpath(destination->path.c_str(), real)) destination->target = real;
    }
    if (stat(destination->target.c_str(), &status) == 0) {
        if (!options.force) return fail(1, destination->path + " exists (--force replaces it)");
        if (!S_ISREG(status.st_mode)) return 0;
    }
    if (options.module && sameFile(options.module, destination->target.c_str()))
        return fail(1, "will not write " + destination->path + ": it is the module itself");
    return 0;
}

int makeTemporary(Destination* destination) {
    if (!destination->temporary.empty() || destination->target.empty()) return 0;
    struct stat status;
    if (stat(destination->target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return 0;
    std::string name = destination->target + ".XXXXXX.part";
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    int file = mkstemps(pattern.data(), 5);
    if (file < 0) return fail(1, "cannot write " + destination->path + ": " + systemReason(errno));
    // The permissions a new file gets (mkstemps makes it private to its owner).
    mode_t mask = umask(0);
    umask(mask);
    fchmod(file, 0666 & ~mask);
    close(file);
    destination->temporary = pattern.data();
    return 0;
}

const char* writePath(const Destination& destination) {
    return destination.temporary.empty() ? destination.target.c_str() : destination.temporary.c_str();
}

// Gives the temporary file its final name; without --force, never over a file
// that appeared in the meantime.
int publish(Destination* destination, int force) {
    if (destination->temporary.empty()) return 0;
    const char* from = destination->temporary.c_str();
    const char* to = destination->target.c_str();
    int done = force ? rename(from, to) : renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
    if (done != 0 && !force && (errno == EINVAL || errno == ENOSYS)) {
        done = link(from, to);
        if (done == 0) unlink(from);
    }
    if (done != 0) {
        int error = errno;
        if (error == EEXIST) return fail(1, destination->path + " appeared while capturing (--force replaces it)");
        return fail(1, "cannot write " + destination->path + ": " + systemReason(error));
    }
    destination->temporary.clear();
    return 0;
}

// The temporary files, for the signal handler: a capture stopped by SIGINT,
// SIGTERM or SIGHUP leaves nothing behind.
char pendingFiles[2][PATH_MAX + 16];

void removePending() {
    for (char* path : pendingFiles)
        if (path[0]) unlink(path);
}

void stopBySignal(int signal) {
    removePending();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void notePending(const Destination* files, int count) {
    for (int i = 0; i < 2; i++) {
        pendingFiles[i][0] = '\0';
        if (i < count && files[i].temporary.size() < sizeof pendingFiles[i])
            std::memcpy(pendingFiles[i], files[i].temporary.c_str(), files[i].temporary.size() + 1);
    }
}

// The encoder's message with the temporary names replaced by the names given.
std::string namedAsGiven(std::string message, const Destination* files, int count) {
    for (int i = 0; i < count; i++) {
        const std::string& temporary = files[i].temporary;
        if (temporary.empty()) continue;
        for (size_t at; (at = message.find(temporary)) != std::string::npos;)
            message.replace(at, temporary.size(), files[i].path);
    }
    return message;
}

void discard(Destination* files, int count) {
    for (int i = 0; i < count; i++) {
        if (!files[i].temporary.empty()) unlink(files[i].temporary.c_str());
        files[i].temporary.clear();
    }
    notePending(files, count);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int parsed = parseOptions(argc, argv, &options);
    if (parsed <= 0) return parsed < 0 ? 0 : 1;
    if (options.output.empty()) {
        // Beside the module only when it is a file: not beside a pipe or a device.
        struct stat status;
        if (options.module && stat(options.module, &status) == 0 && !S_ISREG(status.st_mode))
            return fail(1, std::string(options.module) + " is not a regular file; give -o OUT.mp4 or OUT.mkv");
        options.output = defaultOutput(options.module);
    }
    std::vector<uint8_t> fileBlob;
    const uint8_t* blob = nullptr;
    std::string why;
    if (int code = chooseModule(options.module, &fileBlob, &blob, &why)) return fail(code, why);
    const char* name = options.module ? options.module : "the embedded song";
    std::string cut;
    if (int code = checkModule(blob, IntroProfile, name, &why, &cut)) return fail(code, why);
    if (!cut.empty()) fail(0, std::string(name) + ": " + cut);

    int lossless = endsWith(options.output, ".mkv");
    Destination files[2];
    files[0].path = options.output;
    if (!lossless) files[1].path = options.output.substr(0, options.output.size() - 4) + ".flac";
    int count = lossless ? 1 : 2;
    for (int i = 0; i < count; i++)
        if (int code = prepare(&files[i], options)) return code;
    if (int code = makeParents(files[0].target)) return code;

    int64_t soundFrames = 0;
    if (options.seconds > 0) {
        soundFrames = static_cast<int64_t>(roundToEven(options.seconds * double(DefaultRate)));
        if (soundFrames == 0) soundFrames = 1;
    } else {
        int64_t pass = measurePass(blob);
        if (pass < 0) return fail(2, std::string("the loader rejects ") + name);
        if (pass == 0) return fail(1, std::string("cannot play ") + name);
        soundFrames = pass + static_cast<int64_t>(TailSeconds * double(DefaultRate));
    }

    // A size limit gives a write error (EFBIG) rather than a kill that would
    // leave the temporary files.
    std::signal(SIGXFSZ, SIG_IGN);
    for (int stop : {SIGINT, SIGTERM, SIGHUP}) std::signal(stop, stopBySignal);
    for (int i = 0; i < count; i++) {
        int code = makeTemporary(&files[i]);
        notePending(files, count);
        if (code) {
            discard(files, count);
            return code;
        }
    }

    CaptureRequest request = {};
    request.blob = blob;
    request.path = writePath(files[0]);
    request.sidePath = lossless ? "" : writePath(files[1]);
    request.lossless = lossless;
    request.width = options.width;
    request.height = options.height;
    request.fps = options.fps;
    request.soundFrames = soundFrames;
    request.progress = isatty(fileno(stderr));
    char message[600] = "";
    CaptureResult result = captureIntro(&request, message, sizeof message);
    if (result != Captured) {
        std::string reason = namedAsGiven(message, files, count);
        discard(files, count);
        if (result == CaptureRejected) return fail(2, std::string("the loader rejects ") + name);
        return fail(1, reason);
    }
    // The sound beside the video first, so that a video under its final name
    // always has its sound; if the video then cannot take its name, the sound
    // goes too.
    int sideMoved = 0;
    for (int i = count - 1; i >= 0; i--) {
        int moving = !files[i].temporary.empty();
        if (int code = publish(&files[i], options.force)) {
            discard(files, count);
            if (sideMoved) unlink(files[1].target.c_str());
            return code;
        }
        if (i == 1) sideMoved = moving;
        notePending(files, count);
    }
    return 0;
}
