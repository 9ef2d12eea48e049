// Each instrument is a small recipe: render a signal, turn it into an 8- or
// 16-bit sample tuned to its pitch, give it a loop and envelopes.
#include "assets/compose/instruments.h"

#include <cmath>

#include "assets/compose/synth.h"

namespace {

const double pi = 3.14159265358979323846;
const double middleC = 60;

// Every instrument has its own place in the stereo field: the sample's default
// panning, which each note that names the instrument takes.
XmInstrument instrumentOf(const char* name, XmSample sample, uint8_t panning = 128) {
    XmInstrument instrument;
    instrument.name = name;
    sample.name = name;
    sample.panning = panning;
    instrument.samples.push_back(sample);
    return instrument;
}

// A decay drawn by the volume envelope: full level for `hold` ticks, then
// halving every `halfLife` ticks down to silence.
void decayingEnvelope(XmInstrument& instrument, int hold, int halfLife) {
    XmEnvelope& e = instrument.volumeEnvelope;
    // Envelope points need rising positions: no hold point when there is no hold.
    e.points[0] = {0, 64};
    e.points[1] = {static_cast<uint16_t>(hold), 64};
    int level = 64, x = hold, count = hold > 0 ? 2 : 1;
    while (level > 2 && count < 11) {
        x += halfLife, level /= 2;
        e.points[count++] = {static_cast<uint16_t>(x), static_cast<uint16_t>(level)};
    }
    e.points[count++] = {static_cast<uint16_t>(x + halfLife), 0};
    e.pointCount = static_cast<uint8_t>(count);
    e.type = 1;
}

// A held sound: a volume envelope with a sustain point, released by fade-out.
void holdEnvelope(XmInstrument& instrument, uint16_t attack, uint16_t decayTo, uint16_t fadeout) {
    setEnvelope(instrument.volumeEnvelope, {{0, 0}, {attack, 64}, {static_cast<uint16_t>(attack + 12), decayTo}});
    instrument.volumeEnvelope.sustainPoint = 2;
    instrument.volumeEnvelope.type |= 2;
    instrument.fadeout = fadeout;
}

// A partial's offset in whole cycles per loop: the fundamental stays in tune,
// higher partials sit a cycle above or below their harmonic place, so the
// waveform's shape drifts through the loop (a slow shimmer) while every partial
// is one steady sine and the level stays put. Copies of one partial a cycle
// apart would beat instead, a tremble of the whole note.
int drift(int harmonic) { return harmonic < 2 ? 0 : harmonic % 3 - 1; }

// Saw-like harmonics 1/h; with `shimmer` each drifts as above. cycle: frames per
// cycle of middle C at the rate.
XmInstrument sawLoop(const char* name, int frames, int cycle, double rate, bool shimmer, int harmonics,
                     double brightness, uint8_t panning) {
    std::vector<double> indices, amplitudes;
    int base = frames / cycle;
    for (int h = 1; h <= harmonics; h++) {
        indices.push_back(h * base + (shimmer ? drift(h) : 0));  // whole cycles per loop, so the loop closes
        amplitudes.push_back(std::pow(1.0 / h, brightness));
    }
    Signal s = additiveLoop(frames, indices, amplitudes);
    normalise(s, 0.95);
    XmSample sample = makeTuned(s, 8, rate, middleC);
    setLoop(sample, XmLoop::Forward, 0, frames);
    return instrumentOf(name, sample, panning);
}

// At half the drum rate: the body sweeps down from 180 Hz, and a beater click
// (a few milliseconds of noise and a high partial) reaches small speakers. The
// tail fades to nothing.
XmInstrument kick() {
    const double rate = HalfDrumRate;
    Signal s(int(rate * 0.44));
    Noise noise = {0x6b1c};
    double phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / rate;
        phase += 2 * pi * (46 + 134 * std::exp(-t / 0.028)) / rate;
        s[i] = std::sin(phase) * std::exp(-t / 0.32) + 0.3 * std::exp(-t / 0.004) * std::sin(phase * 7) +
               0.9 * std::exp(-t / 0.005) * nextNoise(noise);
    }
    fadeOut(s, int(rate * 0.06));
    removeOffset(s);
    normalise(s, 1.0);
    return instrumentOf("kick", makeTuned(s, 8, rate, middleC));
}

