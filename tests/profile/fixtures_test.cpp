// Each FT2 rule on a small writer fixture, played in both profiles: the intro
// profile keeps the system's own behaviour, the FT2 profile FastTracker 2's.
#include <gtest/gtest.h>
#include <vector>
#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/sequencer/sequencer.h"
#include "player/song/loader.h"
#include "tools/xmwriter/xmwriter.h"

namespace {

enum { C4 = 49, D4 = 51, KeyOffCell = 97 };

XmSample loop64(uint8_t panning = 128) {
    std::vector<int16_t> frames(64);
    for (size_t i = 0; i < frames.size(); i++) frames[i] = static_cast<int16_t>((i * 4) & 0x7F);
    XmSample sample = makeSample8(frames, XmLoop::Forward, 0, 64);
    sample.panning = panning;
    return sample;
}

// One channel, one pattern of `rows`, one instrument of loop64(); speed 6, linear.
XmModule fixture(int rows, int channels = 1) {
    XmModule module = makeModule(channels);
    addPattern(module, rows);
    addInstrument(module, loop64());
    return module;
}

class Profiles : public ::testing::TestWithParam<uint8_t> {
protected:
    Song* song = nullptr;
    bool ft2() const { return GetParam() == Ft2Profile; }
    void start(const XmModule& module) {
        std::vector<uint8_t> blob = wrapBlob(writeXm(module));
        song = loadSongFor(blob.data(), sequencerTick, GetParam());
        ASSERT_NE(song, nullptr);
        openOutput(44100);
        resetPlayback(song);
    }
    void ticks(int count) {
        for (int i = 0; i < count; i++) sequencerTick(song);
    }
    Channel& channel(int i = 0) { return channels[i]; }
    Voice& voice(int i = 0) { return *channels[i].voice; }
    void TearDown() override {
        if (song) releaseSong(song);
    }
};

std::string profileName(const ::testing::TestParamInfo<uint8_t>& info) {
    return info.param == Ft2Profile ? "Ft2" : "Intro";
}

INSTANTIATE_TEST_SUITE_P(BothProfiles, Profiles, ::testing::Values(uint8_t(IntroProfile), uint8_t(Ft2Profile)),
                         profileName);

// 2.5 x 44100 / 149 = 739.93 frames: rounded by the system, cut down by FT2,
// from the header's tempo and from Fxx alike.
TEST_P(Profiles, TickLength) {
    XmModule module = fixture(2);
    module.bpm = 149;
    cell(module, 0, 1, 0) = {0, 0, 0, 0x0F, 137};
    start(module);
    EXPECT_EQ(song->samplesPerTick, ft2() ? 739 : 740);
    ticks(7);
    EXPECT_EQ(song->samplesPerTick, ft2() ? 804 : 805);
}

// 058 at speed 3: base, +5, +8 by the system's rule; base, +8, +5 in FT2.
TEST_P(Profiles, ArpeggioOrder) {
    XmModule module = fixture(1);
    module.speed = 3;
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x00, 0x58};
    start(module);
    ticks(1);
    EXPECT_EQ(channel().periodDelta, 0);
    ticks(1);
    EXPECT_EQ(channel().periodDelta, (ft2() ? 8 : 5) * 64);
    ticks(1);
    EXPECT_EQ(channel().periodDelta, (ft2() ? 5 : 8) * 64);
}

// K03 releases the key on the row tick, or on tick 3 in FT2.
TEST_P(Profiles, KeyOffEffectTick) {
    XmModule module = fixture(1);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x14, 0x03};
    start(module);
    ticks(1);
    EXPECT_EQ(channel().keyReleased, ft2() ? 0 : 1);
    ticks(2);
    EXPECT_EQ(channel().keyReleased, ft2() ? 0 : 1);
    ticks(1);
    EXPECT_EQ(channel().keyReleased, 1);
}

