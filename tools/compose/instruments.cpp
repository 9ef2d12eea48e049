// Each instrument is a small recipe: render a signal, turn it into an 8- or
// 16-bit sample tuned to its pitch, give it a loop and envelopes.
#include "tools/compose/instruments.h"

#include <cmath>

#include "tools/compose/synth.h"

namespace {

const double pi = 3.14159265358979323846;
// MIDI pitch handed to makeTuned by every recipe. The tonal loops spend 64 frames on one cycle,
// while the bells and music box compute their frequency from this number, so the two groups agree
// in pitch only while ToneRate is 64 times the frequency of middle C.
const double middleC = 60;

// The sample arrives by value and is stored in the instrument, so a recipe that wants to change it
// afterwards has to edit instrument.samples[0], not its own local copy.
XmInstrument instrumentOf(const char* name, XmSample sample) {
    XmInstrument instrument;
    instrument.name = name;
    sample.name = name;
    instrument.samples.push_back(sample);
    return instrument;
}

// A held sound: a volume envelope with a sustain point, released by fade-out.
void holdEnvelope(XmInstrument& instrument, uint16_t attack, uint16_t decayTo, uint16_t fadeout) {
    // Volume climbs to 64 at the attack tick, then moves to decayTo twelve ticks later. With
    // attack 2 and decayTo 52 the points are 0:0, 2:64 and 14:52.
    setEnvelope(instrument.volumeEnvelope, {{0, 0}, {attack, 64}, {static_cast<uint16_t>(attack + 12), decayTo}});
    // Point 2 is the last one, so a held note rests at decayTo. The sustain bit is ORed in to keep
    // the flags already set, and a larger fadeout makes the release shorter.
    instrument.volumeEnvelope.sustainPoint = 2;
    instrument.volumeEnvelope.type |= 2;
    instrument.fadeout = fadeout;
}

// Saw-like harmonics 1/h, each made of `voices` copies detuned by whole cycles per loop.
XmInstrument sawLoop(const char* name, int frames, int voices, int harmonics, double brightness) {
    // With 8192 frames, base is 128, so harmonic h makes h * 128 cycles per loop, or h cycles per
    // 64 frames. With 256 frames, base is 4 and the pitch is the same. A higher brightness
    // exponent gives a duller tone: harmonic 2 gets 0.5 at 1.0 but about 0.33 at 1.6.
    std::vector<double> indices, amplitudes;
    int base = frames / 64;
    for (int h = 1; h <= harmonics; h++)
        for (int v = 0; v < voices; v++) {
            // The integer division gives offset 0 for one voice, -1 and 0 for two, and -1, 0 and 1
            // for three. The offset is the same for each harmonic, so neighbouring copies beat
            // once per loop at whatever harmonic.
            indices.push_back(h * base + (v - voices / 2));  // whole cycles per loop, so the loop closes
            amplitudes.push_back(std::pow(1.0 / h, brightness));
        }
    Signal s = additiveLoop(frames, indices, amplitudes);
    normalise(s, 0.95);
    XmSample sample = makeTuned(s, 16, ToneRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, frames);
    return instrumentOf(name, sample);
}

XmInstrument kick() {
    Signal s(int(DrumRate * 0.35));
    // The pitch changes from sample to sample, so the phase is summed step by step; computing
    // sin(2 * pi * f * t) with a moving f would bend the sweep wrongly.
    double phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / DrumRate;
        // The drop starts at 178 Hz and settles at 48 Hz; after 30 ms it has reached about 96 Hz.
        // The second term of the next line is a click at seven times the phase that dies within a
        // few milliseconds.
        phase += 2 * pi * (48 + 130 * std::exp(-t / 0.03)) / DrumRate;
        s[i] = std::sin(phase) * std::exp(-t / 0.12) + 0.3 * std::exp(-t / 0.003) * std::sin(phase * 7);
    }
    normalise(s, 1.0);
    return instrumentOf("kick", makeTuned(s, 16, DrumRate, middleC));
}