XmInstrument snare() {
    Signal s(int(DrumRate * 0.18));
    Noise noise = {0x1234567};
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / DrumRate;
        s[i] = 0.7 * nextNoise(noise) * std::exp(-t / 0.06) + 0.6 * std::sin(2 * pi * 190 * t) * std::exp(-t / 0.04);
    }
    highPass(s, 200, DrumRate);
    fadeOut(s, int(DrumRate * 0.03));
    normalise(s, 1.0);
    return instrumentOf("snare", makeTuned(s, 8, DrumRate, middleC), 120);
}

XmInstrument closedHat() {
    Signal s(int(DrumRate * 0.08));
    Noise noise = {0xaa11};
    for (double& x : s) x = nextNoise(noise);
    highPass(s, 7000, DrumRate);
    decay(s, 0.018, DrumRate);
    normalise(s, 1.0);
    return instrumentOf("closed hat", makeTuned(s, 8, DrumRate, middleC), 176);
}

// A noise loop whose decay the volume envelope draws. It plays back and forth,
// so what the ear could find again comes only after twice its length (more than
// 0.3 s), and the turns join without a seam.
XmInstrument noiseRing(const char* name, int frames, double highPassAt, uint32_t seed, int hold, int halfLife,
                       uint8_t panning) {
    Noise noise = {seed};
    Signal s(2 * frames);
    for (double& x : s) x = nextNoise(noise);
    // Filter a run-in first and keep the rest, so the filter has settled.
    highPass(s, highPassAt, DrumRate);
    Signal looped(s.begin() + frames, s.end());
    normalise(looped, 1.0);
    XmSample sample = makeTuned(looped, 8, DrumRate, middleC);
    setLoop(sample, XmLoop::PingPong, 0, frames);
    XmInstrument instrument = instrumentOf(name, sample, panning);
    decayingEnvelope(instrument, hold, halfLife);
    instrument.fadeout = 2000;
    return instrument;
}

// Bursts of filtered noise with ringing jingles, panned by an envelope that swings.
XmInstrument sleighBells() {
    Signal s(int(DrumRate * 0.22));
    Noise noise = {0x5e1e};
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / DrumRate;
        double bursts = 0;
        for (int b = 0; b < 4; b++) {
            double start = b * 0.018;
            if (t >= start) bursts += std::exp(-(t - start) / 0.02) * (b == 0 ? 1 : 0.5);
        }
        double ring =
            std::sin(2 * pi * 5400 * t) + 0.7 * std::sin(2 * pi * 6900 * t) + 0.5 * std::sin(2 * pi * 8200 * t);
        s[i] = bursts * (0.6 * nextNoise(noise) + 0.4 * ring) + 0.2 * ring * std::exp(-t / 0.1);
    }
    highPass(s, 4000, DrumRate);
    fadeOut(s, int(DrumRate * 0.05));
    normalise(s, 1.0);
    XmInstrument instrument = instrumentOf("sleigh bells", makeTuned(s, 8, DrumRate, middleC), 150);
    setEnvelope(instrument.panningEnvelope, {{0, 20}, {8, 44}, {16, 20}});
    instrument.panningEnvelope.loopStart = 0;
    instrument.panningEnvelope.loopEnd = 2;
    instrument.panningEnvelope.type |= 4;
    return instrument;
}

XmInstrument bass() {
    XmInstrument instrument = sawLoop("bass", 256, 64, ToneRate, false, 10, 2.6, 128);
    holdEnvelope(instrument, 1, 44, 1600);
    return instrument;
}

