// The song check's reading of the cells: which note each channel sounds at each
// row, clashes on the beats, and where each part rests.
#include <cstdlib>
#include <map>
#include <set>
#include <string>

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

// Instrument numbers in the cells start at 1, so 0 or a number past the list counts as not looped.
// Only the first sample is looked at.
int looped(const XmModule& module, int instrument) {
    if (instrument < 1 || instrument > static_cast<int>(module.instruments.size())) return 0;
    const XmInstrument& i = module.instruments[instrument - 1];
    return !i.samples.empty() && i.samples[0].loop != XmLoop::None;
}

// Has to be called once for each row in playing order, on the beat or not, because the state
// carries over from row to row. The cut and the volume are read after the note, so a note that
// starts and is silenced in the same row counts as silent.
void stepRow(const XmCell& c, Sounding& s) {
    s.age++;
    s.arpeggio = 0;
    if (c.instrument) s.instrument = c.instrument;
    if (c.note == 97) {
        s.note = 0;
    } else if (c.note >= 1 && c.note <= 96) {
        // Note 1 of the format is C-0, MIDI 12, so 49 becomes 60, middle C.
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
    // Arpeggio 0x47 on note 60 gives 60, 64 and 67.
    int notes[3] = {other.note, other.note + (other.arpeggio >> 4), other.note + (other.arpeggio & 15)};
    for (int n = 0; n < (other.arpeggio ? 3 : 1); n++) {
        // Folding by 12 treats a minor ninth (13) as a semitone (1). A major seventh is 11, and
        // the tritone (6) counts only against the bass.
        int interval = std::abs(tune.note - notes[n]) % 12;
        if (interval == 1 || interval == 11 || (interval == 6 && bass)) return notes[n];
    }
    return 0;
}

}  // namespace

std::vector<Clash> findClashes(const XmModule& module, const ScoreMarks& marks) {
    std::vector<Clash> clashes;
    // Kept across orders, so an accompaniment note held over from the previous pattern is still
    // heard against the tune.
    std::vector<Sounding> state(module.channels);
    for (size_t o = 0; o < module.orders.size(); o++) {
        int p = module.orders[o];
        const XmPattern& pattern = module.patterns[p];
        int melody = marks.melodyChannel[p], melodyStart = 0;
        for (int row = 0; row < pattern.rows; row++) {
            // All channels are stepped before anything is compared, and before the off-beat rows
            // are skipped, or ages and held notes would go wrong.
            for (int ch = 0; ch < module.channels; ch++) stepRow(pattern.cells[row * module.channels + ch], state[ch]);
            if (state[melody].note && state[melody].age == 0) melodyStart = row;
            if (row % marks.rowsPerBeat) continue;
            const Sounding& tune = state[melody];
            if (!heard(module, tune) || tune.age > row) continue;  // nothing of this pattern's tune yet
            // passing is marked at the row where the note began, so a long passing tone is excused
            // on each beat it covers.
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

// A rest is stored as soon as it begins, with the end of the render as its end, and the next note
// replaces that end by its own frame. A rest that no note follows therefore runs to the end of the
// render.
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
        // A pattern without notes is a rest from row 0 even when no key-off came before. If a rest
        // is already open it simply goes on, so several such entries in a row make one rest.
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
            // Tens and elevens are sevenths, seconds turned over the octave: notes 60 and 70 count
            // as apart just as 60 and 62 do.
            int interval = std::abs(a.note - b.note) % 12;
            both++;
            apart += interval == 1 || interval == 2 || interval == 10 || interval == 11;
        }
    }
    return both ? static_cast<double>(apart) / both : 0;
}

namespace {

// Channel 3 playing instrument 5 on the bar's first row adds "0:3:5 ". Rows are counted from the
// bar's start, so equal bars match wherever they stand, and a retrigger counts even without a
// note.
std::string barFigure(const XmModule& module, const ScoreMarks& marks, int pattern, int bar) {
    std::string figure;
    const XmPattern& p = module.patterns[pattern];
    for (int row = bar * marks.rowsPerBar; row < (bar + 1) * marks.rowsPerBar && row < p.rows; row++)
        for (int ch : marks.drumChannels) {
            const XmCell& c = p.cells[row * module.channels + ch];
            bool retrigger = c.effect == EffectExtended && c.effectParam >> 4 == ExtendedRetrigger;
            if ((c.note >= 1 && c.note <= 96) || retrigger)
                figure += std::to_string(row % marks.rowsPerBar) + ":" + std::to_string(ch) + ":" +
                          std::to_string(c.instrument) + (retrigger ? "r" : "") + " ";
        }
    return figure;
}

// Ties go to the figure that reaches the count first: A, B, B, A gives B with 2. An empty list
// gives an empty string and 0.
std::string mostCommon(const std::vector<std::string>& figures, int* count) {
    std::map<std::string, int> counts;
    std::string best;
    *count = 0;
    for (const std::string& f : figures)
        if (++counts[f] > *count) *count = counts[f], best = f;
    return best;
}

}  // namespace

DrumFigures drumFigures(const XmModule& module, const ScoreMarks& marks) {
    DrumFigures result;
    std::vector<std::string> all;
    std::map<int, std::vector<std::string>> byCarol;
    std::set<std::string> fills;
    for (uint8_t p : module.orders) {
        if (marks.kind[p] == SectionKind::Intro) continue;
        int bars = module.patterns[p].rows / marks.rowsPerBar;
        std::vector<std::string> figures;
        for (int bar = 0; bar < bars; bar++) figures.push_back(barFigure(module, marks, p, bar));
        all.insert(all.end(), figures.begin(), figures.end());
        if (marks.carol[p] >= 0)
            byCarol[marks.carol[p]].insert(byCarol[marks.carol[p]].end(), figures.begin(), figures.end());
        if (marks.kind[p] != SectionKind::Band) continue;
        for (int start = 0; start + 4 <= bars; start += 4) {
            result.phrases++;
            // With bars A, B, B, C the fourth is a fill; A, B, C, B has none, because it must
            // differ from both bars before it. The first bar is not compared.
            if (figures[start + 3] != figures[start + 1] && figures[start + 3] != figures[start + 2]) {
                result.fills++;
                fills.insert(figures[start + 3]);
            }
        }
    }
    result.bars = static_cast<int>(all.size());
    result.distinct = static_cast<int>(std::set<std::string>(all.begin(), all.end()).size());
    int common = 0;
    mostCommon(all, &common);
    result.commonShare = all.empty() ? 0 : static_cast<double>(common) / static_cast<double>(all.size());
    std::map<int, std::string> main;
    for (const auto& [carol, figures] : byCarol) main[carol] = mostCommon(figures, &common);
    result.carols = static_cast<int>(main.size());
    for (const auto& [carol, figure] : main) {
        bool shared = false;
        for (const auto& [other, otherFigure] : main) shared = shared || (other != carol && otherFigure == figure);
        // Two carols with the same main figure both lose it, and a carol whose main figure is
        // empty has none of its own.
        result.ownFigure += !shared && !figure.empty();
    }
    result.distinctFills = static_cast<int>(fills.size());
    return result;
}