// Without a volume envelope a key-off silences the note. In FT2 it sets the
// volume to 0, so that a later volume command is heard again; by the system's
// rule the note stays silent while the key is released.
TEST_P(Profiles, KeyOffWithoutEnvelope) {
    XmModule module = fixture(3);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {KeyOffCell, 0, 0, 0, 0};
    cell(module, 0, 2, 0) = {0, 0, 0x40, 0, 0};  // volume 48
    start(module);
    ticks(1);
    EXPECT_GT(voice().volume, 0);
    ticks(6);
    EXPECT_EQ(voice().volume, 0);
    EXPECT_EQ(channel().volume, ft2() ? 0 : 64);
    ticks(6);
    EXPECT_EQ(channel().volume, 48);
    if (ft2()) EXPECT_GT(voice().volume, 0);
    else EXPECT_EQ(voice().volume, 0);
}

// A key-off with an instrument number: FT2 keeps the playing instrument and
// brings back its sample's volume and panning after the key-off (so an
// instrument without a volume envelope sounds on, released); by the system's
// rule the number selects the instrument and resets the channel from its
// sample, and the key-off then silences it.
TEST_P(Profiles, KeyOffWithAnInstrument) {
    XmModule module = fixture(2);
    XmSample other = loop64(255);
    other.volume = 32;
    addInstrument(module, other);
    cell(module, 0, 0, 0) = {C4, 1, 0x20, 0x08, 0x40};  // volume 16, panning 64
    cell(module, 0, 1, 0) = {KeyOffCell, 2, 0, 0, 0};
    start(module);
    ticks(7);
    EXPECT_EQ(channel().keyReleased, 1);
    EXPECT_EQ(channel().instrument, ft2() ? 0 : 1);
    EXPECT_EQ(channel().volume, ft2() ? 64 : 32);
    EXPECT_EQ(channel().panning, ft2() ? 128 : 255);
    if (ft2()) EXPECT_GT(voice().volume, 0);
    else EXPECT_EQ(voice().volume, 0);
}

// A note delay: by the system's rule the cell's note is taken on the row tick
// and reaches the voice on tick y; in FT2 the whole cell waits for tick y while
// the earlier note plays on.
TEST_P(Profiles, NoteDelayHoldsTheCell) {
    XmModule module = fixture(2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {D4, 0, 0x20, 0x0E, 0xD3};  // volume 16 at tick 3
    start(module);
    ticks(7);
    EXPECT_EQ(channel().note, ft2() ? C4 - 1 : D4 - 1);
    ticks(2);
    EXPECT_EQ(channel().volume, 64);
    ticks(1);  // tick 3
    EXPECT_EQ(channel().note, D4 - 1);
    EXPECT_EQ(channel().volume, 16);
    EXPECT_EQ(voice().position, 0u);
}

// ED0 holds nothing back in FT2: the note plays at once. By the system's rule
// the note waits for a tick 0 that a later tick never is.
TEST_P(Profiles, NoteDelayZero) {
    XmModule module = fixture(1);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x0E, 0xD0};
    start(module);
    ticks(6);
    if (ft2()) EXPECT_NE(voice().sample, nullptr);
    else EXPECT_EQ(voice().sample, nullptr);
}

// A delay not below the speed: FT2 drops the cell even where a pattern delay
// makes the row long enough to reach it; the system plays it on that tick.
TEST_P(Profiles, NoteDelayBeyondTheSpeed) {
    XmModule module = fixture(1, 2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x0E, 0xD7};
    cell(module, 0, 0, 1) = {0, 0, 0, 0x0E, 0xE1};  // the row lasts 12 ticks
    start(module);
    ticks(8);
    if (ft2()) EXPECT_EQ(voice().sample, nullptr);
    else EXPECT_NE(voice().sample, nullptr);
}

// A fine volume slide in the volume column next to a note delay: FT2 never
// runs it (it belongs to the row tick, which the delay skipped). By the
// system's rule the delayed note starts from the sample's volume and the slide
// acts on that.
TEST_P(Profiles, NoteDelayDropsFineVolumeSlides) {
    XmModule module = fixture(2);
    cell(module, 0, 0, 0) = {C4, 1, 0x20, 0, 0};        // volume 16
    cell(module, 0, 1, 0) = {0, 0, 0x94, 0x0E, 0xD2};   // fine volume up by 4
    start(module);
    ticks(12);
    EXPECT_EQ(channel().volume, ft2() ? 16 : 64);
}

