// Writes small XM modules into a directory as starting points for the fuzzer:
// each effect with a spread of parameters, the volume column, envelopes with
// sustain and loops, auto-vibrato, both frequency tables, 8- and 16-bit samples
// with every loop kind, several instruments and samples per instrument, and
// songs of many orders and channels. Usage: frostlumen_fuzz_seeds DIR
#include <cstdio>
#include <string>
#include <vector>

#include "assets/xmwriter/xmwriter.h"

namespace {

std::vector<int16_t> wave(int frames, int amplitude) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; i++)
        out[static_cast<size_t>(i)] = static_cast<int16_t>((i * 37 % 64 - 32) * amplitude / 32);
    return out;
}

XmInstrument& loopedInstrument(XmModule& m) {
    std::vector<XmSample> samples;
    samples.push_back(makeSample8(wave(64, 100), XmLoop::Forward, 16, 48));
    samples.push_back(makeSample16(wave(96, 20000), XmLoop::PingPong, 8, 80));
    samples.push_back(makeSample8(wave(40, 120)));
    int number = addInstrument(m, samples);
    XmInstrument& in = m.instruments[static_cast<size_t>(number - 1)];
    for (int n = 0; n < 96; n++) in.sampleMap[n] = static_cast<uint8_t>(n / 32);
    // Both envelopes on, so that key-off, fade-out and the envelope-position
    // effect have something to act on.
    setEnvelope(in.volumeEnvelope, {{0, 64}, {8, 40}, {16, 56}, {40, 0}});
    in.volumeEnvelope.type = 3;
    in.volumeEnvelope.sustainPoint = 2;
    setEnvelope(in.panningEnvelope, {{0, 16}, {10, 48}, {20, 32}});
    in.panningEnvelope.type = 5;
    in.panningEnvelope.loopEnd = 2;
    in.fadeout = 0x800;
    return in;
}

// Four channels: a note on channel 0 every fourth row; the effect under test
// on channel 1 with a note below it on the same row; plain notes elsewhere.
XmModule effectModule(uint8_t effect, const std::vector<uint8_t>& params) {
    XmModule m = makeModule(4);
    m.speed = 4;
    loopedInstrument(m);
    int p = addPattern(m, 32);
    for (size_t i = 0; i < params.size() && i < 32; i++) {
        int row = static_cast<int>(i);
        XmCell& c = cell(m, p, row, 1);
        if (row % 2 == 0) {
            c.note = static_cast<uint8_t>(25 + row * 2);
            c.instrument = 1;
        }
        c.effect = effect;
        c.effectParam = params[i];
        if (row % 4 == 0) cell(m, p, row, 0) = XmCell{49, 1, 0x30, 0, 0};
    }
    return m;
}

const std::vector<uint8_t> spread = {0x00, 0x01, 0x0F, 0x10, 0x37, 0xF1, 0xFF, 0x00,
                                     0x80, 0x22, 0x7F, 0x08, 0x40, 0xE3, 0x00, 0x5A};

void addEffectSeeds(std::vector<std::pair<std::string, XmModule>>& seeds) {
    for (int effect = 0; effect <= 0x21; effect++) {
        if (effect == EffectExtended) continue;
        char name[32];
        std::snprintf(name, sizeof name, "effect-%02x", effect);
        seeds.emplace_back(name, effectModule(static_cast<uint8_t>(effect), spread));
    }
    std::vector<uint8_t> extended;
    for (int x = 0; x < 16; x++) extended.push_back(static_cast<uint8_t>(x << 4 | (x * 5 % 16)));
    for (int x = 0; x < 16; x++) extended.push_back(static_cast<uint8_t>(x << 4 | 1));
    seeds.emplace_back("effect-0e", effectModule(0x0E, extended));
}

XmModule volumeColumnModule() {
    XmModule m = makeModule(2);
    loopedInstrument(m);
    int p = addPattern(m, 64);
    for (int row = 0; row < 64; row++) {
        XmCell& c = cell(m, p, row, 0);
        c.volume = static_cast<uint8_t>(0x10 + row * 15 % 0xF0);
        if (row % 3 == 0) {
            c.note = static_cast<uint8_t>(1 + row);
            c.instrument = 1;
        }
    }
    return m;
}