XmInstrument snare() {
    Signal s(int(DrumRate * 0.25));
    Noise noise = {0x1234567};
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / DrumRate;
        // Noise carries the rattle with a 60 ms decay, and a 190 Hz tone gives the body but fades
        // sooner, at 40 ms.
        s[i] = 0.7 * nextNoise(noise) * std::exp(-t / 0.06) + 0.6 * std::sin(2 * pi * 190 * t) * std::exp(-t / 0.04);
    }
    highPass(s, 200, DrumRate);
    // Filtering changes the peak level, so normalising comes after it; the other filtered recipes
    // keep the same order.
    normalise(s, 1.0);
    return instrumentOf("snare", makeTuned(s, 16, DrumRate, middleC));
}

// Both hats share this recipe and differ in length, decay time and seed, so the open one is more
// than a stretched copy of the closed one.
XmInstrument hat(const char* name, double length, double time, uint32_t seed) {
    Signal s(int(DrumRate * length));
    Noise noise = {seed};
    for (double& x : s) x = nextNoise(noise);
    highPass(s, 7000, DrumRate);
    decay(s, time, DrumRate);
    normalise(s, 1.0);
    return instrumentOf(name, makeTuned(s, 8, DrumRate, middleC));
}

XmInstrument crash() {
    Signal s(int(DrumRate * 1.1));
    Noise noise = {0xc0ffee};
    // The sine makes the noise level swing between 0.7 and 1.3 at 5100 Hz, which adds a metallic
    // colour to otherwise plain noise.
    for (size_t i = 0; i < s.size(); i++) s[i] = nextNoise(noise) * (1 + 0.3 * std::sin(2 * pi * 5100 * i / DrumRate));
    highPass(s, 3500, DrumRate);
    decay(s, 0.45, DrumRate);
    // The tail is faded before normalising so that the one-shot sample ends quietly instead of
    // being cut off.
    fadeOut(s, 2000);
    normalise(s, 1.0);
    XmInstrument instrument = instrumentOf("crash", makeTuned(s, 8, DrumRate, middleC));
    // XM panning runs from 0 to 255 with 128 in the centre, so the crash sits slightly to the
    // right.
    instrument.samples[0].panning = 150;
    return instrument;
}

// Bursts of filtered noise with ringing jingles, panned by an envelope that swings.
XmInstrument sleighBells() {
    Signal s(int(DrumRate * 0.3));
    Noise noise = {0x5e1e};
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / DrumRate;
        double bursts = 0;
        // Four strikes start at 0, 18, 36 and 54 ms, the later three at half strength. They add
        // up: at 20 ms the first is down to 0.37 and the second stands at 0.45, giving about 0.82.
        for (int b = 0; b < 4; b++) {
            double start = b * 0.018;
            if (t >= start) bursts += std::exp(-(t - start) / 0.02) * (b == 0 ? 1 : 0.5);
        }
        double ring = std::sin(2 * pi * 5400 * t) + 0.7 * std::sin(2 * pi * 6900 * t) + 0.5 * std::sin(2 * pi * 8200 * t);
        s[i] = bursts * (0.6 * nextNoise(noise) + 0.4 * ring) + 0.2 * ring * std::exp(-t / 0.1);
    }
    highPass(s, 4000, DrumRate);
    normalise(s, 1.0);
    XmInstrument instrument = instrumentOf("sleigh bells", makeTuned(s, 8, DrumRate, middleC));
    // Envelope panning is centred on 32, so this swings evenly to both sides. The first and last
    // points are equal, which lets the loop over points 0 to 2 repeat without a jump; bit 4 of the
    // type turns that loop on.
    setEnvelope(instrument.panningEnvelope, {{0, 20}, {8, 44}, {16, 20}});
    instrument.panningEnvelope.loopStart = 0;
    instrument.panningEnvelope.loopEnd = 2;
    instrument.panningEnvelope.type |= 4;
    return instrument;
}

XmInstrument bass() {
    // A single voice needs no long loop for beating, so 256 frames, four cycles, are enough.
    XmInstrument instrument = sawLoop("bass", 256, 1, 14, 1.3);
    holdEnvelope(instrument, 1, 44, 900);
    return instrument;
}