// The loader: a pattern header of 20 bytes, as its size field says. FT2 reads
// the cells after those 20 bytes, as many as the packed size holds; the system
// reads them right after the 9 bytes of the header's fields, here 11 empty
// flagged cells first.
TEST_P(Profiles, PatternHeaderSize) {
    XmModule module = fixture(13);
    const std::vector<uint8_t> cells = {C4, 1, 0, 0, 0, 0x80};
    std::vector<uint8_t> raw(11, 0x80);
    for (uint8_t byte : cells) raw.push_back(byte);
    module.patterns[0].rawData = raw;
    module.patterns[0].headerLength = 20;
    module.patterns[0].packedSize = static_cast<int64_t>(cells.size());
    start(module);
    EXPECT_EQ(song->patterns[0].cells[0].note, ft2() ? C4 : 0);
    EXPECT_EQ(song->patterns[0].cells[11].note, ft2() ? 0 : C4);
    EXPECT_EQ(song->patterns[0].cells[12].note, 0);
}

// T12: on for 2 ticks, off for 3. The system's counter runs from the row tick
// on and the mute ends with the effect; FT2 counts only on later ticks, and the
// note stays muted after the effect until a volume command.
TEST_P(Profiles, Tremor) {
    XmModule module = fixture(3);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x1D, 0x12};
    cell(module, 0, 2, 0) = {0, 0, 0x50, 0, 0};  // volume 64
    start(module);
    std::vector<int> heard;
    for (int t = 0; t < 18; t++) {
        ticks(1);
        heard.push_back(voice().volume > 0);
    }
    std::vector<int> intro = {1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<int> ft2Heard = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(heard, ft2() ? ft2Heard : intro);
}

// 9xx at or past the played end (256 frames, here 64): FT2 stops the note; the
// system withholds it and sends the sounding voice back to its start.
TEST_P(Profiles, OffsetPastTheEnd) {
    XmModule module = fixture(2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {D4, 1, 0, 0x09, 0x01};
    start(module);
    ticks(7);
    if (ft2()) {
        EXPECT_EQ(voice().sample, nullptr);
    } else {
        ASSERT_NE(voice().sample, nullptr);
        EXPECT_EQ(channel().note, D4 - 1);
    }
}

// 9xx next to a tone portamento in the volume column: FT2 ignores it and does
// not remember its parameter.
TEST_P(Profiles, OffsetNextToAVolumeColumnPortamento) {
    XmModule module = fixture(2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {D4, 1, 0xF4, 0x09, 0x02};
    start(module);
    ticks(7);
    EXPECT_EQ(channel().sampleOffset, ft2() ? 0 : 2);
}

// A tone portamento without a note: by the system's rule it aims at the note
// last played; in FT2 the target stays the one a note next to a portamento
// set last, an instrument number notwithstanding.
TEST_P(Profiles, PortamentoTargetNeedsANote) {
    XmModule module = fixture(4);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {D4, 0, 0, 0x03, 0x04};  // target D-4
    cell(module, 0, 2, 0) = {C4, 0, 0, 0, 0};        // plays C-4
    cell(module, 0, 3, 0) = {0, 1, 0, 0x03, 0x04};
    start(module);
    ticks(7);
    EXPECT_EQ(channel().portaTarget, 4480);
    ticks(12);
    EXPECT_EQ(channel().portaTarget, ft2() ? 4480 : 4608);
}

// E60 on row 1, E61 on row 2, speed 1: by the system's rule the jump sets the
// row to the loop start minus one at once (what the row tick reports) and the
// next pattern starts at row 0; in FT2 the loop jumps after its row and the
// next pattern starts at the loop's start row.
TEST_P(Profiles, PatternLoop) {
    XmModule module = fixture(4);
    module.speed = 1;
    module.orders = {0, 1};
    addPattern(module, 4);
    cell(module, 0, 1, 0) = {0, 0, 0, 0x0E, 0x60};
    cell(module, 0, 2, 0) = {0, 0, 0, 0x0E, 0x61};
    start(module);
    std::vector<std::pair<int32_t, int32_t>> rows;
    for (int t = 0; t < 7; t++) {
        ticks(1);
        rows.push_back({song->order, song->row});
    }
    std::vector<std::pair<int32_t, int32_t>> intro = {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}};
    std::vector<std::pair<int32_t, int32_t>> ft2Rows = {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 1}};
    EXPECT_EQ(rows, ft2() ? ft2Rows : intro);
}

