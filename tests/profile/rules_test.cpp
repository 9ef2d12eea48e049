// The FT2 rules as functions: each gives the system's own result in the intro
// profile and FastTracker 2's in the FT2 profile.
#include <gtest/gtest.h>
#include "player/output/output.h"
#include "player/sequencer/profile.h"

namespace {

Song songIn(uint8_t profile) {
    Song song = {};
    song.profile = profile;
    return song;
}

struct TickCase {
    int32_t bpm;
    int32_t rate;
    int32_t intro;
    int32_t ft2;
};

// FT2 cuts 2.5 x rate / bpm down where the system rounds: at 149 BPM a tick is
// 739.93 frames, 740 by the system's rule and 739 in FT2.
TEST(ProfileRules, TickFramesRoundOrTruncate) {
    const TickCase cases[] = {{125, 44100, 882, 882},  {149, 44100, 740, 739}, {100, 44100, 1103, 1102},
                              {32, 44100, 3445, 3445}, {255, 44100, 432, 432}, {131, 48000, 916, 916},
                              {137, 44100, 805, 804},  {32767, 8000, 1, 1}};
    for (const TickCase& c : cases) {
        Song intro = songIn(IntroProfile), ft2 = songIn(Ft2Profile);
        EXPECT_EQ(tickFrames(&intro, c.bpm, c.rate), c.intro) << c.bpm << " BPM at " << c.rate;
        EXPECT_EQ(tickFrames(&ft2, c.bpm, c.rate), c.ft2) << c.bpm << " BPM at " << c.rate;
    }
}

// The arpeggio's note on ticks 1..speed-1 of a row, as a string of 0 (base), 1 (x), 2 (y).
std::string arpeggioRow(uint8_t profile, int32_t speed, int32_t ticks) {
    Song song = songIn(profile);
    song.speed = speed;
    std::string steps;
    for (song.tick = 1; song.tick < ticks; song.tick++) steps += static_cast<char>('0' + arpeggioStep(&song));
    return steps;
}

TEST(ProfileRules, ArpeggioOrder) {
    EXPECT_EQ(arpeggioRow(IntroProfile, 3, 3), "12");
    EXPECT_EQ(arpeggioRow(Ft2Profile, 3, 3), "21");  // 058 at speed 3: base, +8, +5
    EXPECT_EQ(arpeggioRow(IntroProfile, 6, 6), "12012");
    EXPECT_EQ(arpeggioRow(Ft2Profile, 6, 6), "21021");
    EXPECT_EQ(arpeggioRow(Ft2Profile, 4, 4), "021");
    // Past 16 ticks FT2 read its vibrato table: base where the counter is 16, y above.
    EXPECT_EQ(arpeggioRow(Ft2Profile, 18, 18), "20021021021021021");
    // A pattern delay repeats the row: the counter starts again from the speed.
    EXPECT_EQ(arpeggioRow(Ft2Profile, 3, 9), "21021021");
    Song still = songIn(Ft2Profile);  // speed 0 has no later ticks; no division by it
    still.tick = 1;
    EXPECT_EQ(arpeggioStep(&still), 0);
}

TEST(ProfileRules, KeyOffTick) {
    Song intro = songIn(IntroProfile), ft2 = songIn(Ft2Profile);
    EXPECT_EQ(keyOffTick(&intro, 0), 0);
    EXPECT_EQ(keyOffTick(&intro, 3), 0);
    EXPECT_EQ(keyOffTick(&ft2, 0), 0);
    EXPECT_EQ(keyOffTick(&ft2, 3), 3);
}

// The ramp of a gain change in FT2: the whole tick for a slide or an envelope
// step between two gains above 0, the short ramp (0) for a new note, a value
// set outright and a change from or to silence; always the short ramp by the
// system's rule.
TEST(ProfileRules, GainRampLength) {
    struct RampCase {
        uint8_t flags;
        int32_t from, to;
        int wholeTick;
    };
    const RampCase cases[] = {
        {Volume, 100, 60, 1},
        {Panning, 100, 100, 1},
        {Volume | Pitch, 1, 508, 1},
        {Volume | Trigger, 100, 60, 0},
        {Volume | Instant, 100, 60, 0},
        {Panning | Instant, 100, 100, 0},
        {Volume, 0, 60, 0},
        {Volume, 60, 0, 0},
        {Volume, 0, 0, 0},
    };
    Song intro = songIn(IntroProfile), ft2 = songIn(Ft2Profile);
    intro.samplesPerTick = ft2.samplesPerTick = 882;
    for (const RampCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags) << ", " << c.from << " -> " << c.to);
        EXPECT_EQ(gainRampLength(&intro, c.flags, c.from, c.to), 0);
        EXPECT_EQ(gainRampLength(&ft2, c.flags, c.from, c.to), c.wholeTick ? 882 : 0);
    }
}

