// The song check's reading of the cells: which note each channel sounds at each
// row, clashes on the beats, and where each part rests.
#include <cstdlib>

#include "tools/songcheck/songcheck.h"

namespace {

// A channel's sounding note as the rows go by.
struct Sounding {
    int note = 0;  // MIDI, 0 when silent
    int instrument = 0;
    int age = 0;       // rows since the note started
    int arpeggio = 0;  // 0xy of this row
};

const int OneShotRows = 8;  // how long an unlooped sample counts as sounding

int looped(const XmModule& module, int instrument) {
    if (instrument < 1 || instrument > static_cast<int>(module.instruments.size())) return 0;
    const XmInstrument& i = module.instruments[instrument - 1];
    return !i.samples.empty() && i.samples[0].loop != XmLoop::None;
}

void stepRow(const XmCell& c, Sounding& s) {
    s.age++;
    s.arpeggio = 0;
    if (c.instrument) s.instrument = c.instrument;
    if (c.note == 97) {
        s.note = 0;
    } else if (c.note >= 1 && c.note <= 96) {
        s.note = c.note + 11;
        s.age = 0;
    }
    if (c.effect == EffectExtended && c.effectParam >> 4 == ExtendedNoteCut) s.note = 0;
    if (c.effect == EffectArpeggio && c.effectParam) s.arpeggio = c.effectParam;
    if (c.volume == 0x10) s.note = 0;  // set volume 0
}

int heard(const XmModule& module, const Sounding& s) {
    return s.note && (looped(module, s.instrument) || s.age < OneShotRows);
}

// The note of an accompaniment channel (one of an arpeggio's three) that clashes with the tune, or 0.
int clashingNote(const Sounding& tune, const Sounding& other, bool bass) {
    int notes[3] = {other.note, other.note + (other.arpeggio >> 4), other.note + (other.arpeggio & 15)};
    for (int n = 0; n < (other.arpeggio ? 3 : 1); n++) {
        int interval = std::abs(tune.note - notes[n]) % 12;
        if (interval == 1 || interval == 11 || (interval == 6 && bass)) return notes[n];
    }
    return 0;
}

}  // namespace

std::vector<Clash> findClashes(const XmModule& module, const ScoreMarks& marks) {
    std::vector<Clash> clashes;
    std::vector<Sounding> state(module.channels);
    for (size_t o = 0; o < module.orders.size(); o++) {
        int p = module.orders[o];
        const XmPattern& pattern = module.patterns[p];
        int melody = marks.melodyChannel[p], melodyStart = 0;
        for (int row = 0; row < pattern.rows; row++) {
            for (int ch = 0; ch < module.channels; ch++) stepRow(pattern.cells[row * module.channels + ch], state[ch]);
            if (state[melody].note && state[melody].age == 0) melodyStart = row;
            if (row % marks.rowsPerBeat) continue;
            const Sounding& tune = state[melody];
            if (!heard(module, tune) || tune.age > row) continue;  // nothing of this pattern's tune yet
            if (marks.passing[p][melodyStart]) continue;
            for (int ch : marks.accompaniment) {
                if (ch == melody || !heard(module, state[ch])) continue;
                if (int other = clashingNote(tune, state[ch], ch == marks.bassChannel))
                    clashes.push_back({static_cast<int>(o), p, row, ch, tune.note, other});
            }
        }
    }
    return clashes;
}

std::vector<Rest> findRests(const XmModule& module, const Rendering& rendering, int channel) {
    std::vector<Rest> rests;
    int64_t end = static_cast<int64_t>(rendering.values.size() / 2);
    bool open = false;
    for (size_t e = 0; e < rendering.played.size(); e++) {
        const PlayedOrder& entry = rendering.played[e];
        const XmPattern& pattern = module.patterns[entry.pattern];
        bool hasNote = false;
        for (int row = 0; row < pattern.rows; row++) {
            uint8_t note = pattern.cells[row * module.channels + channel].note;
            hasNote = hasNote || (note >= 1 && note <= 96);
        }
        if (!hasNote) {
            if (!open) rests.push_back({channel, static_cast<int>(e), 0, {entry.rowFrames[0], end}});
            open = true;
            continue;
        }
        for (int row = 0; row < pattern.rows; row++) {
            uint8_t note = pattern.cells[row * module.channels + channel].note;
            if (note == 97 && !open) {
                rests.push_back({channel, static_cast<int>(e), row, {entry.rowFrames[row], end}});
                open = true;
            } else if (note >= 1 && note <= 96 && open) {
                rests.back().frames.end = entry.rowFrames[row];
                open = false;
            }
        }
    }
    return rests;
}

double secondsApart(const XmModule& module, int lead, int echo) {
    Sounding a, b;
    int both = 0, apart = 0;
    for (uint8_t p : module.orders) {
        const XmPattern& pattern = module.patterns[p];
        for (int row = 0; row < pattern.rows; row++) {
            stepRow(pattern.cells[row * module.channels + lead], a);
            stepRow(pattern.cells[row * module.channels + echo], b);
            if (!heard(module, a) || !heard(module, b)) continue;
            int interval = std::abs(a.note - b.note) % 12;
            both++;
            apart += interval == 1 || interval == 2 || interval == 10 || interval == 11;
        }
    }
    return both ? static_cast<double>(apart) / both : 0;
}
