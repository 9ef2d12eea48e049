// The song check's look at each instrument on its own.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/songcheck/songcheck.h"

namespace {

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
        for (size_t i = at; i < at + frames; i++) sum += double(values[2 * i]) * values[2 * i] + double(values[2 * i + 1]) * values[2 * i + 1];
        levels.push_back(sum > 0 ? 10 * std::log10(sum / (2.0 * frames)) : -200);
    }
    return levels;
}

double level(double meanSquare) { return meanSquare > 0 ? 10 * std::log10(meanSquare) : -120; }

}  // namespace

std::vector<InstrumentFigures> instrumentFigures(const XmModule& module) {
    std::vector<InstrumentFigures> all;
    for (size_t k = 0; k < module.instruments.size(); k++) {
        const XmInstrument& instrument = module.instruments[k];
        if (instrument.samples.empty()) continue;
        const XmSample& s = instrument.samples[0];
        InstrumentFigures f = {instrument.name, s.bits, static_cast<int>(s.frames.size()),
                               static_cast<int>(s.frames.size()) * s.bits / 8, medianPitch(module, static_cast<int>(k) + 1),
                               0, 0, -120, 0};
        XmModule one = makeModule(1);
        one.speed = module.speed, one.bpm = module.bpm, one.flags = module.flags;
        addPattern(one, 128);
        one.instruments.push_back(instrument);
        cell(one, 0, 0, 0) = XmCell{static_cast<uint8_t>(f.pitch - 11), 1, 0, 0, 0};
        cell(one, 0, 64, 0).note = 97;
        Rendering r;
        if (renderModule(one, 5 * CheckRate, &r)) {
            std::vector<double> w = windowLevels(r.values, CheckRate / 100);
            size_t loudest = std::max_element(w.begin(), w.end()) - w.begin(), quiet = loudest;
            while (quiet < w.size() && w[quiet] > w[loudest] - 20) quiet++;
            f.ringSeconds = (quiet - loudest) / 100.0;
        }
        // The offset of what plays on: the loop for a looped sample, else the whole sample.
        double full = s.bits == 16 ? 32768.0 : 128.0, sum = 0, peak = 0;
        for (int16_t v : s.frames) peak = std::fmax(peak, std::fabs(double(v)));
        size_t from = s.loop != XmLoop::None ? s.loopStart : 0, to = s.loop != XmLoop::None ? s.loopStart + s.loopLength : s.frames.size();
        to = std::min(to, s.frames.size());
        for (size_t i = from; i < to; i++) sum += s.frames[i];
        double mean = to > from ? sum / double(to - from) / full : 0;
        f.offset = mean ? 20 * std::log10(std::fabs(mean)) : -120;
        if (s.loop != XmLoop::None && s.loopLength >= 1024) {
            int window = static_cast<int>(s.loopLength / 32);
            double low = 1e9, high = -1e9;
            for (uint32_t at = s.loopStart; at + window <= s.loopStart + s.loopLength && at + window <= s.frames.size(); at += window) {
                double square = 0;
                for (uint32_t i = at; i < at + window; i++) square += double(s.frames[i]) * s.frames[i];
                low = std::fmin(low, level(square / window)), high = std::fmax(high, level(square / window));
            }
            f.loopWobble = high - low;
        }
        if (s.loop == XmLoop::None && !s.frames.empty() && peak > 0) {
            size_t tail = std::max<size_t>(1, s.frames.size() / 100);
            double square = 0;
            for (size_t i = s.frames.size() - tail; i < s.frames.size(); i++) square += double(s.frames[i]) * s.frames[i];
            f.endDrop = 20 * std::log10(peak) - level(square / tail);
        }
        all.push_back(f);
    }
    return all;
}

void printInstruments(const std::vector<InstrumentFigures>& figures, FILE* out) {
    std::fprintf(out, "\ninstruments (one note at the median pitch the song plays, held 64 rows)\n");
    std::fprintf(out, "%-14s bits frames bytes pitch ring-to-20dB loop-wobble offset-dBFS end-below-peak\n", "name");
    for (const InstrumentFigures& f : figures)
        std::fprintf(out, "%-14s %4d %6d %5d %5d %9.2f s %8.1f dB %11.1f %11.1f dB\n", f.name.c_str(), f.bits, f.frames, f.bytes,
                     f.pitch, f.ringSeconds, f.loopWobble, f.offset, f.endDrop);
}
