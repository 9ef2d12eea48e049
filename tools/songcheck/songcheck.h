// The song check: renders a module through the intro's own output path and
// measures what a listener hears, order by order: loudness (K-weighted and
// gated), stereo width, each channel's level from solo renders, DC offset,
// saturation, notes that ring on where a part rests, and clashes between the
// tune and its accompaniment on the beats.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "assets/xmwriter/xmwriter.h"

enum { CheckRate = 44100 };
// The length of one 128-row order of the song (speed 3 at 149 BPM), for stretches of other renders.
const double OrderSeconds = 128 * 3 * 2.5 / 149;

// What a render gives: the interleaved stereo values and, for every order entry
// played (in playing sequence), its order index, pattern and the frame of each row.
struct PlayedOrder {
    int order;
    int pattern;
    std::vector<int64_t> rowFrames;
};
struct Rendering {
    std::vector<int16_t> values;
    std::vector<PlayedOrder> played;
};

// Renders frames of the module (one pass when 0) through the replayer; 1 on success.
int renderModule(const XmModule& module, int64_t frames, Rendering* out);
// A copy of the module in which only one channel plays: the other channels keep
// only their song-wide effects (speed, tempo, jumps, breaks, global volume, delays).
XmModule soloModule(const XmModule& module, int channel);

// K-weighting (the two filters of ITU-R BS.1770 at 44,100 Hz) of interleaved
// stereo in full-scale units; the result is the running sum of both channels'
// squared weighted values, one entry more than there are frames.
std::vector<double> weightedEnergy(const std::vector<int16_t>& values);
struct FrameRange {
    int64_t begin, end;
};
// Gated integrated loudness in LUFS over frame ranges, from weightedEnergy
// (400 ms blocks stepped by 100 ms, absolute gate -70, relative gate -10 LU);
// SilentLoudness when no block passes the gates.
const double SilentLoudness = -120.0;
double integratedLoudness(const std::vector<double>& energy, const std::vector<FrameRange>& ranges);
// Side energy over mid energy in dB.
double sideToMid(const std::vector<int16_t>& values, FrameRange range);
// Mean of both channels in full-scale units.
double dcOffset(const std::vector<int16_t>& values, FrameRange range);
// Values at either end of the 16-bit range.
int64_t saturatedValues(const std::vector<int16_t>& values);
// The loudest 20 ms window's RMS level in dBFS within the range (-120 for digital silence).
double loudestWindow(const std::vector<int16_t>& values, FrameRange range);

// Octave bands (centres 31.5 Hz to 16 kHz, edges a half octave either side) of
// the mix of both sides, each as dB of the whole power.
enum { BandCount = 10 };
extern const double BandCentres[BandCount];
struct Bands {
    double db[BandCount];
};
Bands octaveBands(const std::vector<int16_t>& values, const std::vector<FrameRange>& ranges);
// How far the momentary loudness (400 ms blocks every 100 ms, from weightedEnergy)
// moves inside the range: its 95th percentile less its 10th, in LU.
double momentaryRange(const std::vector<double>& energy, FrameRange range);
// Onsets a second heard in the range (peaks of the spectral flux).
double onsetsPerSecond(const std::vector<int16_t>& values, FrameRange range);
// The depth of a held note's amplitude modulation between two rates: 0.1 for a
// level that swings 10 % either side of its mean at those rates.
double tremble(const std::vector<int16_t>& values, FrameRange range, double pitchHz, double lowHz, double highHz);
// The largest normalised correlation of the range's start with itself at a lag
// between the two times: near 1 for a sound that repeats within them.
double repeatCorrelation(const std::vector<int16_t>& values, FrameRange range, double fromSeconds, double toSeconds);

// The figures of well-produced modules that the song is held against.
struct Yardstick {
    double bandsMedian[BandCount];
    double rangeLow, rangeMedian, rangeHigh;     // momentary range inside an order-long stretch, LU
    double onsetsLow, onsetsMedian, onsetsHigh;  // onsets a second
};
extern const Yardstick yardstick;
// The figures of one render: its bands, the median momentary range over
// stretches of `stretch` frames and its onsets a second.
struct RenderFigures {
    Bands bands;
    double range, onsets;
};
RenderFigures renderFigures(const std::vector<int16_t>& values, int64_t stretch);

// What the score says about the song, beyond the cells.
enum class SectionKind { Intro, Band, Bridge };
struct ScoreMarks {
    std::vector<int> melodyChannel;  // per pattern: the channel carrying the tune
    std::vector<std::vector<uint8_t>>
        passing;                     // per pattern and row: 1 where a melody note starting there is a passing tone
    std::vector<SectionKind> kind;   // per pattern
    std::vector<int> accompaniment;  // channels checked against the tune
    int bassChannel;
    int rowsPerBeat;
    std::vector<int> drumChannels;  // the parts whose cells make a drum figure
    std::vector<int> carol;         // per pattern: which tune it plays (-1 for none of the carols)
    std::vector<uint8_t> credits;   // per pattern: 1 for the credits theme
    int effectChannel = -1;         // the sweep into the credits plays here
    int rowsPerBar = 32;
};