// Two-operator FM with a decaying index; the loop is one cycle of the settled tone.
XmInstrument fmBass() {
    const int cycle = 64, cycles = 24;
    Signal s(cycle * cycles);
    for (size_t i = 0; i < s.size(); i++) {
        double phase = 2 * pi * i / cycle;
        double index = 0.8 + 2.5 * std::exp(-static_cast<double>(i) / (cycle * 6));
        if (i >= static_cast<size_t>(cycle * (cycles - 1)))
            index = 0.8 + 2.5 * std::exp(-static_cast<double>(cycle * (cycles - 1)) / (cycle * 6));
        s[i] = std::sin(phase + index * std::sin(phase));
    }
    // A modulator at the carrier's own frequency leaves an offset: take the looped cycle's mean away.
    double mean = 0;
    for (int i = 0; i < cycle; i++) mean += s[cycle * (cycles - 1) + i] / cycle;
    for (double& x : s) x -= mean;
    normalise(s, 0.95);
    XmSample sample = makeTuned(s, 8, ToneRate, middleC);
    setLoop(sample, XmLoop::Forward, cycle * (cycles - 1), cycle);
    XmInstrument instrument = instrumentOf("fm bass", sample);
    holdEnvelope(instrument, 1, 48, 1600);
    return instrument;
}

XmInstrument sawLead() {
    XmInstrument instrument = sawLoop("saw lead", 4096, 64, ToneRate, true, 20, 1.2, 128);
    holdEnvelope(instrument, 2, 52, 1400);
    instrument.vibratoType = 0;
    instrument.vibratoSweep = 40;
    instrument.vibratoDepth = 6;
    instrument.vibratoRate = 12;
    return instrument;
}

XmInstrument pulse(const char* name, double duty, int bits, uint8_t panning) {
    std::vector<double> indices, amplitudes;
    for (int h = 1; h <= 24; h++) {
        indices.push_back(h);
        amplitudes.push_back(std::sin(pi * h * duty) / h);
    }
    Signal s = additiveLoop(64, indices, amplitudes);
    normalise(s, 0.9);
    XmSample sample = makeTuned(s, bits, ToneRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, 64);
    return instrumentOf(name, sample, panning);
}

XmInstrument squareLead() {
    XmInstrument instrument = pulse("square lead", 0.5, 16, 128);
    holdEnvelope(instrument, 2, 50, 1400);
    instrument.vibratoType = 0;
    instrument.vibratoSweep = 60;
    instrument.vibratoDepth = 4;
    instrument.vibratoRate = 10;
    return instrument;
}

// FM bells rooted at the pitch where they play: an inharmonic modulator whose
// index dies away over the strike; what remains is one cycle of the pure tone,
// looped, and the volume envelope draws the rest of the decay.
// cycle: frames per cycle of the root at the rate.
XmInstrument fmBell(const char* name, double ratio, double index, int root, double rate, int cycle, double strike,
                    double time, uint8_t panning) {
    int attack = static_cast<int>(strike * rate) / cycle * cycle;
    Signal s(attack + cycle);
    for (size_t i = 0; i < s.size(); i++) {
        double t = std::fmin(i / rate, attack / rate), phase = 2.0 * pi * static_cast<double>(i) / cycle;
        double fading = std::fmax(0.0, 1.0 - static_cast<double>(i) / attack);
        s[i] = std::exp(-t / time) *
               std::sin(phase + index * fading * std::exp(-t / (time * 0.4)) * std::sin(ratio * phase));
    }
    fadeIn(s, 4);
    normalise(s, 1.0);
    XmSample sample = makeTuned(s, 8, rate, root);
    setLoop(sample, XmLoop::Forward, attack, cycle);
    XmInstrument instrument = instrumentOf(name, sample, panning);
    int halfLife = static_cast<int>(std::lround(time * std::log(2.0) / TickSeconds));
    decayingEnvelope(instrument, static_cast<int>(strike / TickSeconds), halfLife < 1 ? 1 : halfLife);
    instrument.fadeout = 1600;
    return instrument;
}

XmInstrument strings() {
    XmInstrument instrument = sawLoop("strings", 2048, 32, HalfToneRate, true, 14, 1.4, 128);
    holdEnvelope(instrument, 24, 60, 1400);
    instrument.vibratoType = 0;
    instrument.vibratoSweep = 80;
    instrument.vibratoDepth = 3;
    instrument.vibratoRate = 8;
    return instrument;
}

