// Each FT2 rule on a small writer fixture, played in both profiles: the intro
// profile keeps the system's own behaviour, the FT2 profile FastTracker 2's.
#include <gtest/gtest.h>
#include <vector>
#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/sequencer/sequencer.h"
#include "player/song/loader.h"
#include "assets/xmwriter/xmwriter.h"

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
        if (song) releaseSong(song);  // a table of cases starts one song after another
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

// An arpeggio after a portamento up (speed 3: two slide ticks of 4 x xx
// periods). By the system's rule the octave is added to the slid period (in
// Amiga periods, the octave of the note played: 1712 to 856); FT2 first
// rounds the slid period to the nearest note, so 40 linear periods up give
// the note above (64 - 40 more) and 12 the note itself; in Amiga periods 40
// up (1672) keep C-4, 96 up reach C#4 (1616) and its octave (808).
TEST_P(Profiles, ArpeggioAfterAPortamento) {
    struct Row {
        uint16_t flags;
        uint8_t slide;
        int32_t ft2Delta, introDelta;
    };
    for (Row row : {Row{1, 0x05, 768 + 64 - 40, 768}, Row{1, 0x03, 768 - 24, 768}, Row{0, 0x05, 856 - 1672, -856},
                    Row{0, 0x0C, 808 - 1616, -856}}) {
        XmModule module = fixture(2);
        module.speed = 3;
        module.flags = row.flags;
        cell(module, 0, 0, 0) = {C4, 1, 0, 0x01, row.slide};
        cell(module, 0, 1, 0) = {0, 0, 0, 0x00, 0xCC};
        start(module);
        ticks(4);
        EXPECT_EQ(channel().periodDelta, 0) << "flags " << row.flags << ", slide " << int(row.slide);
        for (int t = 1; t < 3; t++) {
            ticks(1);
            EXPECT_EQ(channel().periodDelta, ft2() ? row.ft2Delta : row.introDelta)
                << "flags " << row.flags << ", slide " << int(row.slide);
        }
        releaseSong(song);
        song = nullptr;
    }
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
    if (ft2())
        EXPECT_GT(voice().volume, 0);
    else
        EXPECT_EQ(voice().volume, 0);
}

// A volume envelope from 64 at tick 0 down to `low` at tick `width`,
// sustained at point `sustain`.
XmEnvelope sustainedDecay(uint16_t width, uint16_t low, uint8_t sustain) {
    XmEnvelope envelope;
    envelope.points[0] = {0, 64};
    envelope.points[1] = {width, low};
    envelope.pointCount = 2;
    envelope.sustainPoint = sustain;
    envelope.type = 3;  // on, sustain
    return envelope;
}

// K01 next to a note whose envelope is sustained at its first point. By the
// system's rule the key is released on the row tick and the envelope moves on
// from there. FT2 releases it on tick 1, before that tick's envelope step, so
// the envelope leaves its sustain point on tick 1 itself.
TEST_P(Profiles, KeyOffEffectBeforeTheEnvelopeStep) {
    XmModule module = fixture(1);
    module.instruments[0].volumeEnvelope = sustainedDecay(10, 0, 0);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x14, 0x01};
    start(module);
    ticks(3);
    EXPECT_EQ(channel().volEnvValue, ft2() ? 57 : 51);  // one or two steps of 6.4 down
}

// A key-off held back by ED2 while the envelope rests at its sustain point.
// FT2's delay tick releases the key and then restarts the envelopes: the key
// is held again, the envelope starts over (and stops at its sustain point
// again), and the volume and the sounding note stay. By the system's rule the
// key-off acts on the row tick and tick 2 starts the note again from its
// sample's volume.
TEST_P(Profiles, HeldKeyOffRestartsTheEnvelopes) {
    XmModule module = fixture(2);
    module.instruments[0].volumeEnvelope = sustainedDecay(4, 16, 1);
    cell(module, 0, 0, 0) = {C4, 1, 0x30, 0, 0};  // volume 32
    cell(module, 0, 1, 0) = {KeyOffCell, 0, 0, 0x0E, 0xD2};
    start(module);
    ticks(8);
    EXPECT_EQ(channel().volEnvValue, 16);
    EXPECT_EQ(channel().keyReleased, ft2() ? 0 : 1);
    const Voice* sounding = channel().voice;
    ticks(1);  // tick 2 of row 1
    EXPECT_EQ(channel().keyReleased, 0);
    EXPECT_EQ(channel().volEnvValue, 64);
    EXPECT_EQ(channel().fadeoutVolume, 65536);
    EXPECT_EQ(channel().volume, ft2() ? 32 : 64);
    if (ft2())
        EXPECT_EQ(channel().voice, sounding);
    else
        EXPECT_NE(channel().voice, sounding);
    ticks(8);
    EXPECT_EQ(channel().volEnvValue, 16);
}

// In FT2 an instrument number alone starts the retrigger count again as a
// note does (R14 then retriggers on tick 3 of its row, not on tick 1 by the
// count run on), and a set-volume in the volume column is set again at each
// retrigger, so R12's volume change is not heard. By the system's rule R14
// retriggers on tick 4 and R12's changes add up from the column's volume.
TEST_P(Profiles, MultiRetriggerNextToAnInstrumentOrAVolume) {
    XmModule module = fixture(2, 2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x1B, 0x14};
    cell(module, 0, 1, 0) = {0, 1, 0, 0x1B, 0x14};
    cell(module, 0, 0, 1) = {C4, 1, 0x40, 0x1B, 0x12};  // volume 48
    start(module);
    ticks(6);
    EXPECT_EQ(channel(1).volume, ft2() ? 48 : 46);
    ticks(2);
    EXPECT_EQ(channel(0).volume, 64);
    ticks(2);
    EXPECT_EQ(channel(0).volume, ft2() ? 63 : 64);
}

