/*
 * Builds well-formed modules in memory, which the tests write to bytes and then damage or play as
 * they are. Each builder fixes the channel count first, then adds instruments and patterns, and
 * fills cells only once their pattern exists. Orders, where given, come last.
 */
#include "tests/hostile/modules.h"

#include "player/song/song.h"

namespace {

// The values stay within -100 to 99, so they fit an 8-bit sample.
std::vector<int16_t> ramp(int frames, int step) {
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; i++) out[static_cast<size_t>(i)] = static_cast<int16_t>((i * step) % 200 - 100);
    return out;
}

void addEnvelopedInstrument(XmModule& m) {
    std::vector<XmSample> samples;
    samples.push_back(makeSample8(ramp(64, 7), XmLoop::Forward, 8, 40));
    std::vector<int16_t> wide = ramp(48, 13);
    // Widens the ramp to -30000 to 29700, near full scale but still inside 16 bits.
    for (int16_t& frame : wide) frame = static_cast<int16_t>(frame * 300);
    samples.push_back(makeSample16(wide, XmLoop::PingPong, 4, 40));
    addInstrument(m, samples);
    XmInstrument& in = m.instruments.back();
    // The map is indexed by note - 1: richModule's note 25 plays the 8-bit sample 0, its note 61
    // the 16-bit sample 1.
    for (int n = 48; n < 96; n++) in.sampleMap[n] = 1;
    setEnvelope(in.volumeEnvelope, {{0, 64}, {4, 16}, {10, 48}, {16, 0}});
    in.volumeEnvelope.type = EnvelopeOn | EnvelopeSustain | EnvelopeLoop;
    in.volumeEnvelope.sustainPoint = 1;
    in.volumeEnvelope.loopStart = 1;
    in.volumeEnvelope.loopEnd = 2;
    setEnvelope(in.panningEnvelope, {{0, 0}, {6, 64}});
    in.fadeout = 0x200;
    in.vibratoDepth = 8;
    in.vibratoRate = 16;
}

}  // namespace

XmModule richModule() {
    XmModule m = makeModule(4);
    m.speed = 3;
    addEnvelopedInstrument(m);
    addInstrument(m);
    addInstrument(m, makeSample8(ramp(30, 11)));
    addPattern(m, 16);
    addPattern(m, 8);
    cell(m, 0, 0, 0) = XmCell{25, 1, 0x40, 0, 0};
    cell(m, 0, 2, 1) = XmCell{61, 1, 0, EffectVibrato, 0x37};
    cell(m, 0, 4, 2) = XmCell{30, 2, 0, 0, 0};
    cell(m, 0, 6, 3) = XmCell{40, 3, VolumeColumnSetVolume + 16, EffectVolumeSlide, 0x0F};
    cell(m, 0, 9, 0) = XmCell{97, 0, 0, 0, 0};
    cell(m, 1, 0, 1) = XmCell{50, 3, 0, EffectPortamentoUp, 0x08};
    cell(m, 1, 3, 2) = XmCell{0, 0, 0, EffectSpeedTempo, 0x05};
    m.orders = {0, 1, 0};
    return m;
}

XmModule noteModule(int rows) {
    XmModule m = makeModule(2);
    addInstrument(m, makeSample8(ramp(64, 5), XmLoop::Forward, 0, 64));
    addPattern(m, rows);
    // A pattern of no rows has no cell to write to.
    if (rows > 0) cell(m, 0, 0, 0) = XmCell{49, 1, 0, 0, 0};
    return m;
}

XmModule loopFloodModule(int orders) {
    XmModule m = makeModule(32);
    m.speed = 1;
    // The loop is one frame long and the sample is tuned as high as its fields allow, so each
    // mixed frame passes the loop end many times, on 32 channels restarted every row.
    XmSample sample = makeSample16({9000, -21000, 15000, 0}, XmLoop::PingPong, 1, 1);
    sample.relativeNote = 127;
    sample.finetune = 127;
    addInstrument(m, sample);
    addPattern(m, 64);
    for (int row = 0; row < 64; row++)
        for (int channel = 0; channel < 32; channel++) cell(m, 0, row, channel) = XmCell{96, 1, 0, EffectVibrato, 0xFF};
    m.orders.assign(static_cast<size_t>(orders), 0);
    return m;
}

XmModule denseModule(int orders) {
    XmModule m = makeModule(32);
    m.speed = 1;
    std::vector<int16_t> frames(2000);
    // 37 and 2000 share no factor, so the 2000 frames take each step from -10000 to 9990 once.
    for (int i = 0; i < 2000; i++) frames[static_cast<size_t>(i)] = static_cast<int16_t>((i * 37) % 2000 * 10 - 10000);
    addInstrument(m, makeSample16(frames, XmLoop::Forward, 100, 1800));
    addPattern(m, 64);
    for (int row = 0; row < 64; row++)
        for (int channel = 0; channel < 32; channel++) cell(m, 0, row, channel) = XmCell{49, 1, 0, EffectVibrato, 0x48};
    m.orders.assign(static_cast<size_t>(orders), 0);
    return m;
}