// A voice panned to 64: the system's linear gains, FT2's square-root law.
TEST_P(Profiles, PanLaw) {
    XmModule module = fixture(1);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x08, 64};
    start(module);
    ticks(1);
    int32_t gain = voice().volume;
    ASSERT_GT(gain, 0);
    if (ft2()) {
        EXPECT_EQ(voice().leftVolume, static_cast<int32_t>(gain * 0.8660254037844386 + 0.5));
        EXPECT_EQ(voice().rightVolume, static_cast<int32_t>(gain * 0.5 + 0.5));
    } else {
        EXPECT_EQ(voice().leftVolume, (255 - 64) * gain / 255);
        EXPECT_EQ(voice().rightVolume, gain * 64 / 255);
    }
}

// A tremolo on a square wave (E72) at volume 32: FT2 sets its offset on the
// row tick already; by the system's rule the row tick plays the plain volume.
TEST_P(Profiles, TremoloOnTheRowTick) {
    XmModule module = fixture(2);
    cell(module, 0, 0, 0) = {C4, 1, 0x30, 0x0E, 0x72};
    cell(module, 0, 1, 0) = {0, 0, 0, 0x07, 0x48};  // speed 4, depth 8: 8 x 255 / 64 = 31
    start(module);
    ticks(7);
    EXPECT_EQ(channel().volumeDelta, ft2() ? 31 : 0);
    EXPECT_EQ(channel().tremoloPosition, 0);
    ticks(1);
    EXPECT_EQ(channel().volumeDelta, 31);
}

// The ramp tremolo (E71) at its phase 0 after a vibrato left its own phase in
// the second half (-24): by the system's rule the ramp starts from 0; FT2 took
// the half from the vibrato's phase, so the ramp is turned over and starts at
// its top (15 x 255 / 64 = 59, held to volume 64).
TEST_P(Profiles, TremoloRampTurnedByTheVibrato) {
    XmModule module = fixture(3);
    cell(module, 0, 0, 0) = {C4, 1, 0x30, 0x0E, 0x71};
    cell(module, 0, 1, 0) = {0, 0, 0, 0x04, 0x80};  // vibrato speed 8, depth 0
    cell(module, 0, 2, 0) = {0, 0, 0, 0x07, 0x4F};
    start(module);
    ticks(12);
    EXPECT_EQ(channel().vibratoPosition, -24);
    ticks(2);  // row 2, tick 1
    EXPECT_EQ(channel().volumeDelta, ft2() ? 32 : 0);
}

// 2FF from C-4 (period 4608) for 60 ticks adds 61,200: FT2's 16-bit period
// wraps round to 272; by the system's rule it runs on to 65,808.
TEST_P(Profiles, SlideDownWraps) {
    XmModule module = fixture(13);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x02, 0xFF};
    for (int row = 1; row < 12; row++) cell(module, 0, row, 0) = {0, 0, 0, 0x02, 0x00};
    start(module);
    ticks(72);
    EXPECT_EQ(channel().period, ft2() ? 272 : 65808);
}

// 1FF from C-4 for 10 ticks: the period stops at 56 by the system's rule, at 1
// in FT2's linear mode; in Amiga mode both stop at 56.
TEST_P(Profiles, SlideUpLimit) {
    for (uint16_t flags : {1, 0}) {
        XmModule module = fixture(3);
        module.flags = flags;
        cell(module, 0, 0, 0) = {C4, 1, 0, 0x01, 0xFF};
        cell(module, 0, 1, 0) = {0, 0, 0, 0x01, 0x00};
        start(module);
        ticks(12);
        EXPECT_EQ(channel().period, ft2() && flags ? 1 : 56) << "flags " << flags;
        releaseSong(song);
        song = nullptr;
    }
}