// Two-operator FM with a decaying index; the loop is one cycle of the settled tone.
XmInstrument fmBass() {
    const int cycle = 64, cycles = 40;
    Signal s(cycle * cycles);
    for (size_t i = 0; i < s.size(); i++) {
        double phase = 2 * pi * i / cycle;
        // The modulation index falls from 3.3 towards 0.8 with a time constant of six cycles, 384
        // frames, so the attack is bright and the held tone mellow.
        double index = 0.8 + 2.5 * std::exp(-static_cast<double>(i) / (cycle * 6));
        // Through the last cycle the index is frozen at its value for frame 2496, about 0.804.
        // Were it still falling, the end of the loop would not meet its start exactly.
        if (i >= static_cast<size_t>(cycle * (cycles - 1))) index = 0.8 + 2.5 * std::exp(-static_cast<double>(cycle * (cycles - 1)) / (cycle * 6));
        s[i] = std::sin(phase + index * std::sin(phase));
    }
    normalise(s, 0.95);
    XmSample sample = makeTuned(s, 16, ToneRate, middleC);
    // The loop is the final 64 of 2560 frames; everything before it plays once as the attack.
    setLoop(sample, XmLoop::Forward, cycle * (cycles - 1), cycle);
    XmInstrument instrument = instrumentOf("fm bass", sample);
    holdEnvelope(instrument, 1, 48, 1200);
    return instrument;
}

XmInstrument sawLead() {
    XmInstrument instrument = sawLoop("saw lead", 8192, 2, 20, 1.0);
    holdEnvelope(instrument, 2, 52, 700);
    instrument.vibratoType = 0;
    // The sweep brings the automatic vibrato in gradually, so short notes stay steady and long
    // ones start to sway.
    instrument.vibratoSweep = 40;
    instrument.vibratoDepth = 6;
    instrument.vibratoRate = 12;
    return instrument;
}

XmInstrument pulse(const char* name, double duty, int bits) {
    std::vector<double> indices, amplitudes;
    // Stopping at harmonic 24 keeps below 32, the highest that a 64-frame cycle can hold.
    for (int h = 1; h <= 24; h++) {
        indices.push_back(h);
        // These are the harmonic strengths of a pulse wave with the given duty. At 0.5 the even
        // harmonics vanish, leaving 1, -1/3, 1/5 and so on; at 0.25 every fourth one vanishes.
        amplitudes.push_back(std::sin(pi * h * duty) / h);
    }
    Signal s = additiveLoop(64, indices, amplitudes);
    normalise(s, 0.9);
    XmSample sample = makeTuned(s, bits, ToneRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, 64);
    return instrumentOf(name, sample);
}

XmInstrument squareLead() {
    XmInstrument instrument = pulse("square lead", 0.5, 16);
    holdEnvelope(instrument, 2, 50, 800);
    instrument.vibratoType = 0;
    instrument.vibratoSweep = 60;
    instrument.vibratoDepth = 4;
    instrument.vibratoRate = 10;
    return instrument;
}

// FM bells: an inharmonic modulator whose index dies away faster than the tone.
XmInstrument fmBell(const char* name, double ratio, double index, double length, double time) {
    Signal s(int(ToneRate * length));
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / ToneRate, phase = 2 * pi * midiFrequency(middleC) * t;
        double envelope = std::exp(-t / time);
        // The modulation decays in 0.4 of the tone's own time. For the glockenspiel that is 0.12
        // s, when the index has dropped from 1.6 to about 0.59 while the loudness is still about
        // 0.67, so the clang gives way to a purer tone.
        s[i] = envelope * std::sin(phase + index * std::exp(-t / (time * 0.4)) * std::sin(ratio * phase));
    }
    fadeIn(s, 8);
    // The envelope is still near a tenth of its peak when the sample ends, for both bells made
    // here, so the fade is needed to avoid a click.
    fadeOut(s, 600);
    normalise(s, 1.0);
    return instrumentOf(name, makeTuned(s, 16, ToneRate, middleC));
}

XmInstrument strings() {
    XmInstrument instrument = sawLoop("strings", 8192, 3, 18, 1.4);
    holdEnvelope(instrument, 24, 60, 300);
    // Only the loop's direction is changed; the start and length set by sawLoop stay. Playing back
    // and forth makes the beating pattern take twice as long to repeat.
    instrument.samples[0].loop = XmLoop::PingPong;
    instrument.vibratoType = 0;
    instrument.vibratoSweep = 80;
    instrument.vibratoDepth = 3;
    instrument.vibratoRate = 8;
    return instrument;
}