// Harmonics weighted by three vowel formants ("ah"), drifting as the saws do.
XmInstrument choir() {
    const int frames = 2048, base = frames / 32;
    std::vector<double> indices, amplitudes;
    const double formants[3][3] = {{750, 90, 1.0}, {1150, 110, 0.55}, {2700, 160, 0.3}};
    for (int h = 1; h <= 15; h++) {
        double f = h * midiFrequency(middleC), weight = 0.02;
        for (const auto& formant : formants)
            weight += formant[2] * std::exp(-std::pow((f - formant[0]) / (2 * formant[1]), 2));
        indices.push_back(h * base + drift(h));
        amplitudes.push_back(weight / std::sqrt(h));
    }
    Signal s = additiveLoop(frames, indices, amplitudes);
    normalise(s, 0.95);
    XmSample sample = makeTuned(s, 8, HalfToneRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, frames);
    XmInstrument instrument = instrumentOf("choir", sample, 72);
    holdEnvelope(instrument, 40, 56, 1400);
    instrument.vibratoSweep = 100;
    instrument.vibratoDepth = 4;
    instrument.vibratoRate = 6;
    return instrument;
}

// Karplus-Strong: a noise burst (without offset) circulating in a delay line of
// one cycle with averaging, at half the tone rate; after the bright pluck its
// last cycle loops and the volume envelope draws the decay.
XmInstrument karplus(const char* name, double strike, double damping, int halfLife, uint32_t seed, uint8_t panning) {
    const int period = 32;
    Noise noise = {seed};
    Signal line(period);
    for (double& x : line) x = nextNoise(noise);
    removeOffset(line);
    int attack = static_cast<int>(HalfToneRate * strike) / period * period;
    Signal s(attack + period);
    for (size_t i = 0; i < s.size(); i++) {
        size_t k = i % period;
        double next = line[(k + 1) % period];
        s[i] = line[k];
        line[k] = damping * 0.5 * (line[k] + next);
    }
    // The looped cycle at the level where the strike ends.
    for (int i = 0; i < period; i++) s[attack + i] = s[attack - period + i];
    // No offset in the cycle that repeats: the damped averaging keeps whatever mean it started with.
    double mean = 0;
    for (int i = 0; i < period; i++) mean += s[attack + i] / period;
    for (double& x : s) x -= mean;
    normalise(s, 1.0);
    XmSample sample = makeTuned(s, 8, HalfToneRate, middleC);
    setLoop(sample, XmLoop::Forward, attack, period);
    XmInstrument instrument = instrumentOf(name, sample, panning);
    decayingEnvelope(instrument, static_cast<int>(strike / TickSeconds), halfLife);
    instrument.fadeout = 1600;
    return instrument;
}

XmInstrument chipArp() {
    XmInstrument instrument = pulse("chip arp", 0.25, 8, 208);
    setEnvelope(instrument.volumeEnvelope, {{0, 64}, {6, 40}, {20, 30}, {40, 0}});
    instrument.fadeout = 2000;
    return instrument;
}

// Rooted at C6 where it plays: a tine with two overtones that die within the
// strike, then its fundamental looped under the envelope's decay.
XmInstrument musicBox() {
    const int cycle = 16, root = 84;
    const double strike = 0.12, time = 0.3;
    int attack = static_cast<int>(strike * ToneRate) / cycle * cycle;
    Signal s(attack + cycle);
    for (size_t i = 0; i < s.size(); i++) {
        double t = std::fmin(i / ToneRate, attack / ToneRate), phase = 2.0 * pi * static_cast<double>(i) / cycle;
        double fading = std::fmax(0.0, 1.0 - static_cast<double>(i) / attack);
        s[i] = std::exp(-t / time) * (std::sin(phase) + fading * (0.4 * std::exp(-t / 0.04) * std::sin(2 * phase) +
                                                                  0.2 * std::exp(-t / 0.03) * std::sin(3 * phase)));
    }
    fadeIn(s, 4);
    normalise(s, 1.0);
    XmSample sample = makeTuned(s, 8, ToneRate, root);
    setLoop(sample, XmLoop::Forward, attack, cycle);
    XmInstrument instrument = instrumentOf("music box", sample, 176);
    decayingEnvelope(instrument, static_cast<int>(strike / TickSeconds), 12);
    instrument.fadeout = 1600;
    return instrument;
}

