// loadSong and the module header: the entry of the XM parser. Patterns,
// instruments and the final sanitising pass live in their own files.
#include "platform/memory.h"
#include "player/song/parse.h"

static const char idText[17] = {'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', ' ', 'M', 'o', 'd', 'u', 'l', 'e', ':', ' '};

static int hasIdText(MemoryReader* reader) {
    uint8_t id[17] = {};
    seek(reader, 0, 0);
    read(id, 17, reader);
    for (int i = 0; i < 17; i++)
        if (id[i] != static_cast<uint8_t>(idText[i])) return 0;
    return 1;
}

static_assert(sizeof(Song::orderTable) == 256, "the order table holds the module's 256 entries");

static void readHeader(Song* song, MemoryReader* reader, ParseState* state) {
    seek(reader, 60, 0);
    readU32(&state->headerSize, reader);
    readI16(&song->songLength, reader);
    readI16(&song->restartPosition, reader);
    readI16(&song->channelCount, reader);
    readU16(&state->patternCount, reader);
    readI16(&song->instrumentCount, reader);
    readU16(&song->flags, reader);
    readI16(&song->defaultSpeed, reader);
    readI16(&song->defaultBpm, reader);
    read(song->orderTable, sizeof song->orderTable, reader);
    seekTo(reader, 60 + static_cast<int64_t>(state->headerSize));
    LoadReport* report = &state->report;
    report->headerBytes = 60 + static_cast<int64_t>(state->headerSize);
    if (report->headerBytes < 80) report->headerBytes = 80;
    report->channels = static_cast<uint16_t>(song->channelCount);
    report->speed = static_cast<uint16_t>(song->defaultSpeed);
    report->tempo = static_cast<uint16_t>(song->defaultBpm);
    report->patterns = state->patternCount;
    report->instruments = song->instrumentCount > 0 ? song->instrumentCount : 0;
    // The order table is read whole whatever the header's size; the parts that
    // follow count as cut only once the end comes before the header's end.
    reader->overrun = report->headerBytes > reader->size;
}

// Header values that the sequencer indexes with: at most 32 channels (the
// channel table) or the module is refused; the song length is kept within the
// 256-entry order table and is at least 1; the restart position lies inside it.
static int sanitiseHeader(Song* song) {
    uint16_t channelCount = static_cast<uint16_t>(song->channelCount);
    if (channelCount > MaxChannels) return 0;
    uint16_t length = static_cast<uint16_t>(song->songLength);
    if (length > 256) length = 256;
    if (length == 0) length = 1;
    song->songLength = static_cast<int16_t>(length);
    if (static_cast<uint16_t>(song->restartPosition) >= length) song->restartPosition = 0;
    return 1;
}

static int allocatePatterns(Song* song, ParseState* state) {
    int32_t highest = -1;
    for (int32_t i = 0; i < song->songLength; i++)
        if (song->orderTable[i] > highest) highest = song->orderTable[i];
    song->usedPatternCount = highest + 1;
    song->patternCount = state->patternCount > song->usedPatternCount ? state->patternCount : song->usedPatternCount;
    song->patterns = static_cast<Pattern*>(loadAlloc(static_cast<uint64_t>(song->patternCount) * sizeof(Pattern)));
    return song->patterns != nullptr;
}

// Fills a zero-filled song from the reader; 1 on success, 0 on failure (the
// caller releases the partly built song). state->report tells how far it went.
static int parseModule(Song* song, MemoryReader* reader, ParseState* state) {
    resetLoadBudget();
    if (!hasIdText(reader)) return 0;
    song->initialGlobalVolume = 64;
    readHeader(song, reader, state);
    if (!sanitiseHeader(song)) return 0;
    if (!allocatePatterns(song, state)) return 0;
    if (!parsePatterns(song, reader, state)) return 0;
    if (!parseInstruments(song, reader, state)) return 0;
    return sanitiseSong(song);
}

Song* loadSong(const uint8_t* blob, TickCallback tick) { return loadSongFor(blob, tick, IntroProfile); }

Song* loadSongFor(const uint8_t* blob, TickCallback tick, uint8_t profile) {
    return loadSongReporting(blob, tick, profile, nullptr);
}

Song* loadSongReporting(const uint8_t* blob, TickCallback tick, uint8_t profile, LoadReport* report) {
    if (report) *report = LoadReport{};
    Song* song = static_cast<Song*>(zeroAlloc(sizeof(Song)));
    MemoryReader* reader = static_cast<MemoryReader*>(zeroAlloc(sizeof(MemoryReader)));
    uint32_t count = blob ? blob[0] | blob[1] << 8 | blob[2] << 16 | static_cast<uint32_t>(blob[3]) << 24 : 0;
    // A count of 2 GB or more cannot be a module held in memory; it is refused
    // like an empty blob.
    if (!song || !reader || count == 0 || count > 0x7FFFFFFFu) {
        zeroFree(song);
        zeroFree(reader);
        return nullptr;
    }
    reader->base = blob + 4;
    reader->size = static_cast<int32_t>(count);
    song->tickCallback = tick;
    song->profile = profile;
    ParseState state = {};
    state.report.fileBytes = count;
    int parsed = parseModule(song, reader, &state);
    if (report) *report = state.report;
    zeroFree(reader);
    if (parsed) return song;
    releaseSong(song);
    return nullptr;
}