// A volume next to the key-off: FT2 mutes first and then sets the volume, so
// the released note sounds on at 48 (and fades out); by the system's rule the
// released note without a volume envelope is silent whatever its volume.
TEST_P(Profiles, KeyOffNextToAVolume) {
    XmModule module = fixture(2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {KeyOffCell, 0, 0x40, 0, 0};  // volume 48
    start(module);
    ticks(7);
    EXPECT_EQ(channel().keyReleased, 1);
    EXPECT_EQ(channel().volume, 48);
    if (ft2())
        EXPECT_GT(voice().volume, 0);
    else
        EXPECT_EQ(voice().volume, 0);
}

// EC0 next to a note: FT2 cuts on tick 0, the row tick; by the system's rule
// a cut falls on a later tick, so EC0 never cuts. EC2 cuts on tick 2 in both.
TEST_P(Profiles, NoteCutOnTheRowTick) {
    XmModule module = fixture(1, 2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x0E, 0xC0};
    cell(module, 0, 0, 1) = {C4, 1, 0, 0x0E, 0xC2};
    start(module);
    ticks(1);
    EXPECT_EQ(channel(0).volume, ft2() ? 0 : 64);
    EXPECT_EQ(channel(1).volume, 64);
    ticks(2);
    EXPECT_EQ(channel(0).volume, ft2() ? 0 : 64);
    EXPECT_EQ(channel(1).volume, 0);
}

// D-4 with an instrument number next to K00: FT2 does not play the note and
// takes the cell as a key-off with that number, so C-4 sounds on, released.
// By the system's rule D-4 starts and K00 releases it, silent without a volume
// envelope.
TEST_P(Profiles, KeyOffEffectAtTickZeroReplacesTheNote) {
    XmModule module = fixture(2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {D4, 1, 0, 0x14, 0x00};
    start(module);
    ticks(7);
    EXPECT_EQ(channel().keyReleased, 1);
    EXPECT_EQ(channel().note, ft2() ? C4 - 1 : D4 - 1);
    if (ft2())
        EXPECT_GT(voice().volume, 0);
    else
        EXPECT_EQ(voice().volume, 0);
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
    if (ft2())
        EXPECT_GT(voice().volume, 0);
    else
        EXPECT_EQ(voice().volume, 0);
}

// An instrument number alone after a key-off, naming another instrument: FT2
// keeps the playing instrument and resets the channel from the playing sample
// (volume, panning, the key pressed again); by the system's rule the named
// instrument becomes the channel's and its sample's volume and panning apply.
TEST_P(Profiles, InstrumentAloneKeepsThePlayingInstrument) {
    XmModule module = fixture(3);
    XmSample other = loop64(255);
    other.volume = 32;
    addInstrument(module, other);
    cell(module, 0, 0, 0) = {C4, 1, 0x20, 0, 0};  // volume 16
    cell(module, 0, 1, 0) = {KeyOffCell, 0, 0, 0, 0};
    cell(module, 0, 2, 0) = {0, 2, 0, 0, 0};
    start(module);
    ticks(7);
    EXPECT_EQ(channel().keyReleased, 1);
    ticks(6);
    EXPECT_EQ(channel().keyReleased, 0);
    EXPECT_EQ(channel().instrument, ft2() ? 0 : 1);
    EXPECT_EQ(channel().volume, ft2() ? 64 : 32);
    EXPECT_EQ(channel().panning, ft2() ? 128 : 255);
    EXPECT_EQ(channel().note, C4 - 1);
    EXPECT_GT(voice().volume, 0);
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
    if (ft2())
        EXPECT_NE(voice().sample, nullptr);
    else
        EXPECT_EQ(voice().sample, nullptr);
}

// A delay not below the speed: FT2 drops the cell even where a pattern delay
// makes the row long enough to reach it; the system plays it on that tick.
TEST_P(Profiles, NoteDelayBeyondTheSpeed) {
    XmModule module = fixture(1, 2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x0E, 0xD7};
    cell(module, 0, 0, 1) = {0, 0, 0, 0x0E, 0xE1};  // the row lasts 12 ticks
    start(module);
    ticks(8);
    if (ft2())
        EXPECT_EQ(voice().sample, nullptr);
    else
        EXPECT_NE(voice().sample, nullptr);
}

// A fine volume slide in the volume column next to a note delay: FT2 never
// runs it (it belongs to the row tick, which the delay skipped). By the
// system's rule the delayed note starts from the sample's volume and the slide
// acts on that.
TEST_P(Profiles, NoteDelayDropsFineVolumeSlides) {
    XmModule module = fixture(2);
    cell(module, 0, 0, 0) = {C4, 1, 0x20, 0, 0};       // volume 16
    cell(module, 0, 1, 0) = {0, 0, 0x94, 0x0E, 0xD2};  // fine volume up by 4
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

// A tone portamento without any target yet (here after a portamento up): by
// the system's rule it slides back to the note last played; FT2 has nothing
// to slide to and keeps the period.
TEST_P(Profiles, PortamentoBeforeAnyTarget) {
    XmModule module = fixture(3);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {0, 0, 0, 0x01, 0x08};  // 5 ticks of 32 periods up
    cell(module, 0, 2, 0) = {0, 0, 0, 0x03, 0xFF};
    start(module);
    ticks(14);
    EXPECT_EQ(channel().period, ft2() ? 4608 - 160 : 4608);
}

// A note and an instrument number next to the volume column's tone
// portamento: by the system's rule the note sets the period at once (only the
// sample's restart is withheld) and the number selects its instrument; FT2
// took the volume column's portamento as the effect's, so the note only aims
// the slide and the number means the playing instrument.
TEST_P(Profiles, VolumeColumnPortamentoAimsOnly) {
    XmModule module = fixture(2);
    addInstrument(module, loop64(255));
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {D4, 2, 0xF1, 0, 0};  // speed 16: 64 periods a tick
    start(module);
    ticks(7);
    EXPECT_EQ(channel().portaTarget, 4480);
    EXPECT_EQ(channel().period, ft2() ? 4608 : 4480);
    EXPECT_EQ(channel().instrument, ft2() ? 0 : 1);
    ticks(2);
    EXPECT_EQ(channel().period, 4480);
}

// A note whose real note (the note plus the sample's relative note, 0-based)
// falls outside -1..118: FT2 drops it, the instrument number next to it still
// resetting the channel, and plays -1 as 0; by the system's rule every note
// plays, its real note taken modulo 256.
TEST_P(Profiles, NoteOutsideTheRange) {
    struct Case {
        uint8_t cellNote;
        int8_t relativeNote;
        bool dropped;  // in FT2
        uint8_t ft2RealNote;
    } cases[] = {{89, 30, false, 118}, {90, 30, true, 0}, {96, 30, true, 0},
                 {3, -2, false, 0},    {2, -2, false, 0}, {1, -2, true, 0}};
    for (const Case& c : cases) {
        XmModule module = fixture(2);
        module.instruments[0].samples[0].relativeNote = c.relativeNote;
        cell(module, 0, 0, 0) = {C4, 1, 0x20, 0, 0};  // volume 16
        cell(module, 0, 1, 0) = {c.cellNote, 1, 0, 0, 0};
        start(module);
        ticks(6);
        const Voice* sounding = channel().voice;  // a new note moves the channel to the twin voice
        ticks(1);
        bool dropped = ft2() && c.dropped;
        EXPECT_EQ(channel().note, dropped ? C4 - 1 : c.cellNote - 1) << int(c.cellNote);
        EXPECT_EQ(channel().volume, 64) << int(c.cellNote);
        if (dropped) {
            EXPECT_EQ(channel().voice, sounding) << int(c.cellNote);
        } else {
            EXPECT_NE(channel().voice, sounding) << int(c.cellNote);
            uint8_t realNote = ft2() ? c.ft2RealNote : static_cast<uint8_t>(c.cellNote - 1 + c.relativeNote);
            EXPECT_EQ(channel().realNote, realNote) << int(c.cellNote);
        }
        releaseSong(song);
        song = nullptr;
    }
}

// A key-off with another instrument's number, then a note without one: by the
// system's rule the number selected that instrument, settings and sample
// alike. FT2 kept the instrument's settings (here its fade-out) but took the
// note's sample from the number it had seen.
TEST_P(Profiles, SampleFromTheNamedInstrument) {
    XmModule module = fixture(3);
    module.instruments[0].fadeout = 100;
    XmSample other = loop64();
    other.relativeNote = 12;
    int second = addInstrument(module, other);
    module.instruments[second - 1].fadeout = 1000;
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {KeyOffCell, 2, 0, 0, 0};
    cell(module, 0, 2, 0) = {C4, 0, 0, 0, 0};
    start(module);
    ticks(12);
    int32_t fadeout = channel().fadeoutVolume;
    ticks(1);
    EXPECT_EQ(voice().sample, song->instruments[1].samples[0]);
    EXPECT_EQ(channel().realNote, C4 - 1 + 12);
    EXPECT_EQ(channel().instrument, ft2() ? 0 : 1);
    EXPECT_EQ(fadeout - channel().fadeoutVolume, ft2() ? 200 : 2000);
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

// Three channels playing at full volume; G20 (half) on the middle one in row 1,
// then H01 (down one a tick) there in row 2. By the system's rule only a
// channel's volume update takes the global volume: the set updates its own
// channel and those to its right, the slide none until the next row. In FT2
// each channel takes it at the start of its turn: the channels to the right on
// the same tick, the command's own and those to its left one tick later.
TEST_P(Profiles, GlobalVolumeChannelByChannel) {
    XmModule module = fixture(3, 3);
    for (int c = 0; c < 3; c++) cell(module, 0, 0, c) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 1) = {0, 0, 0, 0x10, 0x20};
    cell(module, 0, 2, 1) = {0, 0, 0, 0x11, 0x01};
    start(module);
    ticks(6);
    auto gains = [&] { return std::vector<int32_t>{voice(0).volume, voice(1).volume, voice(2).volume}; };
    std::vector<std::vector<int32_t>> heard;
    for (int t = 0; t < 9; t++) {
        ticks(1);
        if (t == 0 || t == 1 || t == 6 || t == 7 || t == 8) heard.push_back(gains());
    }
    // Row 1 ticks 0 and 1, row 2 ticks 0, 1 and 2 (global 32, 32, 31, 30).
    std::vector<std::vector<int32_t>> intro = {{128, 64, 64}, {128, 64, 64}, {64, 64, 64}, {64, 64, 64}, {64, 64, 64}};
    std::vector<std::vector<int32_t>> ft2Gains = {
        {128, 128, 64}, {64, 64, 64}, {64, 64, 64}, {64, 64, 62}, {62, 62, 60}};
    EXPECT_EQ(heard, ft2() ? ft2Gains : intro);
}

// A break in channel 0 and a loop's jump in channel 1 on row 2 (the loop
// starts on row 1), speed 1. By the system's rule the break takes the song to
// row 0 of the next pattern; in FT2 the jump only names the row, and the break
// enters the next pattern at it.
TEST_P(Profiles, PatternLoopWithBreak) {
    XmModule module = fixture(4, 2);
    module.speed = 1;
    module.orders = {0, 1};
    addPattern(module, 4);
    cell(module, 0, 1, 1) = {0, 0, 0, 0x0E, 0x60};
    cell(module, 0, 2, 0) = {0, 0, 0, 0x0D, 0x00};
    cell(module, 0, 2, 1) = {0, 0, 0, 0x0E, 0x61};
    start(module);
    ticks(4);
    EXPECT_EQ(song->order, 1);
    EXPECT_EQ(song->row, ft2() ? 1 : 0);
}

// R13 (every third tick, the volume down by 1 at each retrigger) on rows 0
// and 1 at speed 6: the ticks on which the note retriggers. By the system's
// rule tick 3 of each row; FT2 counts from the note's own tick and on through
// the next row tick (2, 5, 8, 11), also where the channel had no interval
// before (the note's restart counted 0). FT2 leaves the row tick out of the
// count where its volume column value is not 0 after the column's row-tick
// part: a set-volume above 0, a set-panning or vibrato speed above 0, a fine
// slide that leaves a volume, a slide (counted: an empty column, a volume 0,
// a vibrato speed 0, a panning 0). An instrument number starts the count
// again, a note without one does not (row 1 of "note alone", whose note
// starts a voice on tick 6, counts on).
TEST_P(Profiles, MultiRetriggerCount) {
    const XmCell retrig = {0, 0, 0, 0x1B, 0x13};
    const XmCell first = {C4, 1, 0, 0x1B, 0x13};
    auto column = [](uint8_t volume) { return XmCell{0, 0, volume, 0x1B, 0x13}; };
    struct Case {
        const char* name;
        XmCell first;
        XmCell second;
        std::vector<int> intro;
        std::vector<int> ft2;
    } cases[] = {
        {"runs on", first, retrig, {3, 9}, {2, 5, 8, 11}},
        {"no interval before", {C4, 1, 0, 0, 0}, retrig, {9}, {8, 11}},
        {"set volume", first, column(0x50), {3, 9}, {2, 5, 9}},
        {"set volume 0", first, column(0x10), {3, 9}, {2, 5, 8, 11}},
        {"fine slide up", first, column(0x91), {3, 9}, {2, 5, 9}},
        {"volume slide", first, column(0x61), {3, 9}, {2, 5, 9}},
        {"vibrato speed 0", first, column(0xA0), {3, 9}, {2, 5, 8, 11}},
        {"vibrato speed 2", first, column(0xA2), {3, 9}, {2, 5, 9}},
        {"set panning 0", first, column(0xC0), {3, 9}, {2, 5, 8, 11}},
        {"set panning 8", first, column(0xC8), {3, 9}, {2, 5, 9}},
        {"note and set volume", {C4, 1, 0x50, 0x1B, 0x13}, retrig, {3, 9}, {3, 6, 9}},
        {"instrument", {C4, 1, 0, 0x1B, 0x14}, {0, 1, 0, 0x1B, 0x14}, {4, 10}, {3, 9}},
        {"note alone", {C4, 1, 0, 0x1B, 0x14}, {C4, 0, 0, 0x1B, 0x14}, {4, 6, 10}, {3, 6, 7, 11}},
        // No interval yet (R10, then R00): FT2 retriggers on every counted tick,
        // the row ticks included unless the column keeps them out; the
        // system's rule never does.
        {"no interval yet", {C4, 1, 0, 0x1B, 0x10}, {0, 0, 0, 0x1B, 0x00}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"no interval yet, set volume",
         {C4, 1, 0, 0x1B, 0x10},
         {0, 0, 0x50, 0x1B, 0x00},
         {},
         {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        XmModule module = fixture(2);
        cell(module, 0, 0, 0) = c.first;
        cell(module, 0, 1, 0) = c.second;
        start(module);
        // A retrigger starts the note on a fresh voice (the old one ramps out).
        std::vector<int> retriggers;
        ticks(1);
        const Voice* sounding = channel().voice;
        for (int tick = 1; tick < 12; tick++) {
            ticks(1);
            if (channel().voice != sounding) retriggers.push_back(tick);
            sounding = channel().voice;
        }
        EXPECT_EQ(retriggers, ft2() ? c.ft2 : c.intro) << c.name;
        releaseSong(song);
        song = nullptr;
    }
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
        const int32_t fine = voice().fineVolume;
        EXPECT_EQ(voice().leftVolume, static_cast<int32_t>(fine * 0.8660254037844386 + 0.5));
        EXPECT_EQ(voice().rightVolume, static_cast<int32_t>(fine * 0.5 + 0.5));
    } else {
        EXPECT_EQ(voice().leftVolume, (255 - 64) * gain / 255 * 256);
        EXPECT_EQ(voice().rightVolume, gain * 64 / 255 * 256);
    }
}

// The sum of the magnitudes of each side over frames 1024..2047 of the mix of
// the voices as they stand (the gain ramp of a note start is long over).
void mixedLevels(double& left, double& right) {
    std::vector<float> frames(2 * 2048, 0.0f);
    mixVoices(frames.data(), 2048);
    left = right = 0;
    for (int k = 1024; k < 2048; k++) {
        left += frames[2 * k] < 0 ? -frames[2 * k] : frames[2 * k];
        right += frames[2 * k + 1] < 0 ? -frames[2 * k + 1] : frames[2 * k + 1];
    }
}

// A quiet note near the right: volume 1 (a gain of 255/128) at panning 200.
// The intro profile's whole gains give its left side 55 x 2 / 255 = 0, so
// only the right is heard; FT2's gains, to 1/256, keep the left side, at the
// square-root law's share of the right, sqrt(56 / 200).
TEST_P(Profiles, QuietPannedNoteKeepsBothSides) {
    XmModule module = fixture(1);
    cell(module, 0, 0, 0) = {C4, 1, 0x11, 0x08, 200};
    start(module);
    ticks(1);
    ASSERT_EQ(voice().volume, 2);
    double left, right;
    mixedLevels(left, right);
    EXPECT_GT(right, 0.0);
    if (ft2()) {
        EXPECT_EQ(voice().fineVolume, 510);  // 255/128 x 256
        EXPECT_EQ(voice().leftVolume, 239);
        EXPECT_EQ(voice().rightVolume, 451);
        EXPECT_NEAR(left / right, 0.5292, 0.002);
    } else {
        EXPECT_EQ(voice().leftVolume, 0);
        EXPECT_EQ(voice().rightVolume, 256);
        EXPECT_EQ(left, 0.0);
    }
}

// A quiet centred note fading out after a key-off (volume 4, a gain of
// 255/32 at full fade-out volume; fade-out 256 of 65536 a tick). With whole
// gains the sides are 127 x g / 255 and 128 x g / 255: the left ends when the
// gain falls below 5/2 (g = 2), 80 ticks before the fade-out does, the right
// below 3/2, 48 ticks before. FT2's finer gains keep both sides while the
// fade-out volume is above 0.
TEST_P(Profiles, FadingNoteSoundsToTheEndOfItsFadeOut) {
    XmModule module = fixture(64);
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {1, 64}});
    module.instruments[0].fadeout = 128;  // the loader doubles it
    cell(module, 0, 0, 0) = {C4, 1, 0x14, 0, 0};
    cell(module, 0, 1, 0) = {KeyOffCell, 0, 0, 0, 0};
    start(module);
    ticks(6);
    int fading = 0, leftHeard = 0, rightHeard = 0;
    for (int t = 0; t < 300; t++) {
        ticks(1);
        if (channel().fadeoutVolume > 0) fading = t + 1;
        if (voice().leftVolume > 0) leftHeard = t + 1;
        if (voice().rightVolume > 0) rightHeard = t + 1;
    }
    EXPECT_EQ(fading, 255);
    EXPECT_EQ(leftHeard, ft2() ? 255 : 175);
    EXPECT_EQ(rightHeard, ft2() ? 255 : 207);
    double left, right;
    mixedLevels(left, right);
    EXPECT_EQ(left + right, 0.0) << "the faded note is silent";
}

// A volume envelope falling from 64 to 0 over four ticks, then C20 and the
// fall's end. FT2 reaches each envelope step over the whole tick; a new note,
// a set-volume command and a fall to silence take the short ramp (0), as
// every change does by the system's rule.
TEST_P(Profiles, GainRampsOverTheTick) {
    XmModule module = fixture(2);
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {4, 32}, {9, 0}});
    module.instruments[0].volumeEnvelope.type = 1;
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {0, 0, 0, 0x0C, 0x20};
    start(module);
    ticks(1);
    EXPECT_EQ(voice().rampLength, 0);  // the note's start
    ticks(1);
    EXPECT_EQ(channel().volEnvValue, 56);
    EXPECT_EQ(voice().rampLength, ft2() ? song->samplesPerTick : 0);
    ticks(5);
    EXPECT_EQ(channel().volume, 32);
    EXPECT_EQ(voice().rampLength, 0);  // C20
    ticks(1);
    EXPECT_EQ(voice().rampLength, ft2() ? song->samplesPerTick : 0);
    ticks(3);
    EXPECT_EQ(channel().volEnvValue, 0);
    EXPECT_EQ(voice().volume, 0);
    EXPECT_EQ(voice().rampLength, 0);  // silence
}

