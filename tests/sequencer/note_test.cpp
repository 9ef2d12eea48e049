// Note starts and releases: key-off with and without envelope, instrument
// without note, note delay, retrigger, sample offset, volume-column tone
// portamento, missing instruments, finetune and envelope position effects.
#include "player/song/loader.h"
#include "tests/sequencer/playback.h"

namespace {

// Writes pattern cells into a small module, loads it with start and steps the sequencer tick by
// tick, then inspects the channels and voices. Cells and envelopes have to be in place before
// start. A row lasts six ticks, so running six and then one stops just after the first tick of the
// next row. A channel alternates between twin voices, 0 and 32 for channel 0, and moves to the
// other one only when a note starts. A test that needs to tell a restart from continued play
// therefore compares the voice and a position it planted by hand.
class NoteTest : public SongTest {
protected:
    XmModule module = simpleModule(2, 8);
    // Reads the loaded song, so it is valid only after start.
    Sample* firstSample() { return song->instruments[0].samples[0]; }
    // Per tick, whether the tick started a note and which voice channel 0 drives.
    void traceStarts(int ticks, std::vector<int>* triggers, std::vector<int>* voiceIndices) {
        for (int i = 0; i < ticks; i++) {
            sequencerTick(song);
            // The flags describe the latest tick alone, so they have to be read after each one.
            triggers->push_back(channels[0].updateFlags & Trigger ? 1 : 0);
            voiceIndices->push_back(channels[0].voice->index);
        }
    }
};

TEST_F(NoteTest, KeyOffWithoutVolumeEnvelopeSilencesAtOnce) {
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {KeyOff, 0, 0, 0, 0};
    cell(module, 0, 1, 1) = {NoteC4, 1, 0, EffectKeyOff, 0x37};  // K with any parameter
    start(module);
    runTicks(song, 6);
    // The voice gain is twice the channel volume, so full volume 64 gives 128.
    EXPECT_EQ(channels[0].voice->volume, 128);
    runTicks(song, 1);
    EXPECT_EQ(channels[0].keyReleased, 1);
    EXPECT_EQ(channels[0].volEnvValue, 0);
    EXPECT_EQ(channels[0].voice->volume, 0);
    EXPECT_EQ(channels[0].note, 48);  // a key-off does not change the note
    EXPECT_EQ(channels[1].keyReleased, 1);
    EXPECT_EQ(channels[1].voice->volume, 0);
}

TEST_F(NoteTest, KeyOffReleasesTheSustainAndStartsTheFadeout) {
    XmEnvelope& envelope = module.instruments[0].volumeEnvelope;
    setEnvelope(envelope, {{0, 64}, {10, 32}, {20, 0}});
    // Adds the sustain bit without clearing the one that turns the envelope on.
    envelope.type |= 2;
    envelope.sustainPoint = 1;
    module.instruments[0].fadeout = 2048;
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    cell(module, 0, 2, 0) = {KeyOff, 0, 0, 0, 0};
    start(module);
    std::vector<int32_t> values, fades;
    for (int i = 0; i < 14; i++) {
        sequencerTick(song);
        values.push_back(channels[0].volEnvValue);
        fades.push_back(channels[0].fadeoutVolume);
    }
    // The envelope falls 3.2 per tick, rounded down: 64, 60.8, 57.6 and so on, reaching the
    // sustain point's 32 at index 10. It waits there through the key-off at index 12, the first
    // tick of row 2, and moves on to 28.8 one tick later.
    EXPECT_EQ(values, (std::vector<int32_t>{64, 60, 57, 54, 51, 48, 44, 41, 38, 35, 32, 32, 32, 28}));
    EXPECT_EQ(fades[11], 65536);
    // The fadeout takes twice the instrument's 2048 per tick and, unlike the envelope, already
    // acts on the key-off tick.
    EXPECT_EQ(fades[12], 65536 - 4096);
    EXPECT_EQ(fades[13], 65536 - 2 * 4096);
}

TEST_F(NoteTest, InstrumentWithoutNoteResetsVolumeButKeepsTheSampleRunning) {
    cell(module, 0, 0, 0) = {NoteC4, 1, 0x20, 0, 0};
    cell(module, 0, 1, 0) = {0, 1, 0, 0, 0};
    start(module);
    runTicks(song, 6);
    // Volume column 0x20 sets the volume to 0x20 - 0x10 = 16.
    EXPECT_EQ(channels[0].volume, 16);
    Voice* voice = channels[0].voice;
    // An arbitrary mark: a restart would move the channel to the twin voice or change this
    // position.
    voice->position = 33;
    runTicks(song, 1);
    // The instrument number alone brings back the sample's default volume.
    EXPECT_EQ(channels[0].volume, 64);
    EXPECT_EQ(channels[0].voice, voice);
    EXPECT_EQ(voice->position, 33u);
    EXPECT_EQ(voice->volume, 128);
}

TEST_F(NoteTest, NoteDelayStartsOnTickY) {
    cell(module, 0, 0, 0) = {NoteC4, 1, VolumeColumnSetVolume + 16, EffectExtended,
                             extendedParameter(ExtendedNoteDelay, 3)};
    cell(module, 0, 0, 1) = {NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedNoteDelay, 0)};
    start(module);
    std::vector<int> triggers, indices;
    std::vector<int32_t> volumes;
    for (int i = 0; i < 6; i++) {
        sequencerTick(song);
        triggers.push_back(channels[0].updateFlags & Trigger ? 1 : 0);
        volumes.push_back(channels[0].voice->volume);
        // Before tick 3 the voice has no sample at all, so the delayed note cannot sound early.
        EXPECT_EQ(channels[0].voice->sample != nullptr, i >= 3) << "tick " << i;
        EXPECT_EQ(channels[1].voice->sample, nullptr) << "ED0 never starts, tick " << i;
    }
    EXPECT_EQ(triggers, (std::vector<int>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(volumes, (std::vector<int32_t>{0, 0, 0, 32, 32, 32}));
    // Periods are linear, 64 to a semitone: 7680 - 48 x 64 = 4608.
    EXPECT_EQ(channels[0].period, 4608);
}

// Under a sounding note (volume 16, gain 32), ED3 with instrument and a volume
// slide 0x62: nothing of the cell reaches the old voice before tick 3; on tick 3
// the new note starts on the twin with the instrument's volume 64 less 2. The
// slide goes on in the channel, but the later ticks of the row do not pass it on.
TEST_F(NoteTest, NoteDelayHoldsTheCellBackUntilTickY) {
    cell(module, 0, 0, 0) = {NoteC4, 1, 0x20, 0, 0};
    cell(module, 0, 1, 0) = {NoteC4, 1, VolumeColumnSlideDown | 2, EffectExtended,
                             extendedParameter(ExtendedNoteDelay, 3)};
    start(module);
    runTicks(song, 6);
    std::vector<int32_t> volumes, indices;
    for (int i = 0; i < 6; i++) {
        sequencerTick(song);
        volumes.push_back(channels[0].voice->volume);
        indices.push_back(channels[0].voice->index);
    }
    EXPECT_EQ(indices, (std::vector<int32_t>{0, 0, 0, 32, 32, 32}));
    // The old voice keeps 2 x 16 = 32 until the switch, and the new one gets 2 x (64 - 2) = 124.
    EXPECT_EQ(volumes, (std::vector<int32_t>{32, 32, 32, 124, 124, 124}));
    // The slide acts on ticks 3, 4 and 5: 62, 60, 58.
    EXPECT_EQ(channels[0].volume, 58);
}

TEST_F(NoteTest, RetriggerRestartsOnMultiplesOfYAlternatingTwinVoices) {
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedRetrigger, 3)};
    cell(module, 0, 1, 0) = {NoteC4, 1, 0, 0, 0};
    start(module);
    std::vector<int> triggers, indices;
    traceStarts(7, &triggers, &indices);
    // The note itself starts on tick 0 and the retrigger on tick 3. The last 1 is the first tick
    // of the next row, where a plain note starts.
    EXPECT_EQ(triggers, (std::vector<int>{1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(indices, (std::vector<int>{0, 0, 0, 32, 32, 32, 0}));
    EXPECT_EQ(voices[32].volume, 0);  // the old voice fades out
    // The abandoned voice keeps its sample, because a fade still needs something to play.
    EXPECT_EQ(voices[32].sample, firstSample());
}

TEST_F(NoteTest, SampleOffsetStartsTheNoteThere) {
    addInstrument(module, makeSample16(std::vector<int16_t>(1024, 100)));
    // The parameter counts blocks of 256 frames, so 2 starts at frame 512.
    cell(module, 0, 0, 0) = {NoteC4, 2, 0, EffectSampleOffset, 0x02};
    cell(module, 0, 1, 0) = {NoteC4, 2, 0, EffectSampleOffset, 0x00};  // remembered
    start(module);
    runTicks(song, 1);
    EXPECT_EQ(channels[0].voice->position, 512u);
    EXPECT_EQ(channels[0].voice->startOffset, 0u);
    runTicks(song, 6);
    // The second note starts on the twin voice and takes the remembered 2, since a parameter of 0
    // means the last one given.
    EXPECT_EQ(channels[0].voice->index, 32);
    EXPECT_EQ(channels[0].voice->position, 512u);
}

TEST_F(NoteTest, SampleOffsetPastTheEndRewindsTheOldSoundAndStartsNothing) {
    addInstrument(module, makeSample16(std::vector<int16_t>(1024, 100)));
    cell(module, 0, 0, 0) = {NoteC4, 2, 0, 0, 0};
    cell(module, 0, 1, 0) = {NoteC4, 1, 0, EffectSampleOffset, 0x01};  // 256 frames, the sample has 64
    start(module);
    runTicks(song, 6);
    Voice* voice = channels[0].voice;
    Sample* longSample = voice->sample;
    // Far from 0, so that the rewind is visible.
    voice->position = 700;
    runTicks(song, 1);
    EXPECT_EQ(channels[0].voice, voice);
    EXPECT_EQ(voice->sample, longSample);
    EXPECT_EQ(voice->position, 0u);
    // Masking both bits also proves that Trigger is clear.
    EXPECT_EQ(channels[0].updateFlags & (Trigger | Rewind), Rewind);
}

// The played end is exclusive: offset 1 means frame 256, which rewinds if the end is 256 but
// starts the note if it is 257. Frames past a loop's end do not count, so the 1024-frame sample
// with a loop of 128 + 128 rewinds too.
struct OffsetEndCase {
    const char* name;
    uint32_t frames, loopStart, loopLength;  // loopLength 0: no loop
    uint8_t offset;                          // parameter of effect 9
    bool rewinds;
};

// The played end is loopStart + loopLength, or the length without a loop.
const OffsetEndCase offsetEndCases[] = {
    {"exactly at the end of a 256-frame sample", 256, 0, 0, 0x01, true},
    {"one frame before the end of a 257-frame sample", 257, 0, 0, 0x01, false},
    {"exactly at the loop end of a longer sample", 1024, 128, 128, 0x01, true},
    {"one frame before the loop end", 1024, 128, 129, 0x01, false},
};

class SampleOffsetEndTest : public NoteTest, public ::testing::WithParamInterface<OffsetEndCase> {};

// A note plays on voice 0; the next row gives the same note with the offset.
TEST_P(SampleOffsetEndTest, RewindsAtThePlayedEndAndStartsBeforeIt) {
    const OffsetEndCase& c = GetParam();
    XmLoop loop = c.loopLength ? XmLoop::Forward : XmLoop::None;
    // The added sample becomes instrument 2, the number used in the cells.
    addInstrument(module, makeSample16(std::vector<int16_t>(c.frames, 100), loop, c.loopStart, c.loopLength));
    cell(module, 0, 0, 0) = {NoteC4, 2, 0, 0, 0};
    cell(module, 0, 1, 0) = {NoteC4, 2, 0, EffectSampleOffset, c.offset};
    start(module);
    runTicks(song, 6);
    Voice* voice = channels[0].voice;
    // Tells three outcomes apart: 0 after a rewind, 256 on the twin after a start, and 100 on a
    // voice left alone.
    voice->position = 100;
    runTicks(song, 1);
    if (c.rewinds) {
        EXPECT_EQ(channels[0].voice, voice) << c.name;
        EXPECT_EQ(voice->position, 0u) << c.name;
        EXPECT_EQ(channels[0].updateFlags & (Trigger | Rewind), Rewind) << c.name;
    } else {
        EXPECT_EQ(channels[0].voice->index, 32) << c.name;
        EXPECT_EQ(channels[0].voice->position, 256u) << c.name;
        EXPECT_EQ(voice->position, 100u) << c.name;
        EXPECT_EQ(channels[0].updateFlags & (Trigger | Rewind), Trigger) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, SampleOffsetEndTest, ::testing::ValuesIn(offsetEndCases), caseName<OffsetEndCase>);

TEST_F(NoteTest, VolumeColumnTonePortamentoWithANoteChangesPitchWithoutRestart) {
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {NoteC5, 0, 0xF3, 0, 0};
    start(module);
    runTicks(song, 6);
    Voice* voice = channels[0].voice;
    voice->position = 40;
    runTicks(song, 1);
    // An octave is 12 x 64 = 768, and 4608 - 768 = 3840. The full step is taken on the row's first
    // tick rather than approached at the stored speed.
    EXPECT_EQ(channels[0].period, 3840);
    EXPECT_EQ(channels[0].portaSpeed, 0x30);
    EXPECT_EQ(channels[0].voice, voice);
    EXPECT_EQ(voice->position, 40u);
    // One octave up doubles the rate: 2 x 8363.
    EXPECT_EQ(voice->frequency, 16726);
}

TEST_F(NoteTest, InstrumentAboveTheCountIsSilentWhileOthersPlay) {
    cell(module, 0, 0, 0) = {NoteC4, 5, 0, 0, 0};
    cell(module, 0, 0, 1) = {NoteC4, 1, 0, 0, 0};
    start(module);
    runTicks(song, 2);
    // The missing instrument gets a shared empty sample instead of null, and the other channel
    // plays on undisturbed.
    EXPECT_EQ(channels[0].voice->sample, &emptySample);
    EXPECT_EQ(channels[0].voice->volume, 0);
    EXPECT_EQ(channels[1].voice->sample, firstSample());
    EXPECT_EQ(channels[1].voice->volume, 128);
}

TEST_F(NoteTest, SetFinetuneWritesTheSample) {
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, EffectExtended, extendedParameter(ExtendedSetFinetune, 7)};
    cell(module, 0, 0, 1) = {NoteC4, 9, 0, EffectExtended,
                             extendedParameter(ExtendedSetFinetune, 7)};  // no such instrument: nothing written
    start(module);
    runTicks(song, 1);
    EXPECT_EQ(firstSample()->finetune, 7);
    // The empty sample is shared and outlives the song, so a value written here would carry over
    // to later notes without an instrument.
    EXPECT_EQ(emptySample.finetune, 0);
}

// The values are read after the first and second tick of the row, and done after the first.
struct EnvelopePositionCase {
    uint8_t position;
    int32_t valueAfterRow;
    int32_t valueNextTick;
    uint8_t done;
};

TEST_F(NoteTest, EnvelopePositionJumpsWithinTheVolumeEnvelope) {
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {10, 0}});
    // The envelope falls 6.4 per tick. Position 5 gives 64 - 32 = 32 and then 25.6, cut to 25.
    // Position 10 sits on the last point and is not yet done, while 200 lies beyond it, gives 0
    // and marks the envelope done.
    const EnvelopePositionCase cases[] = {{5, 32, 25, 0}, {0, 64, 57, 0}, {10, 0, 0, 0}, {200, 0, 0, 1}};
    for (const EnvelopePositionCase& c : cases) {
        cell(module, 0, 0, 0) = {NoteC4, 1, 0, EffectEnvelopePosition, c.position};
        start(module);
        runTicks(song, 1);
        EXPECT_EQ(channels[0].volEnvValue, c.valueAfterRow) << int(c.position);
        EXPECT_EQ(channels[0].volEnvDone, c.done) << int(c.position);
        runTicks(song, 1);
        EXPECT_EQ(channels[0].volEnvValue, c.valueNextTick) << int(c.position);
        releaseSong(song);
        // Each pass loads a new song, so the released pointer is cleared rather than left
        // dangling.
        song = nullptr;
    }
}

TEST_F(NoteTest, EnvelopePositionNeedsTheEnvelopeOn) {
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {10, 0}});
    // Turns the envelope off while its points stay in place.
    module.instruments[0].volumeEnvelope.type = 0;
    cell(module, 0, 0, 0) = {NoteC4, 1, 0, EffectEnvelopePosition, 5};
    start(module);
    runTicks(song, 2);
    // Had the jump been applied, the value would be 32 and then 25. It stays at 64, which leaves
    // the voice at full gain.
    EXPECT_EQ(channels[0].volEnvValue, 64);
    EXPECT_EQ(channels[0].voice->volume, 128);
}

}  // namespace