// Harmonics weighted by three vowel formants ("ah"), two detuned copies.
XmInstrument choir() {
    const int frames = 8192, base = frames / 64;
    std::vector<double> indices, amplitudes;
    // Each row holds centre frequency, width and strength. The centres are fitted to middle C and
    // move with the pitch when the sample is played higher or lower.
    const double formants[3][3] = {{750, 90, 1.0}, {1150, 110, 0.55}, {2700, 160, 0.3}};
    for (int h = 1; h <= 30; h++) {
        double f = h * midiFrequency(middleC), weight = 0.02;
        // Each formant adds a bell-shaped bump over a floor of 0.02. Harmonic 3, near 785 Hz,
        // falls close to the first centre and gets about 1.02, while the fundamental gets about
        // 0.02.
        for (const auto& formant : formants) weight += formant[2] * std::exp(-std::pow((f - formant[0]) / (2 * formant[1]), 2));
        // Stepping by two skips the centre, leaving copies one cycle below and one above, which
        // beat twice per loop.
        for (int v = -1; v <= 1; v += 2) {
            indices.push_back(h * base + v);
            amplitudes.push_back(weight / std::sqrt(h));
        }
    }
    Signal s = additiveLoop(frames, indices, amplitudes);
    normalise(s, 0.95);
    XmSample sample = makeTuned(s, 16, ToneRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, frames);
    XmInstrument instrument = instrumentOf("choir", sample);
    holdEnvelope(instrument, 40, 56, 250);
    instrument.vibratoSweep = 100;
    instrument.vibratoDepth = 4;
    instrument.vibratoRate = 6;
    return instrument;
}

// Karplus-Strong: a noise burst circulating in a delay line of one cycle with averaging.
XmInstrument karplus(const char* name, double length, double damping, uint32_t seed) {
    // The delay line's length sets the pitch, so it matches the 64-frame cycle of the looped
    // instruments.
    const int period = 64;
    Noise noise = {seed};
    Signal line(period);
    for (double& x : line) x = nextNoise(noise);
    Signal s(int(ToneRate * length));
    for (size_t i = 0; i < s.size(); i++) {
        size_t k = i % period;
        double next = line[(k + 1) % period];
        // The old value is output before it is overwritten. Averaging with its neighbour cancels
        // fast changes more than slow ones, so the tone darkens as it rings; damping, just below
        // 1, sets how fast the whole string dies.
        s[i] = line[k];
        line[k] = damping * 0.5 * (line[k] + next);
    }
    lowPass(s, 5000, ToneRate);
    fadeOut(s, 400);
    normalise(s, 1.0);
    return instrumentOf(name, makeTuned(s, 16, ToneRate, middleC));
}

XmInstrument chipArp() {
    XmInstrument instrument = pulse("chip arp", 0.25, 8);
    // There is no sustain point: the volume runs down to 0 by tick 40, so a note ends by itself
    // even without a key-off.
    setEnvelope(instrument.volumeEnvelope, {{0, 64}, {6, 40}, {20, 30}, {40, 0}});
    instrument.fadeout = 2000;
    return instrument;
}

XmInstrument musicBox() {
    Signal s(int(ToneRate * 0.7));
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / ToneRate, f = midiFrequency(middleC);
        // The upper partials are multiplied by the outer decay as well, so the one at 4f really
        // fades with about 63 ms and the one at 6.9f with about 43 ms, against 300 ms for the
        // fundamental.
        s[i] = std::exp(-t / 0.3) * (std::sin(2 * pi * f * t) + 0.4 * std::exp(-t / 0.08) * std::sin(2 * pi * 4 * f * t) +
                                     0.2 * std::exp(-t / 0.05) * std::sin(2 * pi * 6.9 * f * t));
    }
    fadeOut(s, 500);
    normalise(s, 1.0);
    return instrumentOf("music box", makeTuned(s, 8, ToneRate, middleC));
}