// K02 next to a note whose volume envelope holds at its sustain point. By
// the system's rule the key-off comes on the row tick, before the envelope's
// first step, so the envelope is at its next point on tick 1. In FT2 it
// comes on tick 2, and that tick's envelope step already sees it: the
// envelope leaves the sustain on tick 2 and reaches the next point on tick 3.
TEST_P(Profiles, KeyOffEffectReleasesTheEnvelopeOnItsTick) {
    XmModule module = fixture(1);
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {1, 32}});
    module.instruments[0].volumeEnvelope.type = 3;  // on, sustain at point 0
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x14, 0x02};
    start(module);
    ticks(2);
    EXPECT_EQ(channel().volEnvValue, ft2() ? 64 : 32);
    ticks(1);
    EXPECT_EQ(channel().keyReleased, 1);
    EXPECT_EQ(channel().volEnvValue, ft2() ? 64 : 32);
    ticks(1);
    EXPECT_EQ(channel().volEnvValue, 32);
}

// A panning envelope with its sustain at point 1 (tick 2), released by a
// key-off either after it reached the point (row 1) or on the tick it does
// (K02). By the system's rule both key-offs release it; in FT2 the first
// leaves it at the sustain point for good.
TEST_P(Profiles, PanningSustainAfterTheKeyOff) {
    struct Case {
        XmCell keyOff;
        bool heldForGood;
    };
    const Case cases[] = {{{KeyOffCell, 0, 0, 0, 0}, true}, {{0, 0, 0, 0x14, 0x02}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heldForGood ? "key-off after the sustain point" : "key-off on its tick");
        XmModule module = fixture(4);
        module.speed = 3;
        XmEnvelope& envelope = module.instruments[0].panningEnvelope;
        setEnvelope(envelope, {{0, 32}, {2, 0}, {4, 64}});
        envelope.type = 3;  // on, sustain
        envelope.sustainPoint = 1;
        cell(module, 0, 0, 0) = {C4, 1, 0, c.keyOff.effect, c.keyOff.effectParam};
        cell(module, 0, 1, 0) = c.heldForGood ? c.keyOff : XmCell{};
        start(module);
        ticks(3);
        EXPECT_EQ(channel().panEnvValue, 0);
        ticks(4);
        EXPECT_EQ(channel().keyReleased, 1);
        EXPECT_EQ(channel().panEnvValue, c.heldForGood && ft2() ? 0 : 64);
    }
}