// 280 from C-4 for 15 ticks: period 12,288, 8 Hz by the exponential, which the
// system steps at 100 Hz at least; FT2's octave shift gives 0 Hz there, and
// the voice stands still.
TEST_P(Profiles, SlideDownToNoFrequency) {
    XmModule module = fixture(4);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x02, 0x80};
    for (int row = 1; row < 3; row++) cell(module, 0, row, 0) = {0, 0, 0, 0x02, 0x00};
    start(module);
    ticks(18);
    ASSERT_EQ(channel().period, 12288);
    EXPECT_EQ(voice().frequency, ft2() ? 0 : 8);
    EXPECT_EQ(voice().step, 0u);
    EXPECT_EQ(voice().stepFraction, ft2() ? 0u : static_cast<uint32_t>((uint64_t{100} << 32) / 44100));
}

// An arpeggio's notes: by the system's rule the base period moved by 64 per
// semitone; in FT2 the note nearest the period plus the semitones, never above
// C-8 at finetune 0. B-7 with relative note 12 is note 107 (period 832): 033
// reaches for 110 and gets C-8 (1536). After 5 ticks of 105 (period 4508) the
// nearest note lies 2 above C-4 (4480), and 044 plays 4 above that (4224).
TEST_P(Profiles, ArpeggioNotes) {
    struct Case {
        uint8_t note;
        int8_t relativeNote;
        uint8_t slide;
        uint8_t arpeggio;
        int32_t base, intro, ft2;
    };
    const Case cases[] = {{96, 12, 0, 0x33, 832, 192, 832 - 1536}, {C4, 0, 0x05, 0x44, 4508, 256, 4508 - 4224}};
    for (const Case& c : cases) {
        XmModule module = fixture(2);
        module.instruments[0].samples[0].relativeNote = c.relativeNote;
        cell(module, 0, 0, 0) = {c.note, 1, 0, static_cast<uint8_t>(c.slide ? 0x01 : 0), c.slide};
        cell(module, 0, 1, 0) = {0, 0, 0, 0x00, c.arpeggio};
        start(module);
        ticks(8);  // row 1, tick 1: the arpeggio's x in the system's order, its y in FT2's
        EXPECT_EQ(channel().period, c.base);
        EXPECT_EQ(channel().periodDelta, ft2() ? c.ft2 : c.intro) << "note " << int{c.note};
        releaseSong(song);
        song = nullptr;
    }
}

// A note's period at a finetune: in linear mode the finetune halved in both
// profiles; in Amiga mode by the system's rule a straight line between the
// formula's semitones, while FT2 reads its table in sixteenths of a semitone
// (the finetune's lower three bits dropped), where D-4 is ProTracker's 1524,
// not the formula's 1525, and the sixteenth below C-4 repeats the one below
// it (B-3 at 120).
TEST_P(Profiles, NotePeriodAtAFinetune) {
    struct Case {
        uint16_t flags;
        uint8_t note;
        int8_t finetune;
        int32_t intro, ft2;
    };
    const Case cases[] = {{1, C4, 7, 4605, 4605}, {1, C4, -1, 4608, 4608},
                          {0, D4, 0, 1525, 1524}, {0, D4, 56, 1488, 1487}, {0, C4, -8, 1718, 1724}};
    for (const Case& c : cases) {
        XmModule module = fixture(1);
        module.flags = c.flags;
        module.instruments[0].samples[0].finetune = c.finetune;
        cell(module, 0, 0, 0) = {c.note, 1, 0, 0, 0};
        start(module);
        ticks(1);
        EXPECT_EQ(channel().notePeriod, ft2() ? c.ft2 : c.intro)
            << (c.flags ? "linear" : "Amiga") << " finetune " << int{c.finetune};
        releaseSong(song);
        song = nullptr;
    }
}

}  // namespace
