/*
 * Plays one module from start to stop and records in a PlayCheck every rule that breaks on the
 * way. playBlob puts watchTick in place of the song's tick callback; each tick runs the saved
 * callback first, then checks the position and voice steps it left behind. The mixed values are
 * checked separately, once per whole buffer. The callback receives just the Song, so it finds the
 * result through the file-wide watch, which limits this code to one playback at a time.
 */
#include "tests/hostile/playcheck.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player/output/control.h"
#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/sequencer/sequencer.h"
#include "player/song/loader.h"

namespace {

// A mixed value is at most one full-scale sample per mixed voice.
const float loudestMix = float(MixedVoiceCount) * 32768.0f;

// check points at playBlob's local result, so no watched tick may run after playBlob returns.
// visited has one bit for each pair of order and row, both taken modulo 256: 65536 bits in 8192
// bytes.
struct Watch {
    TickCallback sequencer;
    PlayCheck* check;
    uint8_t visited[256 * 256 / 8];
};

Watch watch;

// Counts each fault but formats just the first, since later ones are often consequences of it.
// Text longer than firstFault is cut and still terminated.
void fault(PlayCheck* check, const char* format, ...) {
    if (check->faults++ > 0) return;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(check->firstFault, sizeof check->firstFault, format, arguments);
    va_end(arguments);
}

int patternLoopPending(const Song* song) {
    int32_t count = song->channelCount < int32_t(MaxChannels) ? song->channelCount : int32_t(MaxChannels);
    for (int32_t i = 0; i < count; i++)
        if (channels[i].loopCounter != 0) return 1;
    return 0;
}

}  // namespace

// The order entry must lie in the played part of the order table and name a
// pattern with rows. The row must lie in that pattern, except while a pattern
// loop is repeating: its jump back leaves the row one before the loop start,
// which may have been remembered in a longer pattern.
void checkPosition(const Song* song, PlayCheck* check) {
    // The limit of 256 applies even when songLength is larger, so the table lookup below stays at
    // index 0 to 255.
    if (song->order < 0 || song->order >= song->songLength || song->order >= 256) {
        fault(check, "tick %lld: order %d outside the song length %d", (long long)check->ticks, song->order,
              song->songLength);
        return;
    }
    int32_t number = song->orderTable[song->order];
    if (number >= song->patternCount) {
        fault(check, "tick %lld: order %d names pattern %d of %d", (long long)check->ticks, song->order, number,
              song->patternCount);
        return;
    }
    const Pattern* pattern = &song->patterns[number];
    // Null cells are accepted when the song has no channels, as there is then nothing to read.
    if (pattern->rowCount < 1 || (!pattern->cells && song->channelCount > 0)) {
        fault(check, "pattern %d has %d rows and cells %p", number, pattern->rowCount, (void*)pattern->cells);
        return;
    }
    if ((song->row < 0 || song->row >= pattern->rowCount) && !patternLoopPending(song))
        fault(check, "tick %lld: row %d outside pattern %d of %d rows", (long long)check->ticks, song->row, number,
              pattern->rowCount);
}

void checkVoices(PlayCheck* check) {
    for (int32_t i = 0; i < MixedVoiceCount; i++) {
        const Voice* voice = &voices[i];
        // step is the whole-frame part, so 255 passes whatever its fraction and 256 fails. Voices
        // without a sample may hold any step.
        if (voice->sample && voice->step >= 256)
            fault(check, "tick %lld: voice %d step %u (frequency %d)", (long long)check->ticks, i, voice->step,
                  voice->frequency);
    }
}

// count is in floats, two per frame, hence i / 2 in the message. The first bad value ends the
// scan, so one call adds at most one fault.
void checkValues(const float* values, int32_t count, PlayCheck* check) {
    for (int32_t i = 0; i < count; i++) {
        float value = values[i];
        if (std::fabs(value) > check->loudest) check->loudest = std::fabs(value);
        if (!std::isfinite(value) || std::fabs(value) > loudestMix) {
            fault(check, "buffer %d: mixed value %g at frame %d", check->buffers, double(value), i / 2);
            return;
        }
    }
}

namespace {

// A row below zero has no bit of its own, so it raises highestOrder at most. Order 1, row 7 gives
// key 263: byte 32, bit 7.
void noteRow(const Song* song, PlayCheck* check) {
    if (song->order > check->highestOrder) check->highestOrder = song->order;
    if (song->row < 0) return;
    uint32_t key = (static_cast<uint32_t>(song->order) & 255) << 8 | (static_cast<uint32_t>(song->row) & 255);
    uint8_t bit = static_cast<uint8_t>(1 << (key & 7));
    if (!(watch.visited[key >> 3] & bit)) check->distinctRows++;
    watch.visited[key >> 3] |= bit;
}

void watchTick(Song* song) {
    PlayCheck* check = watch.check;
    // Read before the sequencer runs, so that it describes the tick being processed and not the
    // one the sequencer leaves set.
    int rowTick = song->tick == 0;
    watch.sequencer(song);
    check->ticks++;
    if (song->samplesPerTick < 1)
        fault(check, "tick %lld: %d frames per tick", (long long)check->ticks, song->samplesPerTick);
    checkPosition(song, check);
    checkVoices(check);
    if (rowTick) {
        check->rowTicks++;
        noteRow(song, check);
    }
}

// The whole float buffer: after startPlayback and after each further pass it
// holds the last rendering of every block.
void checkMix(PlayCheck* check) { checkValues(mixBuffer, bufferFrames * 2, check); }

void renderBuffer(PlayCheck* check) {
    // nextBlock is back at 0 after a full pass, so it can be tested only after a block has been
    // rendered.
    do {
        renderBlock();
    } while (nextBlock != 0);
    check->buffers++;
    checkMix(check);
}

}  // namespace

PlayCheck playBlob(const uint8_t* blob, int32_t extraBuffers) {
    PlayCheck check = {};
    watch = Watch{};
    watch.check = &check;
    if (!openOutput(CheckRate)) {
        fault(&check, "the virtual device did not open");
        return check;
    }
    Song* song = loadSong(blob, sequencerTick);
    check.loaded = song != nullptr;
    // The swap must come before startPlayback, which already renders a buffer and would otherwise
    // run ticks unwatched.
    if (song && song->tickCallback) {
        watch.sequencer = song->tickCallback;
        song->tickCallback = watchTick;
    }
    // The stop path of playback control releases the song and the device buffer.
    loadedSong = song;
    check.started = song && startPlayback(song);
    if (check.started) {
        check.buffers = 1;
        checkMix(&check);
        for (int32_t i = 0; i < extraBuffers && mixBuffer; i++) renderBuffer(&check);
    }
    playMusic(nullptr);
    return check;
}

PlayCheck playXm(const uint8_t* data, size_t size, int32_t extraBuffers) {
    PlayCheck check = {};
    // Keeps the blob's total size within a signed 32-bit value; larger input returns an all-zero
    // result, which reads as not loaded.
    if (size > 0x7FFFFFFF - 4) return check;
    uint8_t* blob = static_cast<uint8_t*>(std::malloc(size + 4));
    uint32_t count = static_cast<uint32_t>(size);
    // The size goes in front as four bytes, lowest first: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; i++) blob[i] = static_cast<uint8_t>(count >> (8 * i));
    // With size 0 data may be null, which memcpy does not allow even for zero bytes.
    if (size) std::memcpy(blob + 4, data, size);
    check = playBlob(blob, extraBuffers);
    std::free(blob);
    return check;
}
