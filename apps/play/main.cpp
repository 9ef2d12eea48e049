// frostlumen-play: plays XM modules (or the intro's own song) to the sound
// server through the intro's output ring and output thread. On a terminal it
// shows one status line of what is being heard and takes keys; off a terminal
// it plays to the end without a word.
#include "apps/play/measure.h"
#include "apps/play/terminal.h"
#include "apps/common/arguments.h"
#include "apps/render/module.h"
#include "apps/render/commit.h"
#include "player/common.h"
#include "player/output/control.h"
#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/sequencer/sequencer.h"
#include "player/song/loader.h"
#include "platform/thread.h"
#include "platform/wave.h"
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char usage[] =
    "usage: frostlumen-play [OPTION...] [--] [MODULE.xm...]\n"
    "  Plays each MODULE.xm in turn, or without one the intro's own song, to the\n"
    "  sound server through the intro's playback path. \"-\" as MODULE reads standard\n"
    "  input. Without a sound server the song runs on a silent clock.\n"
    "  --seconds S    play S seconds of each module instead of whole passes\n"
    "  --loops N      play N passes of each module, 1 to 100 (default 1)\n"
    "  --rate R       frames per second, 8000 to 192000 (default 44100)\n"
    "  --start-order N  start at order N (0 is the song's first)\n"
    "  --mute LIST    silence these channels (1-based, as 1,3-5); their effects still act\n"
    "  --solo LIST    hear only these channels\n"
    "  --profile P    intro (default): the intro's own rules; ft2: as FastTracker 2\n"
    "                 played the module\n"
    "  --version      print the version and exit\n"
    "  -h, --help     print this and exit\n"
    "  --             end of options: what follows are modules\n"
    "  On a terminal one status line shows the title, order/pattern/row, the time\n"
    "  and the total, speed and BPM and a meter per channel, of what is heard. Keys:\n"
    "  space pauses and resumes, left and right go to the previous and next order,\n"
    "  n goes to the next module, q quits. Off a terminal it plays quietly.\n"
    "  Exit codes: 0 done; 1 a file cannot be read, or the command line is wrong;\n"
    "  2 the module is not an XM module, or the loader refuses it (with several\n"
    "  modules, the highest); 128 + N stopped by signal N.\n";

// How long one turn of the play loop waits. It bounds how late the end of a module or a signal is
// noticed, and without keys gives at most 25 status lines a second.
enum { PollMilliseconds = 40 };

// 0 while no signal has come. The handler only stores the number, in a type a handler may write;
// playModule and main poll it and do the stopping.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void noteStopSignal(int number) { stopSignal = number; }

void catchSignals() {
    struct sigaction action = {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before;
        // A signal that was already ignored at the start, as nohup does with SIGHUP, stays
        // ignored.
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(number, &action, nullptr);
    }
}

struct Options : PlaybackOptions {
    std::vector<const char*> modules;
};

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "frostlumen-play: %s\n", message.c_str());
    return code;
}

// 1 when parsed; -1 after --help or --version; 0 on a usage error (reported).
int parseOptions(int argc, char** argv, Options* options) {
    int optionsEnded = 0;
    std::string problem;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // A lone "-" counts as a module, and after "--" so does a name that begins with a dash.
        int isOption = !optionsEnded && arg[0] == '-' && arg[1] != '\0';
        int hasValue = i + 1 < argc;
        if (!isOption) {
            options->modules.push_back(arg);
        } else if (!std::strcmp(arg, "--")) {
            optionsEnded = 1;
        } else if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help")) {
            std::fputs(usage, stdout);
            return -1;
        } else if (!std::strcmp(arg, "--version")) {
            printVersion("frostlumen-play", FROSTLUMEN_VERSION, FROSTLUMEN_COMMIT);
            return -1;
        } else if (int taken = takePlaybackOption(arg, hasValue ? argv[i + 1] : nullptr, options, &problem)) {
            // fail prints the problem and hands back its first argument, here the 0 that means a
            // usage error.
            if (taken < 0) return fail(0, problem);
            // Steps over the value just taken. An option at the end of the line has no value, so
            // takePlaybackOption answers 0 and it is reported below as incomplete.
            i++;
        } else {
            return fail(0, std::string("unknown or incomplete option \"") + arg + "\" (see --help)");
        }
    }
    int stdinModules = 0;
    for (const char* module : options->modules) stdinModules += !std::strcmp(module, "-");
    if (stdinModules > 1) return fail(0, "standard input can be read only once");
    // 1 is also the default of loops, so --loops 1 beside --seconds is let through.
    if (options->seconds > 0 && options->loops != 1)
        return fail(0, "--seconds and --loops each set the length; give one of them");
    return 1;
}