XmModule envelopeModule(int amigaTable) {
    XmModule m = makeModule(3);
    m.flags = amigaTable ? 0 : 1;
    XmInstrument& in = loopedInstrument(m);
    setEnvelope(in.volumeEnvelope, {{0, 64}, {3, 20}, {6, 50}, {12, 10}, {20, 0}});
    in.volumeEnvelope.sustainPoint = 2;
    in.volumeEnvelope.loopStart = 1;
    in.volumeEnvelope.loopEnd = 3;
    in.volumeEnvelope.type = 7;
    setEnvelope(in.panningEnvelope, {{0, 0}, {4, 64}, {8, 32}});
    in.panningEnvelope.loopStart = 0;
    in.panningEnvelope.loopEnd = 2;
    in.panningEnvelope.type = 5;
    in.fadeout = 0x400;
    in.vibratoType = static_cast<uint8_t>(amigaTable ? 2 : 1);
    in.vibratoSweep = 8;
    in.vibratoDepth = 10;
    in.vibratoRate = 20;
    int p = addPattern(m, 48);
    for (int row = 0; row < 48; row += 6) {
        cell(m, p, row, 0) = XmCell{static_cast<uint8_t>(13 + row), 1, 0, 0, 0};
        cell(m, p, row + 3, 0) = XmCell{97, 0, 0, 0, 0};
        cell(m, p, row + 1, 1) = XmCell{static_cast<uint8_t>(60 - row), 1, VolumeColumnSetVolume + 48, EffectKeyOff,
                                        static_cast<uint8_t>(row)};
    }
    return m;
}

// Several patterns, orders with repeats and a restart position, 32 channels.
XmModule arrangementModule() {
    XmModule m = makeModule(32);
    m.speed = 3;
    m.bpm = 180;
    loopedInstrument(m);
    addInstrument(m, makeSample16(wave(200, 15000), XmLoop::Forward, 0, 200));
    for (int p = 0; p < 3; p++) {
        int number = addPattern(m, 16 + p * 8);
        for (int ch = 0; ch < 32; ch += 3)
            cell(m, number, ch % 16, ch) =
                XmCell{static_cast<uint8_t>(20 + ch), static_cast<uint8_t>(1 + ch % 2), 0, 0, 0};
    }
    cell(m, 2, 5, 4) = XmCell{0, 0, 0, EffectPositionJump, 1};
    m.orders = {0, 1, 2, 1, 0, 2};
    m.restartPosition = 2;
    return m;
}

// An instrument without samples, notes naming absent instruments, and a
// pattern of all-flagged cells.
XmModule sparseModule() {
    XmModule m = makeModule(2);
    addInstrument(m);
    loopedInstrument(m);
    int p = addPattern(m, 8);
    m.patterns[static_cast<size_t>(p)].packing = XmPacking::AllFlagged;
    cell(m, p, 0, 0) = XmCell{40, 1, 0, 0, 0};
    cell(m, p, 1, 0) = XmCell{40, 2, 0, 0, 0};
    cell(m, p, 2, 1) = XmCell{40, 9, 0, 0, 0};
    cell(m, p, 3, 1) = XmCell{0, 2, 0, 0, 0};
    m.orders = {0, 0};
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::vector<std::pair<std::string, XmModule>> seeds;
    addEffectSeeds(seeds);
    seeds.emplace_back("volume-column", volumeColumnModule());
    seeds.emplace_back("envelopes-linear", envelopeModule(0));
    seeds.emplace_back("envelopes-amiga", envelopeModule(1));
    seeds.emplace_back("arrangement", arrangementModule());
    seeds.emplace_back("sparse", sparseModule());
    for (const auto& seed : seeds) {
        std::string path = std::string(argv[1]) + "/" + seed.first + ".xm";
        if (!saveFile(path, writeXm(seed.second))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), argv[1]);
    return 0;
}
