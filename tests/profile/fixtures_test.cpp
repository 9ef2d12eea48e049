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
    if (ft2()) EXPECT_GT(voice().volume, 0);
    else EXPECT_EQ(voice().volume, 0);
}

}  // namespace