XmInstrument flute() {
    const int frames = 2048;
    std::vector<double> indices = {64, 128, 192, 256, 320}, amplitudes = {1, 0.35, 0.12, 0.05, 0.02};
    Signal s = additiveLoop(frames, indices, amplitudes);
    Noise noise = {0xf1a7e};
    Signal breath(frames);
    for (double& x : breath) x = nextNoise(noise);
    lowPass(breath, 2500, HalfToneRate);
    highPass(breath, 800, HalfToneRate);
    // Noise does not repeat, so blend it out towards the loop's seam.
    for (size_t i = 0; i < s.size(); i++) s[i] += 0.25 * breath[i] * std::sin(pi * i / s.size());
    normalise(s, 0.9);
    XmSample sample = makeTuned(s, 8, HalfToneRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, frames);
    XmInstrument instrument = instrumentOf("flute", sample, 128);
    holdEnvelope(instrument, 6, 56, 1400);
    instrument.vibratoType = 0;
    instrument.vibratoSweep = 120;
    instrument.vibratoDepth = 5;
    instrument.vibratoRate = 9;
    return instrument;
}

XmInstrument brass() {
    XmInstrument instrument = sawLoop("brass", 256, 64, ToneRate, false, 16, 1.6, 48);
    setEnvelope(instrument.volumeEnvelope, {{0, 0}, {4, 64}, {10, 46}, {30, 40}});
    instrument.volumeEnvelope.sustainPoint = 3;
    instrument.volumeEnvelope.type |= 2;
    instrument.fadeout = 1600;
    return instrument;
}

XmInstrument tom() {
    const double rate = QuarterDrumRate;
    Signal s(int(rate * 0.36));
    double phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / rate;
        phase += 2 * pi * (110 + 80 * std::exp(-t / 0.05)) / rate;
        s[i] = std::sin(phase) * std::exp(-t / 0.15);
    }
    fadeOut(s, int(rate * 0.08));
    removeOffset(s);
    normalise(s, 1.0);
    return instrumentOf("tom", makeTuned(s, 8, rate, middleC), 100);
}

XmInstrument clap() {
    Signal s(int(DrumRate * 0.16));
    Noise noise = {0xc1a9};
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / DrumRate, envelope = 0;
        for (int b = 0; b < 3; b++)
            if (t >= b * 0.011) envelope = std::fmax(envelope, std::exp(-(t - b * 0.011) / 0.008));
        envelope = std::fmax(envelope, 0.5 * std::exp(-t / 0.06));
        s[i] = nextNoise(noise) * envelope;
    }
    highPass(s, 900, DrumRate);
    lowPass(s, 6000, DrumRate);
    fadeOut(s, int(DrumRate * 0.03));
    normalise(s, 1.0);
    return instrumentOf("clap", makeTuned(s, 8, DrumRate, middleC), 150);
}

// Three partials on multiples of 10 Hz, so a loop of a tenth of a second closes
// on all of them; the envelope draws the ring's decay.
XmInstrument triangle() {
    const int frames = int(DrumRate / 10);
    Signal s(frames);
    for (int i = 0; i < frames; i++) {
        double t = i / DrumRate;
        s[i] = std::sin(2 * pi * 4200 * t) + 0.5 * std::sin(2 * pi * 6150 * t) + 0.3 * std::sin(2 * pi * 9300 * t);
    }
    normalise(s, 1.0);
    XmSample sample = makeTuned(s, 8, DrumRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, frames);
    XmInstrument instrument = instrumentOf("triangle", sample, 196);
    decayingEnvelope(instrument, 0, 10);
    instrument.fadeout = 2000;
    return instrument;
}

