// The song check: renders a module through the intro's own output path and
// measures what a listener hears, order by order: loudness (K-weighted and
// gated), stereo width, each channel's level from solo renders, DC offset,
// saturation, notes that ring on where a part rests, and clashes between the
// tune and its accompaniment on the beats.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/xmwriter/xmwriter.h"

enum { CheckRate = 44100 };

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
};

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
};
// Measures the module; 0 when it cannot be rendered.
int checkSong(const XmModule& module, const ScoreMarks& marks, int leadChannel, int echoChannel, Report* report);

struct RuleResult {
    std::string name;
    int held;
    std::string detail;
};
std::vector<RuleResult> checkRules(const Report& report);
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
};
std::vector<InstrumentFigures> instrumentFigures(const XmModule& module);
void printInstruments(const std::vector<InstrumentFigures>& figures, FILE* out);