// A key-off held back by ED1, next to a note whose volume envelope has
// ended. By the system's rule the key-off is read on the row tick, which
// releases the key, and on tick 1 the delay starts the note again (on the
// channel's other voice). In FT2 the key-off waits for tick 1, where it
// starts the envelopes again with the key down; the note plays on.
TEST_P(Profiles, DelayedKeyOffRestartsTheEnvelopes) {
    XmModule module = fixture(2);
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {2, 16}});
    module.instruments[0].fadeout = 1000;
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {KeyOffCell, 0, 0, 0x0E, 0xD1};
    start(module);
    ticks(6);
    EXPECT_EQ(channel().volEnvValue, 16);
    EXPECT_EQ(channel().volEnvDone, 1);
    const Voice* sounding = channel().voice;
    ticks(1);
    EXPECT_EQ(channel().keyReleased, ft2() ? 0 : 1);
    ticks(1);
    EXPECT_EQ(channel().keyReleased, 0);
    EXPECT_EQ(channel().volEnvValue, 64);
    EXPECT_EQ(channel().fadeoutVolume, 65536);
    EXPECT_EQ(channel().voice == sounding, ft2());
}

// A drum whose volume envelope of one point (48) is on, with a key-off on
// row 1 and no fade-out. By the system's rule the envelope is off, so the
// key-off cuts the note; FT2 plays the envelope, and the note rings on at 48.
TEST_P(Profiles, OnePointEnvelope) {
    XmModule module = fixture(3);
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 48}});
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {KeyOffCell, 0, 0, 0, 0};
    start(module);
    ticks(1);
    EXPECT_EQ(channel().volEnvValue, ft2() ? 48 : 64);
    ticks(12);
    EXPECT_EQ(channel().keyReleased, 1);
    EXPECT_EQ(channel().volume, 64);
    EXPECT_EQ(channel().volEnvValue, ft2() ? 48 : 0);
    if (ft2())
        EXPECT_GT(voice().volume, 0);
    else
        EXPECT_EQ(voice().volume, 0);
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
// semitone; in FT2 the note nearest the period plus the semitones, and from
// two sixteenths of a semitone below C-8 up the sixteenth just below C-8
// (1540, FT2's table read one entry short of C-8). B-7 with relative note 12
// is note 107 (period 832): 033 reaches for 110 and gets 1540; B-7 at
// finetune -24 plus 1 is C-8 three sixteenths low (1548), which plays; at -16
// it is two low and plays 1540 too. After 5 ticks of 105 (period 4508) the nearest
// note lies 2 above C-4 (4480), and 044 plays 4 above that (4224).
TEST_P(Profiles, ArpeggioNotes) {
    struct Case {
        uint8_t note;
        int8_t relativeNote;
        uint8_t slide;
        uint8_t arpeggio;
        int32_t base;
        int8_t finetune;
        int32_t intro, ft2;
    };
    const Case cases[] = {{96, 12, 0, 0x33, 832, 0, 192, 832 - 1540},
                          {C4, 0, 0x05, 0x44, 4508, 0, 256, 4508 - 4224},
                          {96, 0, 0, 0x11, 1612, -24, 64, 1612 - 1548},
                          {96, 0, 0, 0x11, 1608, -16, 64, 1608 - 1540}};
    for (const Case& c : cases) {
        XmModule module = fixture(2);
        module.instruments[0].samples[0].relativeNote = c.relativeNote;
        module.instruments[0].samples[0].finetune = c.finetune;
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

// A note's period at a finetune: in linear mode the finetune halved (toward
// 0) by the system's rule, in FT2 four periods for each of its upper five
// bits (finetune >> 3, rounded down: -1 is a whole sixteenth of a semitone
// down, 7 none); in Amiga mode by the system's rule a straight line between the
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
    const Case cases[] = {{1, C4, 7, 4605, 4608},   {1, C4, -1, 4608, 4612}, {1, C4, -45, 4630, 4632},
                          {1, C4, 127, 4545, 4548}, {1, C4, 8, 4604, 4604},  {0, D4, 0, 1525, 1524},
                          {0, D4, 56, 1488, 1487},  {0, C4, -8, 1718, 1724}};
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

// E5x beside C-4 on a sample of finetune -32, then a tone portamento's C-4,
// then E50 alone, then a bare C-4 (linear periods: 4608 - finetune / 2). In
// FT2 the note beside E5F plays at finetune 112, the portamento aims at the
// finetune the channel plays, E50 without a note does nothing and the bare note
// takes the sample's -32 again. By the system's rule E5x sets the sample's
// finetune to x from the next note on: 15 for the portamento's target, then 0.
TEST_P(Profiles, SetFinetune) {
    XmModule module = fixture(4);
    module.instruments[0].samples[0].finetune = -32;
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x0E, 0x5F};
    cell(module, 0, 1, 0) = {C4, 0, 0, 0x03, 0x10};
    cell(module, 0, 2, 0) = {0, 1, 0, 0x0E, 0x50};
    cell(module, 0, 3, 0) = {C4, 0, 0, 0, 0};
    start(module);
    std::vector<int32_t> periods;
    for (int row = 0; row < 4; row++) {
        ticks(1);
        periods.push_back(row == 1 ? channel().portaTarget : channel().notePeriod);
        ticks(5);
    }
    std::vector<int32_t> intro = {4624, 4601, 4601, 4608};
    std::vector<int32_t> ft2Periods = {4552, 4552, 4552, 4624};
    EXPECT_EQ(periods, ft2() ? ft2Periods : intro);
}

// R63, R10, R02 on three rows at speed 6, from volume 64. FT2's volume code
// 6 takes 11/16 of the volume (each part rounded down: 64, 44, 29), and each
// nibble keeps its own memory: R10 slides by 1 at the remembered interval of
// 3 (28, 27), R02 by the remembered code 1 every second tick (26, 25, 24). By
// the system's rule code 6 takes two thirds (42, on tick 3), and R10 and R02
// set both nibbles: R10 no interval, R02 no volume change.
TEST_P(Profiles, MultiRetriggerVolumeCodeAndMemories) {
    XmModule module = fixture(3);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x1B, 0x63};
    cell(module, 0, 1, 0) = {0, 0, 0, 0x1B, 0x10};
    cell(module, 0, 2, 0) = {0, 0, 0, 0x1B, 0x02};
    start(module);
    ticks(3);
    EXPECT_EQ(channel().volume, ft2() ? 44 : 64);
    ticks(3);
    EXPECT_EQ(channel().volume, ft2() ? 29 : 42);
    ticks(6);
    EXPECT_EQ(channel().volume, ft2() ? 27 : 42);
    ticks(6);
    EXPECT_EQ(channel().volume, ft2() ? 24 : 42);
}