XmInstrument organ() {
    std::vector<double> indices = {1, 2, 3, 4, 6, 8}, amplitudes = {1, 0.8, 0.5, 0.4, 0.25, 0.2};
    Signal s = additiveLoop(64, indices, amplitudes);
    normalise(s, 0.9);
    XmSample sample = makeTuned(s, 8, ToneRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, 64);
    XmInstrument instrument = instrumentOf("organ", sample, 56);
    holdEnvelope(instrument, 3, 60, 1400);
    return instrument;
}

XmInstrument warmPad() {
    std::vector<double> indices, amplitudes;
    for (int h = 1; h <= 9; h += 2) {
        indices.push_back(h * 64 + drift(h));
        amplitudes.push_back(1.0 / (h * h));
    }
    Signal s = additiveLoop(2048, indices, amplitudes);
    normalise(s, 0.95);
    XmSample sample = makeTuned(s, 8, HalfToneRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, 2048);
    XmInstrument instrument = instrumentOf("warm pad", sample);
    setEnvelope(instrument.volumeEnvelope, {{0, 0}, {60, 64}, {100, 40}, {140, 56}});
    instrument.volumeEnvelope.sustainPoint = 1;
    instrument.volumeEnvelope.loopStart = 1;
    instrument.volumeEnvelope.loopEnd = 3;
    instrument.volumeEnvelope.type |= 2 | 4;
    instrument.fadeout = 1400;
    return instrument;
}

// Wind: band-passed noise whose loop is cross-faded, swept across the stereo field.
XmInstrument wind() {
    const int frames = 4096;
    Signal s(frames);
    Noise noise = {0x3a7d};
    for (double& x : s) x = nextNoise(noise);
    lowPass(s, 900, QuarterDrumRate);
    lowPass(s, 900, QuarterDrumRate);
    highPass(s, 200, QuarterDrumRate);
    for (int i = 0; i < frames; i++) s[i] *= 0.6 + 0.4 * std::sin(2 * pi * 3 * i / frames);
    Signal looped(frames / 2);
    for (int i = 0; i < frames / 2; i++) {
        double w = static_cast<double>(i) / (frames / 2);
        looped[i] = s[i] * w + s[i + frames / 2] * (1 - w);
    }
    normalise(looped, 1.0);
    XmSample sample = makeTuned(looped, 8, QuarterDrumRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, frames / 2);
    XmInstrument instrument = instrumentOf("wind", sample);
    setEnvelope(instrument.volumeEnvelope, {{0, 0}, {80, 64}, {160, 20}, {240, 48}});
    instrument.volumeEnvelope.loopStart = 1;
    instrument.volumeEnvelope.loopEnd = 3;
    instrument.volumeEnvelope.type |= 4;
    setEnvelope(instrument.panningEnvelope, {{0, 8}, {120, 56}, {240, 8}});
    instrument.panningEnvelope.loopStart = 0;
    instrument.panningEnvelope.loopEnd = 2;
    instrument.panningEnvelope.type |= 4;
    instrument.fadeout = 1600;
    return instrument;
}

}  // namespace

void addInstruments(XmModule& module) {
    XmInstrument made[InstrumentCount] = {
        kick(),
        snare(),
        closedHat(),
        noiseRing("open hat", 3400, 7000, 0xbb22, 2, 5, 176),
        noiseRing("crash", 3400, 3500, 0xc0ffee, 3, 16, 80),
        sleighBells(),
        bass(),
        fmBass(),
        sawLead(),
        squareLead(),
        fmBell("glockenspiel", 3.5, 1.6, 84, ToneRate, 16, 0.12, 0.3, 200),
        fmBell("church bell", 1.41, 3.0, 60, HalfToneRate, 32, 0.3, 0.4, 100),
        strings(),
        choir(),
        karplus("pluck", 0.12, 0.996, 10, 0x9e37, 168),
        chipArp(),
        musicBox(),
        flute(),
        brass(),
        tom(),
        clap(),
        triangle(),
        organ(),
        karplus("harp", 0.16, 0.998, 16, 0x7f4a, 88),
        warmPad(),
        wind(),
    };
    for (XmInstrument& instrument : made) {
        for (int n = 0; n < 96; n++) instrument.sampleMap[n] = 0;
        module.instruments.push_back(instrument);
    }
}