// The drum figures of the orders after the intro, bar by bar: a figure is the
// rows, channels and instruments of the drum notes in a bar (levels aside).
struct DrumFigures {
    int bars = 0, distinct = 0;
    double commonShare = 0;         // share of the bars that play the most common figure
    int carols = 0, ownFigure = 0;  // carols, and those whose most common figure no other carol plays most
    int phrases = 0,
        fills = 0;  // four-bar phrases of the band orders, and those whose fourth bar differs from the two before
    int distinctFills = 0;
};
DrumFigures drumFigures(const XmModule& module, const ScoreMarks& marks);

// A melody note meeting an accompaniment note a semitone away (or a minor ninth
// or major seventh), or a tritone from the bass, on a beat.
struct Clash {
    int order, pattern, row, channel, melody, other;  // notes as MIDI numbers
};
std::vector<Clash> findClashes(const XmModule& module, const ScoreMarks& marks);

// Where a channel's part rests: from a key-off to its next note, and every order
// entry in which its pattern gives the channel no note at all.
struct Rest {
    int channel;
    int order, row;  // where the rest begins (played entry index, row)
    FrameRange frames;
};
std::vector<Rest> findRests(const XmModule& module, const Rendering& rendering, int channel);
// The share of rows in which both channels sound and are a second (or a seventh) apart.
double secondsApart(const XmModule& module, int lead, int echo);

struct RestBreach {
    Rest rest;
    double level;  // dBFS, loudest window from 0.5 s into the rest
};

struct Report {
    int orders = 0;
    std::vector<int> patternOfOrder;
    std::vector<double> orderLoudness;  // full mix, per order (first pass)
    std::vector<double> orderDc;
    std::vector<std::vector<double>> channelLoudness;  // [order][channel], solo renders
    double integrated = 0, sideMid = 0;
    double introLoudness = 0, bridgeLoudness = 0, bandLoudness = 0;
    int64_t saturated = 0;
    double peak = 0;  // dBFS
    std::vector<Clash> clashes;
    int restsChecked = 0;
    std::vector<RestBreach> breaches;
    double echoSeconds = 0;  // share of rows where lead and echo both sound a second apart
    int leadChannel = 0, echoChannel = 0;
    std::vector<int> melodyOfOrder;
    int64_t fileBytes = 0;
    // How it moves and how it is balanced.
    Bands openingBands{}, creditsBands{};  // the band orders before the bridge, and the credits
    double openingLoudness = 0, creditsLoudness = 0, turnaroundLoudness = 0;
    double firstLoudness = 0, laterLoudness = 0;  // the opening band's first two orders, and the rest of it
    std::vector<double> orderRange;               // momentary range inside each order, LU
    double medianRange = 0;
    std::vector<double> orderOnsets;  // onsets a second per order
    double openingOnsets = 0, creditsOnsets = 0;
    double bridgeDrop = 0;        // LU from the last 0.8 s before the bridge to its first 0.8 s
    double sweepBelowMix = 0;     // LU the sweep's solo render lies below the mix over the bar it plays in
    FrameRange sweepRange{0, 0};  // the last bar before the credits
    double sweepMix = 0;
    DrumFigures drums;
};
// Measures the module; 0 when it cannot be rendered.
int checkSong(const XmModule& module, const ScoreMarks& marks, int leadChannel, int echoChannel, Report* report);

struct RuleResult {
    std::string name;
    int held;
    std::string detail;
};
std::vector<RuleResult> checkRules(const Report& report);
struct InstrumentFigures;
std::vector<RuleResult> checkInstrumentRules(const std::vector<InstrumentFigures>& figures);
void printReport(const Report& report, const std::vector<std::string>& channelNames, FILE* out);

// The marks of the composer's song (its patterns in the given module).
ScoreMarks songMarks(const XmModule& module);

// How each instrument sounds alone: one note at the median pitch the song
// plays it at, held 64 rows and then released, through the replayer.
struct InstrumentFigures {
    std::string name;
    int bits, frames, bytes;
    int pitch;           // MIDI, the median of the song's notes (60 when unused)
    double ringSeconds;  // from the loudest 10 ms to the first 10 ms 20 dB below it
    double loopWobble;   // dB spread of the RMS over a loop of 1024 frames or more (0 otherwise)
    double offset;       // mean of the loop (of the whole unlooped sample) in dBFS (-120 when none)
    double endDrop;      // unlooped samples: how far the last 1 % lies below the peak, dB (0 for looped)
    bool held;           // a looped sample that sustains while the key is down
    double tremble;      // held: depth of the level's modulation at 4-25 Hz over the sustain
    bool noise;          // nothing in it repeats within 20 ms
    double repeat;       // noise: its largest correlation with itself 20 ms to 0.3 s later
    double click;        // energy above 2 kHz against the strongest octave band, dB
};
std::vector<InstrumentFigures> instrumentFigures(const XmModule& module);
void printInstruments(const std::vector<InstrumentFigures>& figures, FILE* out);