// E93 on a note, a slide up (row 1: 108, five ticks of 32 periods), then E90
// on a row without a note. In FT2, E90 plays the last note again on the row
// tick (the period back to the note's, the voice started anew) and only
// there: it takes nothing from E93. By the system's rule E90 does nothing. A
// note start moves the channel to its twin voice.
TEST_P(Profiles, RetriggerWithoutParameter) {
    XmModule module = fixture(3);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x0E, 0x93};
    cell(module, 0, 1, 0) = {0, 0, 0, 0x01, 0x08};
    cell(module, 0, 2, 0) = {0, 0, 0, 0x0E, 0x90};
    start(module);
    ticks(12);
    EXPECT_EQ(channel().period, 4608 - 160);
    Voice* before = channel().voice;
    ticks(1);
    EXPECT_EQ(channel().period, ft2() ? 4608 : 4608 - 160);
    EXPECT_EQ(channel().voice != before, ft2());
    std::vector<int> starts;  // the later ticks of row 2 whose note starts anew
    for (int t = 1; t < 6; t++) {
        before = channel().voice;
        ticks(1);
        if (channel().voice != before) starts.push_back(t);
    }
    EXPECT_EQ(starts, std::vector<int>{});
}

// C-4, then E-4 with the volume column's portamento F1 (which reaches it),
// then D-4 with F4 and E90. FT2 skips the column's portamento beside E90:
// D-4 plays on a new voice, and its later ticks slide it back to E-4, the
// target F1 set, at F1's speed. By the system's rule the column's note sets
// the period without a new voice and aims at D-4, and E90 does nothing.
TEST_P(Profiles, RetriggerWithoutParameterBesideAColumnPortamento) {
    const int32_t d4 = 4608 - 2 * 64, e4 = 4608 - 4 * 64;
    XmModule module = fixture(3);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {C4 + 4, 0, 0xF1, 0, 0};
    cell(module, 0, 2, 0) = {D4, 0, 0xF4, 0x0E, 0x90};
    start(module);
    ticks(12);
    EXPECT_EQ(channel().period, e4);
    const Voice* before = channel().voice;
    ticks(1);
    EXPECT_EQ(channel().period, d4);
    EXPECT_EQ(channel().voice != before, ft2());
    ticks(5);
    EXPECT_EQ(channel().period, ft2() ? e4 : d4);
}

// A channel that has played no note: E90 has nothing to start again.
TEST_P(Profiles, RetriggerWithoutParameterBeforeAnyNote) {
    XmModule module = fixture(1);
    cell(module, 0, 0, 0) = {0, 0, 0, 0x0E, 0x90};
    start(module);
    ticks(1);
    EXPECT_EQ(voice().sample, nullptr);
    EXPECT_EQ(channel().updateFlags & Trigger, 0);
}

// EA4, EB2, then EA0 and EB0 from volume 32: FT2 keeps one memory for each
// (36, 34, 38, 36), the system's rule one for both (36, 34, 36, 34).
TEST_P(Profiles, FineVolumeSlideMemories) {
    XmModule module = fixture(4);
    cell(module, 0, 0, 0) = {C4, 1, 0x30, 0x0E, 0xA4};
    cell(module, 0, 1, 0) = {0, 0, 0, 0x0E, 0xB2};
    cell(module, 0, 2, 0) = {0, 0, 0, 0x0E, 0xA0};
    cell(module, 0, 3, 0) = {0, 0, 0, 0x0E, 0xB0};
    start(module);
    std::vector<int32_t> volumes;
    for (int row = 0; row < 4; row++) {
        ticks(1);
        volumes.push_back(channel().volume);
        ticks(5);
    }
    EXPECT_EQ(volumes, ft2() ? std::vector<int32_t>({36, 34, 38, 36}) : std::vector<int32_t>({36, 34, 36, 34}));
}

// L08 on a note whose panning envelope falls from 64 to 0 over 16 ticks
// (4 a tick), with a volume envelope whose bits vary. FT2 puts the panning
// envelope at tick 8 (value 32) only where the volume envelope's sustain bit
// is set, even with that envelope off; by the system's rule Lxx leaves the
// panning envelope alone (64 on the row tick).
TEST_P(Profiles, EnvelopePositionMovesThePanningEnvelope) {
    struct Case {
        uint8_t volumeType;
        int moves;
    };
    for (Case c : {Case{1, 0}, Case{3, 1}, Case{2, 1}, Case{5, 0}}) {
        XmModule module = fixture(1);
        setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {32, 64}});
        module.instruments[0].volumeEnvelope.type = c.volumeType;
        setEnvelope(module.instruments[0].panningEnvelope, {{0, 64}, {16, 0}});
        cell(module, 0, 0, 0) = {C4, 1, 0, 0x15, 0x08};
        start(module);
        ticks(1);
        EXPECT_EQ(channel().panEnvValue, ft2() && c.moves ? 32 : 64) << "volume envelope type " << int{c.volumeType};
        ticks(1);
        EXPECT_EQ(channel().panEnvValue, ft2() && c.moves ? 28 : 60) << "volume envelope type " << int{c.volumeType};
        releaseSong(song);
        song = nullptr;
    }
}