XmInstrument flute() {
    // In 8192 frames, 128 cycles make the 64-frame fundamental, so these are harmonics 1 to 5.
    std::vector<double> indices = {128, 256, 384, 512, 640}, amplitudes = {1, 0.35, 0.12, 0.05, 0.02};
    Signal s = additiveLoop(8192, indices, amplitudes);
    Noise noise = {0xf1a7e};
    Signal breath(8192);
    for (double& x : breath) x = nextNoise(noise);
    // Both filters together leave the breath between roughly 800 and 2500 Hz.
    lowPass(breath, 2500, ToneRate);
    highPass(breath, 800, ToneRate);
    // Noise does not repeat, so blend it out towards the loop's seam.
    for (size_t i = 0; i < s.size(); i++) s[i] += 0.25 * breath[i] * std::sin(pi * i / s.size());
    normalise(s, 0.9);
    XmSample sample = makeTuned(s, 16, ToneRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, 8192);
    XmInstrument instrument = instrumentOf("flute", sample);
    holdEnvelope(instrument, 6, 56, 500);
    instrument.vibratoType = 0;
    instrument.vibratoSweep = 120;
    instrument.vibratoDepth = 5;
    instrument.vibratoRate = 9;
    return instrument;
}

XmInstrument brass() {
    XmInstrument instrument = sawLoop("brass", 256, 1, 16, 1.6);
    // This has one more stage than holdEnvelope offers: a peak at tick 4, a quick drop to 46, then
    // a slow settling to 40, where point 3 holds the note.
    setEnvelope(instrument.volumeEnvelope, {{0, 0}, {4, 64}, {10, 46}, {30, 40}});
    instrument.volumeEnvelope.sustainPoint = 3;
    instrument.volumeEnvelope.type |= 2;
    instrument.fadeout = 1000;
    return instrument;
}

XmInstrument tom() {
    Signal s(int(DrumRate * 0.4));
    double phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / DrumRate;
        // As in the kick, the phase is accumulated because the pitch glides, here from 190 Hz down
        // to 110 Hz.
        phase += 2 * pi * (110 + 80 * std::exp(-t / 0.05)) / DrumRate;
        s[i] = std::sin(phase) * std::exp(-t / 0.15);
    }
    normalise(s, 1.0);
    return instrumentOf("tom", makeTuned(s, 8, DrumRate, middleC));
}

XmInstrument clap() {
    Signal s(int(DrumRate * 0.2));
    Noise noise = {0xc1a9};
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / DrumRate, envelope = 0;
        // Three hand strikes start at 0, 11 and 22 ms. Taking the maximum instead of a sum keeps
        // the envelope at 1 or below: just before 11 ms it has sunk to about 0.42, held up by the
        // tail, then the second strike lifts it back to 1.
        for (int b = 0; b < 3; b++)
            if (t >= b * 0.011) envelope = std::fmax(envelope, std::exp(-(t - b * 0.011) / 0.008));
        envelope = std::fmax(envelope, 0.5 * std::exp(-t / 0.06));
        s[i] = nextNoise(noise) * envelope;
    }
    highPass(s, 900, DrumRate);
    lowPass(s, 6000, DrumRate);
    normalise(s, 1.0);
    return instrumentOf("clap", makeTuned(s, 8, DrumRate, middleC));
}

XmInstrument triangle() {
    Signal s(int(DrumRate * 0.5));
    for (size_t i = 0; i < s.size(); i++) {
        double t = i / DrumRate;
        // The partials are not whole multiples of each other, which gives a metallic ring. The
        // sound is still at about 0.14 when it ends, hence the fade below.
        s[i] = std::exp(-t / 0.25) * (std::sin(2 * pi * 4200 * t) + 0.5 * std::sin(2 * pi * 6150 * t) +
                                      0.3 * std::sin(2 * pi * 9300 * t));
    }
    fadeOut(s, 600);
    normalise(s, 1.0);
    return instrumentOf("triangle", makeTuned(s, 8, DrumRate, middleC));
}

XmInstrument organ() {
    std::vector<double> indices = {1, 2, 3, 4, 6, 8}, amplitudes = {1, 0.8, 0.5, 0.4, 0.25, 0.2};
    Signal s = additiveLoop(64, indices, amplitudes);
    normalise(s, 0.9);
    XmSample sample = makeTuned(s, 8, ToneRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, 64);
    XmInstrument instrument = instrumentOf("organ", sample);
    holdEnvelope(instrument, 3, 60, 600);
    return instrument;
}

