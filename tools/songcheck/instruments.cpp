// The song check's look at each instrument on its own.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/songcheck/songcheck.h"

namespace {

// The middle of the sorted pitches of cells that name this instrument; cells with a note but
// another instrument number, or none, are not counted. Note 49 becomes pitch 60, which is also the
// answer for an instrument without notes. With an even count the upper middle is taken: 50 and 60
// give 60.
int medianPitch(const XmModule& module, int instrument) {
    std::vector<int> notes;
    for (const XmPattern& pattern : module.patterns)
        for (const XmCell& c : pattern.cells)
            if (c.instrument == instrument && c.note >= 1 && c.note <= 96) notes.push_back(c.note + 11);
    if (notes.empty()) return 60;
    std::sort(notes.begin(), notes.end());
    return notes[notes.size() / 2];
}

std::vector<double> windowLevels(const std::vector<int16_t>& values, int frames) {
    std::vector<double> levels;
    for (size_t at = 0; at + frames <= values.size() / 2; at += frames) {
        double sum = 0;
        for (size_t i = at; i < at + frames; i++)
            sum += double(values[2 * i]) * values[2 * i] + double(values[2 * i + 1]) * values[2 * i + 1];
        levels.push_back(sum > 0 ? 10 * std::log10(sum / (2.0 * frames)) : -200);
    }
    return levels;
}

double level(double meanSquare) { return meanSquare > 0 ? 10 * std::log10(meanSquare) : -120; }

// One note at the pitch, held 64 rows and released.
Rendering heldNote(const XmModule& module, const XmInstrument& instrument, int pitch) {
    XmModule one = makeModule(1);
    one.speed = module.speed, one.bpm = module.bpm, one.flags = module.flags;
    addPattern(one, 128);
    one.instruments.push_back(instrument);
    cell(one, 0, 0, 0) = XmCell{static_cast<uint8_t>(pitch - 11), 1, 0, 0, 0};
    cell(one, 0, 64, 0).note = 97;
    Rendering r;
    if (!renderModule(one, 5 * CheckRate, &r)) r.values.clear();
    return r;
}

// Seconds from the note's loudest 10 ms to the first 10 ms 20 dB below.
double ringSeconds(const Rendering& r) {
    std::vector<double> w = windowLevels(r.values, CheckRate / 100);
    if (w.empty()) return 0;
    size_t loudest = std::max_element(w.begin(), w.end()) - w.begin(), quiet = loudest;
    while (quiet < w.size() && w[quiet] > w[loudest] - 20) quiet++;
    return (quiet - loudest) / 100.0;
}

// A looped sample whose volume envelope is off or holds a sustain point: it sounds as long as the key is down.
bool sustains(const XmInstrument& instrument) {
    const XmSample& s = instrument.samples[0];
    const XmEnvelope& e = instrument.volumeEnvelope;
    return s.loop != XmLoop::None && (!(e.type & 1) || (e.type & 2));
}

double peakOf(const XmSample& s) {
    double peak = 0;
    // Widened before fabs, so -32768 gives 32768, which int16_t cannot hold.
    for (int16_t v : s.frames) peak = std::fmax(peak, std::fabs(double(v)));
    return peak;
}

// The offset of what plays on: the loop for a looped sample, else the whole sample.
double playingOffset(const XmSample& s) {
    size_t from = s.loop != XmLoop::None ? s.loopStart : 0;
    size_t to =
        std::min<size_t>(s.loop != XmLoop::None ? s.loopStart + s.loopLength : s.frames.size(), s.frames.size());
    double sum = 0;
    for (size_t i = from; i < to; i++) sum += s.frames[i];
    double mean = to > from ? sum / double(to - from) / (s.bits == 16 ? 32768.0 : 128.0) : 0;
    return mean ? 20 * std::log10(std::fabs(mean)) : -120;
}

// The spread of the RMS level over 32 windows of a loop of 1024 frames or more (0 otherwise).
double loopWobble(const XmSample& s) {
    if (s.loop == XmLoop::None || s.loopLength < 1024) return 0;
    uint32_t window = s.loopLength / 32;
    double low = 1e9, high = -1e9;
    for (uint32_t at = s.loopStart; at + window <= s.loopStart + s.loopLength && at + window <= s.frames.size();
         at += window) {
        double square = 0;
        for (uint32_t i = at; i < at + window; i++) square += double(s.frames[i]) * s.frames[i];
        low = std::fmin(low, level(square / window)), high = std::fmax(high, level(square / window));
    }
    return high - low;
}

// How far the last 1 % of an unlooped sample lies below its peak (0 for a looped one).
double endDrop(const XmSample& s) {
    double peak = peakOf(s);
    if (s.loop != XmLoop::None || s.frames.empty() || peak <= 0) return 0;
    // At least one frame, for samples shorter than 100.
    size_t tail = std::max<size_t>(1, s.frames.size() / 100);
    double square = 0;
    for (size_t i = s.frames.size() - tail; i < s.frames.size(); i++) square += double(s.frames[i]) * s.frames[i];
    // Peak against RMS, both in raw sample units, so the bit depth cancels out. A peak of 10000
    // (80 dB) and a tail of 100 RMS (40 dB) give 40; a small figure means the sample stops while
    // still loud.
    return 20 * std::log10(peak) - level(square / tail);
}

}  // namespace