// Whether an envelope plays: its on bit and two points in the module by the
// system's rule (a module's two points that the loader cuts to one still
// play), one usable point in FT2.
TEST(ProfileRules, EnvelopeOn) {
    struct OnCase {
        uint8_t type, modulePoints, points;
        int intro, ft2;
    };
    const OnCase cases[] = {
        {EnvelopeOn, 2, 2, 1, 1},      {EnvelopeOn, 1, 1, 0, 1}, {EnvelopeOn | EnvelopeSustain, 1, 1, 0, 1},
        {EnvelopeOn, 0, 0, 0, 0},      {EnvelopeOn, 3, 1, 1, 1}, {EnvelopeOn, 20, 12, 1, 1},
        {EnvelopeSustain, 4, 4, 0, 0}, {0, 1, 1, 0, 0},
    };
    Song intro = songIn(IntroProfile), ft2 = songIn(Ft2Profile);
    for (const OnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << ", " << int(c.modulePoints)
                                        << " points in the module, " << int(c.points) << " usable");
        EXPECT_EQ(envelopeOn(&intro, c.type, c.modulePoints, c.points), c.intro);
        EXPECT_EQ(envelopeOn(&ft2, c.type, c.modulePoints, c.points), c.ft2);
    }
}

struct PanCase {
    int32_t gain;  // x 256, as voiceGain gives it
    int32_t panning;
    int32_t introLeft, introRight;  // x 256
    int32_t ft2Left, ft2Right;
};

TEST(ProfileRules, PanLaw) {
    const PanCase cases[] = {
        {255 * 256, 128, 127 * 256, 128 * 256, 46160, 46160},  // the centre: linear halves, square roots of halves
        {255 * 256, 0, 255 * 256, 0, 65280, 0},                // hard left
        {255 * 256, 255, 0, 255 * 256, 4080, 65152},           // FT2's right end is 255 of 256: a sixteenth stays left
        {200 * 256, 64, 149 * 256, 50 * 256, 44341, 25600},
        {200 * 256 + 77, 64, 149 * 256, 50 * 256, 44407, 25638},  // the intro's gains stay whole
        {256, 200, 0, 0, 120, 226},                               // a quiet voice near one side keeps both sides in FT2
        {100, 200, 0, 0, 47, 88},                                 // and one below a whole gain too
        {0, 100, 0, 0, 0, 0},
    };
    for (const PanCase& c : cases) {
        Song intro = songIn(IntroProfile), ft2 = songIn(Ft2Profile);
        int32_t left = -1, right = -1;
        panGains(&intro, c.gain, c.panning, &left, &right);
        EXPECT_EQ(left, c.introLeft) << c.gain << " at " << c.panning;
        EXPECT_EQ(right, c.introRight) << c.gain << " at " << c.panning;
        panGains(&ft2, c.gain, c.panning, &left, &right);
        EXPECT_EQ(left, c.ft2Left) << c.gain << " at " << c.panning;
        EXPECT_EQ(right, c.ft2Right) << c.gain << " at " << c.panning;
    }
}

// The voice's gain x 256: whole gains in the intro profile (ties to even), the
// nearest 1/256 of a gain in FT2's.
TEST(ProfileRules, VoiceGain) {
    const struct {
        double gain;
        int32_t intro, ft2;
    } cases[] = {
        {127.5, 128 * 256, 32640},         {0.3, 0, 77}, {0.5, 0, 128}, {1.5, 2 * 256, 384}, {0.001, 0, 0}, {0, 0, 0},
        {65535, 65535 * 256, 65535 * 256},
    };
    Song intro = songIn(IntroProfile), ft2 = songIn(Ft2Profile);
    for (const auto& c : cases) {
        EXPECT_EQ(voiceGain(&intro, c.gain), c.intro) << c.gain;
        EXPECT_EQ(voiceGain(&ft2, c.gain), c.ft2) << c.gain;
    }
}

// FT2's linear frequency: 8363 x 2^((4608 - period) / 768) to the nearest hertz
// for the periods of notes; past 9983 the turned-over period wraps in 16 bits and the
// shift in 5, so the frequency falls to 0 and then comes round high again.
TEST(ProfileRules, Ft2LinearFrequency) {
    outputRate = 44100;
    const int32_t cases[][2] = {
        {4608, 8363},     {7680, 523},      {1, 534749}, {0, 535232},  // C-4, C-0, the slide-up limit, 0
        {9983, 65},       {9984, 0},        {12288, 0},                // the turn: shifts of 7 and up
        {14848, 1699255}, {15360, 2140928}, {60000, 0},                // shift 0 again, then 31
        {65535, 850395},  {-5, 853471},                                // taken in 16 bits
    };
    for (const auto& c : cases) EXPECT_EQ(ft2LinearFrequency(c[0]), c[1]) << "period " << c[0];
}

// FT2's Amiga table: ProTracker's periods doubled at octave 4, doubled below
// and halved (rounding down) above; the finetune's sixteenths step between.
TEST(ProfileRules, Ft2AmigaPeriod) {
    const int32_t cases[][3] = {
        {48, 0, 1712},  {50, 0, 1524},    {50, 56, 1487}, {50, 63, 1487},   // C-4, D-4 and a seventh of the way on
        {49, -8, 1622}, {59, 120, 862},   {60, 0, 856},   {95, 0, 113},     // down a sixteenth; the table's last step
        {49, -1, 1622}, {48, -1, 1724},                                     // -1 rounds down to a whole sixteenth
        {0, 0, 27392},  {0, -128, 28992}, {4, 0, 21696},  {-20, 0, 86784},  // low octaves double
        {107, 0, 56},   {250, 0, 0},                                        // high ones halve, to nothing
    };
    for (const auto& c : cases) EXPECT_EQ(ft2AmigaPeriod(c[0], c[1]), c[2]) << "note " << c[0] << " finetune " << c[1];
}

}  // namespace