// The auto-vibrato's period offsets on the first ticks of a note (linear:
// positive raises the pitch). By the system's rule the first tick reads the
// waveform at phase 0 and the sweep scales the product by the ticks swept;
// FT2 moves the phase on by the rate first, adds waveform x amplitude / 16384
// rounded down (its sine starting downward in period), and grows the
// amplitude by depth x 256 / sweep a tick, held once the key is released.
TEST_P(Profiles, AutoVibrato) {
    struct Case {
        const char* name;
        uint16_t flags;
        uint8_t type, depth, rate, sweep;
        int keyOffRow;  // -1: none
        std::vector<int32_t> intro, ft2;
    };
    const Case cases[] = {
        {"sine", 1, 0, 6, 20, 0, -1, {0, 2, 4}, {3, 5, 6}},
        {"ramp down", 1, 3, 8, 16, 0, -1, {0, 1, 2}, {1, 2, 3}},
        {"square, Amiga", 0, 1, 4, 100, 0, -1, {4, 4, -4}, {-4, 4, -4}},
        {"sweep", 1, 0, 6, 20, 4, -1, {0, 0, 2, 4, 5, 3}, {1, 3, 5, 6, 4, 2}},
        {"sweep held by a key-off", 1, 0, 15, 20, 16, 1, {0, 0, 1, 2, 3, 3}, {1, 2, 2, 2, 2, 1}},
    };
    for (const Case& c : cases) {
        XmModule module = fixture(3);
        module.speed = 2;
        module.flags = c.flags;
        XmInstrument& instrument = module.instruments[0];
        setEnvelope(instrument.volumeEnvelope, {{0, 64}, {8, 64}});  // a key-off keeps the note sounding
        instrument.vibratoType = c.type;
        instrument.vibratoDepth = c.depth;
        instrument.vibratoRate = c.rate;
        instrument.vibratoSweep = c.sweep;
        cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
        if (c.keyOffRow >= 0) cell(module, 0, c.keyOffRow, 0) = {KeyOffCell, 0, 0, 0, 0};
        start(module);
        std::vector<int32_t> deltas;
        for (size_t t = 0; t < c.ft2.size(); t++) {
            ticks(1);
            deltas.push_back(channel().periodDelta);
        }
        EXPECT_EQ(deltas, ft2() ? c.ft2 : c.intro) << c.name;
        releaseSong(song);
        song = nullptr;
    }
}

// T03 on row 0 mutes the note from tick 2 on; row 1 holds cell X, and the
// note is heard again on row 1 (checked on its second tick) where X ends the
// mute (muted on row 0's third tick in both profiles). In FT2 the volume commands and an instrument number do (the volume
// column's set-volume, slides and fine slides, Axy, 5xy, 6xy, Cxx, EAx, EBx),
// other cells leave the note muted; by the system's rule the tremor's mute
// ends with the effect whatever follows.
TEST_P(Profiles, TremorMuteEndsOnVolumeCommands) {
    struct Case {
        const char* name;
        XmCell cell;
        int unmutes;
    };
    const Case cases[] = {
        {"volume column set-volume", {0, 0, 0x30, 0, 0}, 1},
        {"volume column set-volume 64", {0, 0, 0x50, 0, 0}, 1},
        {"volume column slide down", {0, 0, 0x61, 0, 0}, 1},
        {"volume column fine slide down", {0, 0, 0x81, 0, 0}, 1},
        {"instrument number", {0, 1, 0, 0, 0}, 1},
        {"Axy", {0, 0, 0, 0x0A, 0x01}, 1},
        {"5xy", {0, 0, 0, 0x05, 0x01}, 1},
        {"6xy", {0, 0, 0, 0x06, 0x01}, 1},
        {"Cxx", {0, 0, 0, 0x0C, 0x20}, 1},
        {"EAx", {0, 0, 0, 0x0E, 0xA1}, 1},
        {"EBx", {0, 0, 0, 0x0E, 0xB1}, 1},
        {"empty cell", {0, 0, 0, 0, 0}, 0},
        {"4xy", {0, 0, 0, 0x04, 0x11}, 0},
        {"volume column vibrato depth", {0, 0, 0xB1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        XmModule module = fixture(2);
        cell(module, 0, 0, 0) = {C4, 1, 0, 0x1D, 0x03};
        cell(module, 0, 1, 0) = c.cell;
        start(module);
        ticks(3);
        EXPECT_EQ(voice().volume, 0) << c.name << ": muted on row 0's third tick";
        ticks(5);
        EXPECT_EQ(voice().volume > 0, !ft2() || c.unmutes) << c.name;
        releaseSong(song);
        song = nullptr;
    }
}

// The Amiga arpeggio from a period midway between two notes: C-4 (1712) slid
// up by 10C at speed 2 (one tick of 48) to 1664, halfway to C#4 (1616). FT2
// counts the arpeggio's 037 from the higher note of the tie, so its +3 is E-4
// (1356); by the system's rule the 3 semitones are added to the slid period
// as C-4 to D#4 moves (1440 - 1712).
TEST_P(Profiles, AmigaArpeggioFromATie) {
    XmModule module = fixture(2);
    module.speed = 2;
    module.flags = 0;
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x01, 0x0C};
    cell(module, 0, 1, 0) = {0, 0, 0, 0x00, 0x37};
    start(module);
    ticks(3);
    EXPECT_EQ(channel().period, 1664);
    ticks(1);
    EXPECT_EQ(channel().periodDelta, ft2() ? 1356 - 1664 : 1440 - 1712);
}

// EDy under a pattern delay (EE1 beside it: the row plays twice). FT2 plays
// the held cell on tick 2 of each repetition; by the system's rule the note
// starts once, on tick 2 of the row. A note start gives the silent voice a
// sample, or moves the channel from a sounding one to its twin.
TEST_P(Profiles, NoteDelayUnderAPatternDelay) {
    XmModule module = fixture(2, 2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x0E, 0xD2};
    cell(module, 0, 0, 1) = {0, 0, 0, 0x0E, 0xE1};
    start(module);
    std::vector<int> starts;
    for (int t = 0; t < 12; t++) {
        Voice* before = channel().voice;
        const Sample* sounding = before->sample;
        ticks(1);
        if (channel().voice != before || (!sounding && channel().voice->sample)) starts.push_back(t);
    }
    EXPECT_EQ(starts, ft2() ? std::vector<int>({2, 8}) : std::vector<int>({2}));
}

// A voice let go by a new note falls silent over the output's short ramp,
// also where its last change (here a volume slide) took FT2's tick-long ramp.
TEST_P(Profiles, LetGoVoiceTakesTheShortRamp) {
    XmModule module = fixture(2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x0A, 0x01};
    cell(module, 0, 1, 0) = {D4, 1, 0, 0, 0};
    start(module);
    ticks(6);
    Voice* old = channel().voice;
    EXPECT_EQ(old->rampLength, ft2() ? song->samplesPerTick : 0);
    ticks(1);
    ASSERT_NE(channel().voice, old);
    EXPECT_EQ(old->volume, 0);
    EXPECT_EQ(old->rampLength, 0);
    EXPECT_EQ(channel().voice->rampLength, 0);
}

// The volume column's slides on the row tick and the five later ticks of a
// note (panning 128 unless the sample says otherwise, volume 64). By the
// system's rule they slide on the row tick too and the channel's panning
// runs past the ends; FT2 slides on the later ticks only, keeps the panning
// within 0..255, and takes D0 for a slide to hard left (E0 does nothing).
TEST_P(Profiles, VolumeColumnSlides) {
    struct Case {
        const char* name;
        uint8_t panning, volumeByte;
        int32_t introRow, introLast, ft2Row, ft2Last;  // panning, or volume for 6x
    };
    const Case cases[] = {
        {"D4", 128, 0xD4, 124, 104, 128, 108},        {"D0", 128, 0xD0, 128, 128, 128, 0},
        {"D4 near the left", 2, 0xD4, -2, -22, 2, 0}, {"E4 near the right", 250, 0xE4, 254, 274, 250, 255},
        {"E0", 128, 0xE0, 128, 128, 128, 128},        {"62", 128, 0x62, 62, 52, 64, 54},
    };
    for (const Case& c : cases) {
        XmModule module = makeModule(1);
        addPattern(module, 1);
        addInstrument(module, loop64(c.panning));
        cell(module, 0, 0, 0) = {C4, 1, c.volumeByte, 0, 0};
        start(module);
        auto value = [&] { return c.volumeByte < 0x70 ? channel().volume : channel().panning; };
        ticks(1);
        EXPECT_EQ(value(), ft2() ? c.ft2Row : c.introRow) << c.name << ", row tick";
        ticks(5);
        EXPECT_EQ(value(), ft2() ? c.ft2Last : c.introLast) << c.name << ", last tick";
        releaseSong(song);
        song = nullptr;
    }
}

// C-5 with the volume column's M2 (32 x 4 periods a tick) and 301 beside it,
// from C-4 (4608 to 3840). FT2 takes M2's speed and ignores 301's parameter,
// and both columns slide on each later tick (256 a tick); by the system's rule
// 301 sets the speed after M2 (4 a tick, twice).
TEST_P(Profiles, VolumeColumnPortamentoBesideTonePortamento) {
    XmModule module = fixture(2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {61, 0, 0xF2, 0x03, 0x01};
    start(module);
    ticks(8);
    EXPECT_EQ(channel().period, ft2() ? 4608 - 256 : 4608 - 8);
    ticks(1);
    EXPECT_EQ(channel().period, ft2() ? 4608 - 512 : 4608 - 16);
}

// A tone portamento beside a note delay. Row 1 aims C-4 at D-4 (4480) with
// 301 (4 a tick: 4588 by the row's end). Row 2 holds C-5 with M0 back to tick
// 2: in FT2 the column's portamento goes on toward the old target on ticks 1
// and 2, the held note then plays at its own pitch (3840), and on tick 3 the
// portamento, still moving down, finds itself past the target and takes it
// at once. By the system's rule the note sets the period on tick 2 and aims
// the portamento at itself.
TEST_P(Profiles, TonePortamentoBesideANoteDelay) {
    XmModule module = fixture(3);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {D4, 0, 0, 0x03, 0x01};
    cell(module, 0, 2, 0) = {61, 0, 0xF0, 0x0E, 0xD2};
    start(module);
    ticks(12);
    EXPECT_EQ(channel().period, 4588);
    ticks(3);
    EXPECT_EQ(channel().period, 3840);
    ticks(1);
    EXPECT_EQ(channel().period, ft2() ? 4480 : 3840);
}

// A note delay restarts the volume envelope (64 to 0 over 10 ticks) with or
// without an instrument number beside the note, and on a row without a note:
// the envelope stands at its start again on the delay tick, in both profiles
// (by the system's rule an instrument number restarts it on the row tick
// already).
TEST_P(Profiles, NoteDelayRestartsTheEnvelopes) {
    for (XmCell held : {XmCell{D4, 1, 0, 0x0E, 0xD1}, XmCell{D4, 0, 0, 0x0E, 0xD1}, XmCell{0, 0, 0, 0x0E, 0xD1}}) {
        XmModule module = fixture(2);
        setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {10, 0}});
        cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
        cell(module, 0, 1, 0) = held;
        start(module);
        ticks(7);
        if (ft2() || held.instrument == 0) {
            EXPECT_LT(channel().volEnvValue, 32);
        }
        ticks(1);
        EXPECT_EQ(channel().volEnvValue, 64) << "note " << int{held.note} << ", instrument " << int{held.instrument};
    }
}

