// Reads the XM instrument headers: sample map, envelopes, auto-vibrato and
// fade-out, then hands each instrument's samples to the sample reader.
#include "player/song/parse.h"
#include "player/song/samples.h"

// Parses the instruments one after another from a shared cursor into one zero-filled array. The
// position where an instrument starts plus its header size decides where its sample headers begin,
// however much of the header was read. The sample data follow those headers, and the next
// instrument follows the data. A failure stops the whole parse and leaves a partly filled array
// that releaseSong can free.
static void pointAllSlotsFrom(Instrument* instrument, int32_t first) {
    for (int32_t j = first; j < MaxSamplesPerInstrument; j++) instrument->samples[j] = &emptySample;
}

// The map is read by its own size, so another size would shift every field after it.
static_assert(sizeof(Instrument::sampleMap) == 96, "the sample map holds one slot for each of the 96 notes");
static_assert(ModuleEnvelopePoints <= MaxEnvelopePoints, "the module's envelope points fit the record");

// The module's 12 points of one envelope, each an x then a y.
static void readEnvelopePoints(EnvelopePoint* points, MemoryReader* reader) {
    for (int32_t i = 0; i < ModuleEnvelopePoints; i++) {
        readU16(&points[i].x, reader);
        readU16(&points[i].y, reader);
    }
}

// The header fields from offset 29 up to the fade-out at 239.
static void readInstrumentBody(Instrument* instrument, MemoryReader* reader, ParseState* state) {
    readU32(&state->sampleHeaderSize, reader);
    read(instrument->sampleMap, sizeof instrument->sampleMap, reader);
    readEnvelopePoints(instrument->volumeEnvelope, reader);
    readEnvelopePoints(instrument->panningEnvelope, reader);
    // Listed in the order the bytes have in the module.
    uint8_t* bytes[] = {&instrument->volumePointCount, &instrument->panningPointCount, &instrument->volumeSustainPoint,
                        &instrument->volumeLoopStart,  &instrument->volumeLoopEnd,     &instrument->panningSustainPoint,
                        &instrument->panningLoopStart, &instrument->panningLoopEnd,    &instrument->volumeType,
                        &instrument->panningType,      &instrument->vibratoType,       &instrument->vibratoSweep,
                        &instrument->vibratoDepth,     &instrument->vibratoRate};
    for (uint8_t* field : bytes) readU8(field, reader);
    readU16(&instrument->fadeout, reader);
    instrument->fadeout = static_cast<uint16_t>(instrument->fadeout * 2);
    // sanitiseSong may later lower the point counts; these copies keep the stored ones.
    instrument->volumeModulePoints = instrument->volumePointCount;
    instrument->panningModulePoints = instrument->panningPointCount;
}

static int parseInstrument(Instrument* instrument, MemoryReader* reader, ParseState* state) {
    int64_t start = reader->position;
    readU32(&state->instrumentHeaderSize, reader);
    seek(reader, 23, 1);
    readU16(&state->sampleCount, reader);
    // Refused before the record takes the count, since releaseSong walks the slots by it.
    if (state->sampleCount > MaxSamplesPerInstrument) return 0;
    instrument->sampleCount = state->sampleCount;
    if (state->sampleCount == 0) {
        pointAllSlotsFrom(instrument, 0);
        seekTo(reader, start + state->instrumentHeaderSize);
        if (!reader->overrun) state->report.wholeInstruments++;
        return 1;
    }
    readInstrumentBody(instrument, reader, state);
    // The body ends at offset 241: a header size of 263 skips 22 more bytes, one below 241 moves
    // the cursor back.
    seekTo(reader, start + state->instrumentHeaderSize);
    if (!readSampleHeaders(instrument, reader, state)) return 0;
    pointAllSlotsFrom(instrument, instrument->sampleCount);
    // Tested before the sample data are read, so an instrument with only its data cut off still
    // counts as whole.
    if (!reader->overrun) {
        state->report.wholeInstruments++;
        state->report.samples += instrument->sampleCount;
    }
    return readSampleData(instrument, reader, state);
}

int parseInstruments(Song* song, MemoryReader* reader, ParseState* state) {
    // A negative count passes like zero, and the array stays null.
    if (song->instrumentCount <= 0) return 1;
    uint64_t bytes = static_cast<uint64_t>(song->instrumentCount) * sizeof(Instrument);
    song->instruments = static_cast<Instrument*>(loadAlloc(bytes));
    if (!song->instruments) return 0;
    for (int32_t i = 0; i < song->instrumentCount; i++)
        if (!parseInstrument(&song->instruments[i], reader, state)) return 0;
    return 1;
}