std::vector<InstrumentFigures> instrumentFigures(const XmModule& module) {
    std::vector<InstrumentFigures> all;
    for (size_t k = 0; k < module.instruments.size(); k++) {
        const XmInstrument& instrument = module.instruments[k];
        if (instrument.samples.empty()) continue;
        const XmSample& s = instrument.samples[0];
        int pitch = medianPitch(module, static_cast<int>(k) + 1);
        Rendering note = heldNote(module, instrument, pitch);
        InstrumentFigures f = {instrument.name,
                               s.bits,
                               static_cast<int>(s.frames.size()),
                               static_cast<int>(s.frames.size()) * s.bits / 8,
                               pitch,
                               ringSeconds(note),
                               loopWobble(s),
                               playingOffset(s),
                               endDrop(s),
                               sustains(instrument),
                               0,
                               false,
                               0,
                               0};
        int64_t frames = static_cast<int64_t>(note.values.size() / 2), ms = CheckRate / 1000;
        // The sustain of a held note: after every attack of the song's sounds, before the release at 3.2 s.
        if (f.held)
            f.tremble = tremble(note.values, {1200 * ms, 3100 * ms}, 440 * std::pow(2.0, (pitch - 69) / 12.0), 4, 25);
        // From where the loop first plays (the sample's rate at the pitch: 8,363 Hz at middle C, relative note 0).
        double rate = 8363 * std::pow(2.0, (pitch - 60 + s.relativeNote + s.finetune / 128.0) / 12);
        int64_t loopAt = std::max<int64_t>(10 * ms, static_cast<int64_t>(s.loopStart / rate * double(CheckRate)));
        FrameRange start = {loopAt, std::min<int64_t>(frames, loopAt + 600 * ms)};
        f.noise = s.loop != XmLoop::None && repeatCorrelation(note.values, start, 0.001, 0.02) < 0.5;
        if (f.noise) f.repeat = repeatCorrelation(note.values, start, 0.02, 0.3);
        Bands bands = octaveBands(note.values, {{0, std::min<int64_t>(frames, CheckRate)}});
        double strongest = -200, above = 0;
        for (int b = 0; b < BandCount; b++) strongest = std::fmax(strongest, bands.db[b]);
        for (int b = 0; b < BandCount; b++)
            if (BandCentres[b] >= 2000) above += std::pow(10.0, bands.db[b] / 10);
        f.click = (above > 0 ? 10 * std::log10(above) : -200) - strongest;
        all.push_back(f);
    }
    return all;
}

void printInstruments(const std::vector<InstrumentFigures>& figures, FILE* out) {
    std::fprintf(out, "\ninstruments (one note at the median pitch the song plays, held 64 rows)\n");
    std::fprintf(out,
                 "%-14s bits frames bytes pitch ring-to-20dB loop-wobble offset-dBFS end-below-peak tremble "
                 "repeat above-2k\n",
                 "name");
    for (const InstrumentFigures& f : figures) {
        char shake[16] = "      -", again[16] = "     -";
        if (f.held) std::snprintf(shake, sizeof shake, "%5.1f %%", f.tremble * 100);
        if (f.noise) std::snprintf(again, sizeof again, "%6.2f", f.repeat);
        std::fprintf(out, "%-14s %4d %6d %5d %5d %9.2f s %8.1f dB %11.1f %11.1f dB %s %s %6.1f dB\n", f.name.c_str(),
                     f.bits, f.frames, f.bytes, f.pitch, f.ringSeconds, f.loopWobble, f.offset, f.endDrop, shake, again,
                     f.click);
    }
}