// The way a tone portamento moves: row 1 aims it (speed 16: 64 a tick) from
// C-4 at D-4 (4480), reached on tick 2; row 2's 210 moves the period down in
// pitch to 4800; row 3's 300 has no note. FT2 still moves up in period (the
// way it went last) and so takes the target at once; by the system's rule it
// comes back from 4800 (4736 after one tick). A second case aims at the
// playing period (C-4 beside 310), which in FT2 fixes the portamento still
// after a slide (114) has moved the period.
TEST_P(Profiles, TonePortamentoDirection) {
    struct Case {
        uint8_t aimed, slide, slideParameter;
        int32_t slid, intro, ft2;
    };
    for (Case c : {Case{D4, 0x02, 0x10, 4800, 4736, 4480}, Case{C4, 0x01, 0x04, 4528, 4592, 4528}}) {
        XmModule module = fixture(4);
        cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
        cell(module, 0, 1, 0) = {c.aimed, 0, 0, 0x03, 0x10};
        cell(module, 0, 2, 0) = {0, 0, 0, c.slide, c.slideParameter};
        cell(module, 0, 3, 0) = {0, 0, 0, 0x03, 0x00};
        start(module);
        ticks(19);
        EXPECT_EQ(channel().period, c.slid) << "aimed at note " << int{c.aimed};
        ticks(1);
        EXPECT_EQ(channel().period, ft2() ? c.ft2 : c.intro) << "aimed at note " << int{c.aimed};
        releaseSong(song);
        song = nullptr;
    }
}

// A tone portamento's note that maps to another sample of the playing
// instrument (sample 0: volume 40, relative note 0 below C-5; sample 1:
// volume 20, relative note 12): the playing sample stays, and the target and
// the instrument number's volume are the playing sample's, in both profiles.
TEST_P(Profiles, TonePortamentoKeepsThePlayingSample) {
    XmModule module = makeModule(1);
    addPattern(module, 2);
    XmSample low = loop64(), high = loop64();
    low.volume = 40;
    high.volume = 20;
    high.relativeNote = 12;
    addInstrument(module, std::vector<XmSample>{low, high});
    for (int n = 60; n < 96; n++) module.instruments[0].sampleMap[n] = 1;
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {73, 1, 0, 0x03, 0x01};  // C-6
    start(module);
    ticks(1);
    const Sample* playing = voice().sample;
    ASSERT_NE(playing, nullptr);
    ticks(6);
    EXPECT_EQ(channel().portaTarget, 7680 - 64 * 72);
    EXPECT_EQ(channel().volume, 40);
    EXPECT_EQ(channel().voice->sample, playing);
}

// Several pattern delays in one row: the rightmost counts, EE0 included (the
// row then plays once).
TEST_P(Profiles, RightmostPatternDelayCounts) {
    struct Case {
        uint8_t left, right;
        int ticksOfRow;
    };
    for (Case c : {Case{0xE2, 0xE0, 6}, Case{0xE0, 0xE2, 18}, Case{0xE1, 0xE3, 24}}) {
        XmModule module = fixture(2, 2);
        cell(module, 0, 0, 0) = {C4, 1, 0, 0x0E, c.left};
        cell(module, 0, 0, 1) = {0, 0, 0, 0x0E, c.right};
        start(module);
        int rowTicks = 0;
        do {
            ticks(1);
            rowTicks++;
        } while (song->row == 0 && rowTicks < 40);
        EXPECT_EQ(rowTicks - 1, c.ticksOfRow) << std::hex << int{c.left} << " " << int{c.right};
        releaseSong(song);
        song = nullptr;
    }
}

// C-0 (period 7680) is 8363 / 16 = 522.6875 Hz. By the system's rule the
// voice steps at the whole hertz (523, 1 cent sharp); FT2's octave shift
// keeps the fraction (the voice's frequency field still names the whole
// hertz), so low octaves keep their pitch.
TEST_P(Profiles, LowOctaveStepResolution) {
    XmModule module = fixture(1);
    cell(module, 0, 0, 0) = {1, 1, 0, 0, 0};
    start(module);
    ticks(1);
    EXPECT_EQ(voice().frequency, 523);
    EXPECT_EQ(voice().step, 0u);
    uint32_t exact = static_cast<uint32_t>(522.6875 / 44100 * 4294967296.0);
    uint32_t whole = static_cast<uint32_t>((uint64_t{523} << 32) / 44100);
    EXPECT_EQ(voice().stepFraction, ft2() ? exact : whole);
}