XmInstrument warmPad() {
    std::vector<double> indices, amplitudes;
    // Only odd harmonics at 1/h² are used, a soft, triangle-like spectrum. The loop is half as
    // long as that of the strings, so the same one-cycle offset detunes twice as much.
    for (int h = 1; h <= 9; h += 2)
        for (int v = -1; v <= 1; v++) {
            indices.push_back(h * 64 + v);
            amplitudes.push_back(1.0 / (h * h));
        }
    Signal s = additiveLoop(4096, indices, amplitudes);
    normalise(s, 0.95);
    XmSample sample = makeTuned(s, 16, ToneRate, middleC);
    setLoop(sample, XmLoop::PingPong, 0, 4096);
    XmInstrument instrument = instrumentOf("warm pad", sample);
    setEnvelope(instrument.volumeEnvelope, {{0, 0}, {60, 64}, {100, 40}, {140, 56}});
    // A held note waits at point 1 with full volume. After key-off the envelope moves on around
    // points 1 to 3, swaying between 64 and 40 while the slow fadeout takes the sound away.
    instrument.volumeEnvelope.sustainPoint = 1;
    instrument.volumeEnvelope.loopStart = 1;
    instrument.volumeEnvelope.loopEnd = 3;
    instrument.volumeEnvelope.type |= 2 | 4;
    instrument.fadeout = 200;
    return instrument;
}

// Wind: band-passed noise whose loop is cross-faded, swept across the stereo field.
XmInstrument wind() {
    const int frames = 16384;
    Signal s(frames);
    Noise noise = {0x3a7d};
    for (double& x : s) x = nextNoise(noise);
    // Running the same filter twice gives a steeper cut above 900 Hz than one pass.
    lowPass(s, 900, DrumRate);
    lowPass(s, 900, DrumRate);
    highPass(s, 200, DrumRate);
    // Three swells between 0.2 and 1.0 are applied before the cross-fade, so that they too are
    // blended across the seam.
    for (int i = 0; i < frames; i++) s[i] *= 0.6 + 0.4 * std::sin(2 * pi * 3 * i / frames);
    Signal looped(frames / 2);
    for (int i = 0; i < frames / 2; i++) {
        double w = static_cast<double>(i) / (frames / 2);
        // The first output frame is s[8192] and the last is almost entirely s[8191], its direct
        // predecessor in the noise, so jumping back to the start continues the signal smoothly.
        looped[i] = s[i] * w + s[i + frames / 2] * (1 - w);
    }
    normalise(looped, 1.0);
    XmSample sample = makeTuned(looped, 8, DrumRate, middleC);
    setLoop(sample, XmLoop::Forward, 0, frames / 2);
    XmInstrument instrument = instrumentOf("wind", sample);
    setEnvelope(instrument.volumeEnvelope, {{0, 0}, {80, 64}, {160, 20}, {240, 48}});
    // Without a sustain point the loop runs while the note is held. It lasts 160 ticks and the
    // panning loop 240, so loudness and position drift against each other.
    instrument.volumeEnvelope.loopStart = 1;
    instrument.volumeEnvelope.loopEnd = 3;
    instrument.volumeEnvelope.type |= 4;
    setEnvelope(instrument.panningEnvelope, {{0, 8}, {120, 56}, {240, 8}});
    instrument.panningEnvelope.loopStart = 0;
    instrument.panningEnvelope.loopEnd = 2;
    instrument.panningEnvelope.type |= 4;
    instrument.fadeout = 150;
    return instrument;
}

}  // namespace

void addInstruments(XmModule& module) {
    // A sound's place in this list decides its instrument number, so the order has to agree with
    // the constants that patterns use; inserting one in the middle renumbers those after it.
    XmInstrument made[InstrumentCount] = {
        kick(), snare(), hat("closed hat", 0.08, 0.018, 0xaa11), hat("open hat", 0.45, 0.12, 0xbb22), crash(),
        sleighBells(), bass(), fmBass(), sawLead(), squareLead(),
        fmBell("glockenspiel", 3.5, 1.6, 0.7, 0.3), fmBell("church bell", 1.41, 3.0, 0.9, 0.4), strings(), choir(),
        karplus("pluck", 0.5, 0.996, 0x9e37), chipArp(), musicBox(), flute(), brass(), tom(),
        clap(), triangle(), organ(), karplus("harp", 0.7, 0.998, 0x7f4a), warmPad(), wind(),
    };
    for (XmInstrument& instrument : made) {
        // The recipes give one sample per instrument, so all 96 keys point to sample 0.
        for (int n = 0; n < 96; n++) instrument.sampleMap[n] = 0;
        module.instruments.push_back(instrument);
    }
}