// A header text field of the module: trailing blanks dropped, anything but
// printable ASCII shown as '?'.
std::string headerText(const uint8_t* blob, uint32_t offset, uint32_t length) {
    // The blob opens with the module's length in four bytes, lowest first; the module itself
    // starts at byte 4, and offset counts from there. The loop stops at the field's end or the
    // module's, whichever comes first.
    uint32_t count = blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24;
    std::string text;
    for (uint32_t i = offset; i < offset + length && i < count; i++) {
        uint8_t c = blob[4 + i];
        // Zero bytes become blanks, so the padding of a short name is trimmed with the trailing
        // blanks.
        text += c >= 0x20 && c < 0x7F ? char(c) : c == 0 ? ' ' : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The order the next start of playback goes to, taken by the song's first tick.
int32_t pendingOrder;
// The song's own tick, saved by playModule when it puts startingTick in its place.
TickCallback songTick;

// Runs as the song's tick callback. The jump is set before the song's own tick acts on it, and
// pendingOrder is then cleared, so later ticks pass straight through until startAt sets it again.
void startingTick(Song* song) {
    if (pendingOrder > 0) {
        song->nextOrder = pendingOrder;
        song->nextRow = 0;
    }
    pendingOrder = 0;
    songTick(song);
}

// What plays now: the song, whether it is heard or on the silent clock, and
// the frames heard before the current start (a move to another order starts
// playback again there).
struct Playing {
    Song* song;
    int heard;            // 1: on the sound server; 0: on the silent clock
    int64_t baseFrames;   // the song's time at the current start
    PlayPosition device;  // the device's byte count since the current start, across its wrap
};

int startAt(Playing* playing, int32_t order) {
    // Set before playback starts, because the first tick takes it.
    pendingOrder = order;
    playing->device = PlayPosition{};
    if (playing->heard) return startPlayback(playing->song);
    return startSilentPlayback(playing->song);
}

// Frames heard since the current start.
int64_t heardFrames(Playing* playing) {
    // The silent clock counts whole blocks, so its time moves in steps of blockFrames.
    if (!playing->heard) return silentBlocksPlayed() * blockFrames;
    uint32_t reading;
    // When the device gives no reading, the last known count stands.
    if (waveBytesPlayed(&reading)) notePlayPosition(&playing->device, reading);
    // A frame is four bytes: 176400 bytes are 44100 frames.
    return int64_t(playing->device.bytes >> 2);
}

// Starts playback again at order (held paused again when it was).
void moveTo(Playing* playing, const SongMeasure* measure, int32_t order) {
    // Left on the first order and right on the last do nothing.
    if (order < 0 || order >= playing->song->songLength) return;
    int wasPaused = paused != 0;
    if (wasPaused) togglePause();
    // Read before the stop and before startAt, which sets the device count back to zero.
    int64_t before = playing->baseFrames + heardFrames(playing);
    stopPlayback(playing->song);
    // An order the measured passes never reach keeps the time where it was.
    int64_t start = measure->orderStart[order];
    // The clock jumps to the time the measure gave the order. If order 5 is first reached at 20 s,
    // moving there shows 20 s, and playModule still ends at the same total.
    playing->baseFrames = start >= 0 ? start : before;
    startAt(playing, order);
    if (wasPaused) togglePause();
}

// Minutes, seconds and tenths, cut and not rounded: 3318525 frames at 44100 are 752 whole tenths,
// shown as 1:15.2.
std::string clockText(int64_t frames, int32_t rate) {
    int64_t tenths = frames * 10 / rate;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
    return text;
}

std::string statusLine(const std::string& title, const Playing& playing, const SongMeasure& measure, int64_t elapsed,
                       int64_t total, int32_t rate) {
    uint32_t row = 0;
    uint32_t order = currentOrder(&row);
    // Speed, BPM and meters are looked up in the measure by the heard position, not read from the
    // running song. A row the measure never played gives null, shown as zeros and blank meters.
    const RowFacts* facts = rowFacts(&measure, order, row);
    const Song* song = playing.song;
    char text[200];
    std::snprintf(text, sizeof text, "%s  %02u/%02d pat %02u row %02u  %s / %s  speed %d bpm %d  ", title.c_str(),
                  order, song->songLength - 1, unsigned(song->orderTable[order & 255]), row,
                  clockText(elapsed, rate).c_str(), clockText(total, rate).c_str(), facts ? facts->speed : 0,
                  facts ? facts->bpm : 0);
    std::string line = text;
    static const char levels[] = " .:-=+*#";
    // One character a channel; the mask keeps the index within the eight levels.
    for (int32_t c = 0; c < measure.channels; c++) line += facts ? levels[facts->meter[c] & 7] : ' ';
    if (paused) line += "  paused";
    if (!playing.heard) line += "  silent";
    return line;
}

// Plays one module; its exit code in *code. Returns 0 to go on to the next
// module, 1 when the player is to quit (q or a signal).
int playModule(const Options& options, const char* module, Terminal* terminal, int* code) {
    std::vector<uint8_t> fileBlob;
    const uint8_t* blob = nullptr;
    std::string why;
    // A module that cannot be used sets its code and returns 0, so main goes on to the next one.
    if ((*code = chooseModule(module, &fileBlob, &blob, &why))) {
        fail(*code, why);
        return 0;
    }
    std::string name = !module ? "the embedded song" : !std::strcmp(module, "-") ? "standard input" : module;
    SongMeasure measure;
    uint32_t present = 0;
    {
        // The measure runs on a copy of the song that is released before any output opens; what is
        // played is loaded afresh below. The checks that need the song's size are made on this
        // copy too.
        Song* probe = loadSongFor(blob, sequencerTick, options.profile);
        if (!probe) {
            *code = fail(2, "the loader rejects " + name);
            return 0;
        }
        int32_t orders = probe->songLength;
        int32_t channelCount = probe->channelCount;
        // Shifting a 32-bit 1 by 32 is undefined, so 32 channels have their own case. Four
        // channels give 0xF.
        present = channelCount >= 32 ? ~0u : (1u << channelCount) - 1;
        if (options.startOrder >= orders) {
            releaseSong(probe);
            *code = fail(1, "--start-order " + std::to_string(options.startOrder) + ": " + name + " has " +
                                std::to_string(orders) + " orders (0 to " + std::to_string(orders - 1) + ")");
            return 0;
        }
        // On an 8-channel module --solo 9 sets bit 8, which lies outside 0xFF, and is refused.
        if ((options.muted | options.soloed) & ~present) {
            releaseSong(probe);
            *code = fail(1, std::string(options.soloed ? "--solo" : "--mute") + " names a channel past the last of " +
                                name + ", " + std::to_string(channelCount));
            return 0;
        }
        measureSong(probe, options.rate, options.startOrder, options.loops, &measure);
        releaseSong(probe);
    }
    // --seconds sets the length whatever the song's own is: 2.5 at 44100 gives 110250 frames.
    int64_t total = options.seconds > 0 ? int64_t(roundToEven(options.seconds * options.rate)) : measure.frames;
    // A tiny --seconds can round to 0 frames; one frame is the least length.
    if (total < 1) total = 1;

    Playing playing = {};
    // From here on each return is preceded by playMusic(nullptr); a new early exit needs it too.
    playing.heard = openOutput(options.rate);
    if (!playing.heard) {
        openSilentOutput(options.rate);
        // fail serves only to print here; its code is dropped and the module still plays.
        if (terminal->active) fail(0, "no sound server answers: playing on the silent clock");
    }
    Song* song = loadSongFor(blob, sequencerTick, options.profile);
    if (!song) {  // the probe loaded it: only memory can run out here
        playMusic(nullptr);
        *code = fail(2, "the loader rejects " + name);
        return 0;
    }
    loadedSong = song;
    playing.song = song;
    // Saved before the next line replaces it; the other way round startingTick would call itself
    // without end. Both must be done before startAt.
    songTick = song->tickCallback;
    song->tickCallback = startingTick;
    // Solo mutes all the others: --solo 1 on four channels gives 0xE. A channel both muted and
    // soloed stays muted.
    uint32_t mutedChannels = (options.muted | (options.soloed ? ~options.soloed : 0)) & present;
    // One block of two floats a frame, left empty when no channel is muted.
    std::vector<float> scratch(mutedChannels ? size_t(blockFrames) * 2 : 0, 0.0f);
    // Each channel's bit is set twice, TwinOffset apart, so muting channel 1 sets bit 0 and bit
    // TwinOffset.
    mutedVoices = uint64_t(mutedChannels) | uint64_t(mutedChannels) << TwinOffset;
    mutedFrames = mutedChannels ? scratch.data() : nullptr;
    playing.baseFrames = 0;  // the measure's times count from the start order too
    if (!startAt(&playing, options.startOrder)) {
        playMusic(nullptr);
        *code = fail(1, "cannot start playback of " + name);
        return 0;
    }
    // The XM header keeps the module's name in 20 bytes at offset 17.
    std::string title = headerText(blob, 17, 20);
    if (title.empty()) title = name;
    int quit = 0;
    for (;;) {
        if (stopSignal) {
            quit = 1;
            break;
        }
        int64_t elapsed = playing.baseFrames + heardFrames(&playing);
        // Compares frames heard, so a module ends when its length has been listened to.
        if (elapsed >= total) break;
        if (terminal->active) {
            showStatus(terminal, statusLine(title, playing, measure, elapsed, total, options.rate));
            // The wait for a key paces the loop here, as the sleep does off a terminal.
            Key key = readKey(terminal, PollMilliseconds);
            if (key == KeyQuit) {
                quit = 1;
                break;
            }
            if (key == KeyNext) break;
            if (key == KeyPause) togglePause();
            if (key == KeyRight || key == KeyLeft) {
                // The step counts from the order being heard now.
                int32_t heardOrder = static_cast<int32_t>(currentOrder());
                moveTo(&playing, &measure, heardOrder + (key == KeyRight ? 1 : -1));
            }
        } else {
            sleepMilliseconds(PollMilliseconds);
        }
    }
    playMusic(nullptr);
    // scratch ends with this call, so the pointer to it is dropped here.
    mutedVoices = 0;
    mutedFrames = nullptr;
    endStatus(terminal);
    *code = 0;
    return quit;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int parsed = parseOptions(argc, argv, &options);
    if (parsed <= 0) return parsed < 0 ? 0 : 1;
    // Caught before the terminal's mode is changed, so a stop signal leaves through closeTerminal,
    // which puts the mode back.
    catchSignals();
    Terminal terminal = {};
    openTerminal(&terminal);
    int worst = 0;
    // Without a module the loop still runs once, with null for the embedded song.
    size_t count = options.modules.empty() ? 1 : options.modules.size();
    for (size_t i = 0; i < count; i++) {
        int code = 0;
        int quit = playModule(options, options.modules.empty() ? nullptr : options.modules[i], &terminal, &code);
        if (code > worst) worst = code;
        // stopSignal is looked at too, because a module that failed to load returns 0 even if a
        // signal came meanwhile.
        if (quit || stopSignal) break;
    }
    closeTerminal(&terminal);
    // A signal outranks the modules' codes: SIGINT, number 2, gives 130.
    if (stopSignal) return 128 + stopSignal;
    return worst;
}