// A vibrato's offset ends on the next row, also where that row's tone
// portamento (aimed at the playing note, so it does not move) withholds the
// note's pitch: the voice plays C-4's 8363 Hz again on the row tick, in both
// profiles (without an auto-vibrato).
TEST_P(Profiles, VibratoEndsOnATonePortamentoRow) {
    XmModule module = fixture(2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x04, 0x6F};
    cell(module, 0, 1, 0) = {C4, 0, 0, 0x03, 0x00};
    start(module);
    ticks(6);
    EXPECT_NE(voice().frequency, 8363);
    ticks(1);
    EXPECT_EQ(voice().frequency, 8363);
}

// The volume column's A0 and B0 after 4xy set speed 3 and depth 5: by the
// system's rule they set 0, FT2 keeps the vibrato's speed and depth.
TEST_P(Profiles, VolumeColumnVibratoWithoutParameter) {
    XmModule module = fixture(3);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x04, 0x35};
    cell(module, 0, 1, 0) = {0, 0, VolumeColumnVibratoSpeed, 0, 0};
    cell(module, 0, 2, 0) = {0, 0, VolumeColumnVibrato, 0, 0};
    start(module);
    ticks(7);
    EXPECT_EQ(channel().vibratoSpeed, ft2() ? 3 : 0);
    EXPECT_EQ(channel().vibratoDepth, 5);
    ticks(7);
    EXPECT_EQ(channel().vibratoDepth, ft2() ? 5 : 0);
}

// E93 after a slide up (row 0: 108, 4608 to 4448) on a note whose volume
// envelope falls (64 to 0 over 12 ticks): FT2 starts the note anew on tick 3,
// its period back to C-4's and its envelope from the start; by the system's
// rule only the voice starts again, at the slid period with the envelope
// running on.
TEST_P(Profiles, RetriggerStartsTheNoteAnew) {
    XmModule module = fixture(2);
    setEnvelope(module.instruments[0].volumeEnvelope, {{0, 64}, {12, 0}});
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x01, 0x08};
    cell(module, 0, 1, 0) = {0, 0, 0, 0x0E, 0x93};
    start(module);
    ticks(9);
    EXPECT_EQ(channel().period, 4448);
    EXPECT_LT(channel().volEnvValue, 32);
    Voice* before = channel().voice;
    ticks(1);
    EXPECT_NE(channel().voice, before);
    EXPECT_EQ(channel().period, ft2() ? 4608 : 4448);
    EXPECT_EQ(channel().volEnvValue > 48, ft2());
}

// E93 beside an instrument number alone naming instrument 2 (relative note
// +12, volume 32, a flat volume envelope at 32) after C-4 on instrument 1. FT2
// keeps instrument 1 on the row tick and the retrigger on tick 3 takes
// instrument 2: its sample, C-5's period (3840), its envelope; the volume
// stays the one the row tick brought back. By the system's rule the number
// selects instrument 2 on the row tick (its volume and envelope) and the
// retrigger keeps C-4's period.
TEST_P(Profiles, RetriggerTakesTheNamedInstrument) {
    XmModule module = fixture(2);
    XmSample other = loop64();
    other.relativeNote = 12;
    other.volume = 32;
    addInstrument(module, other);
    setEnvelope(module.instruments[1].volumeEnvelope, {{0, 32}, {12, 32}});
    cell(module, 0, 0, 0) = {C4, 1, 0, 0, 0};
    cell(module, 0, 1, 0) = {0, 2, 0, 0x0E, 0x93};
    start(module);
    ticks(7);
    EXPECT_EQ(channel().instrument, ft2() ? 0 : 1);
    ticks(3);
    EXPECT_EQ(channel().instrument, 1);
    EXPECT_EQ(voice().sample, song->instruments[1].samples[0]);
    EXPECT_EQ(channel().period, ft2() ? 3840 : 4608);
    EXPECT_EQ(channel().volEnvValue, 32);
    EXPECT_EQ(channel().volume, ft2() ? 64 : 32);
}

// E94 under a pattern delay (EE1 beside it: the row plays twice, 12 ticks).
// By the system's rule the ticks count on through the repetition (4, 8); FT2
// counts each repetition from 0, so its first tick (6) retriggers, and 10.
TEST_P(Profiles, RetriggerUnderAPatternDelay) {
    XmModule module = fixture(2, 2);
    cell(module, 0, 0, 0) = {C4, 1, 0, 0x0E, 0x94};
    cell(module, 0, 0, 1) = {0, 0, 0, 0x0E, 0xE1};
    start(module);
    ticks(1);
    std::vector<int> starts;
    for (int t = 1; t < 12; t++) {
        Voice* before = channel().voice;
        ticks(1);
        if (channel().voice != before) starts.push_back(t);
    }
    EXPECT_EQ(starts, ft2() ? std::vector<int>({4, 6, 10}) : std::vector<int>({4, 8}));
}

// The volume column's vibrato (speed 4 on row 0, depth 15 on row 1) and a
// row 2 after it: the offset row 1's last tick left, on row 2's row tick and
// its first later tick. FT2 keeps it until something sets the period again
// (a fine slide or a note on the row tick, a slide on the later tick; an
// unrelated effect does not); by the system's rule it ends with its tick.
TEST_P(Profiles, VolumeColumnVibratoOffsetLasts) {
    struct Case {
        const char* name;
        XmCell next;
        bool keptOnRowTick;
        bool keptAfter;
    } cases[] = {
        {"empty row", {0, 0, 0, 0, 0}, true, true},          {"set volume", {0, 0, 0, 0x0C, 0x20}, true, true},
        {"fine slide", {0, 0, 0, 0x0E, 0x11}, false, false}, {"note", {D4, 0, 0, 0, 0}, false, false},
        {"slide", {0, 0, 0, 0x01, 0x01}, true, false},
    };
    for (const Case& c : cases) {
        XmModule module = fixture(3);
        cell(module, 0, 0, 0) = {C4, 1, 0xA4, 0, 0};
        cell(module, 0, 1, 0) = {0, 0, 0xBF, 0, 0};
        cell(module, 0, 2, 0) = c.next;
        start(module);
        ticks(12);
        int32_t offset = channel().periodDelta;
        ASSERT_NE(offset, 0) << c.name;
        ticks(1);
        EXPECT_EQ(channel().periodDelta, ft2() && c.keptOnRowTick ? offset : 0) << c.name;
        ticks(1);
        EXPECT_EQ(channel().periodDelta, ft2() && c.keptAfter ? offset : 0) << c.name;
        releaseSong(song);
        song = nullptr;
    }
}

// 48F's first later tick (phase 0, then 8: the sine's rise) in both
// frequency modes. Linear periods play less periodDelta, Amiga ones plus, so
// a negative delta lowers the pitch in linear mode and raises it in Amiga
// mode. The system's vibrato lowers the linear pitch and raises the Amiga
// one first; FT2's lowers the pitch first in both.
TEST_P(Profiles, VibratoDirectionInBothModes) {
    for (uint16_t flags : {uint16_t{1}, uint16_t{0}}) {
        XmModule module = fixture(1);
        module.flags = flags;
        cell(module, 0, 0, 0) = {C4, 1, 0, 0x04, 0x8F};
        start(module);
        ticks(3);
        int32_t delta = channel().periodDelta;
        ASSERT_NE(delta, 0);
        int lowersPitch = flags ? delta < 0 : delta > 0;
        EXPECT_EQ(lowersPitch, flags || ft2()) << (flags ? "linear" : "Amiga");
        releaseSong(song);
        song = nullptr;
    }
}

}  // namespace
