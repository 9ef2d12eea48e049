// Convenience builders over the XM records, so that a test module takes a few lines.
#include "assets/xmwriter/xmwriter.h"

#include <utility>

XmModule makeModule(int channels) {
    XmModule module;
    module.channels = static_cast<uint16_t>(channels);
    return module;
}

// Returns the zero-based index that cell() takes. The cells are sized from module.channels, so the
// channel count must be set before patterns are added. A negative row count is stored as given but
// gets no cells.
int addPattern(XmModule& module, int rows) {
    XmPattern pattern;
    pattern.rows = rows;
    pattern.cells.resize(static_cast<size_t>(rows > 0 ? rows : 0) * module.channels);
    module.patterns.push_back(std::move(pattern));
    return static_cast<int>(module.patterns.size()) - 1;
}

// Cells lie row by row. The bounds check covers the whole pattern, not the channel: with 4
// channels, row 0 channel 4 is row 1 channel 0. An index past the end throws.
XmCell& cell(XmModule& module, int pattern, int row, int channel) {
    return module.patterns.at(static_cast<size_t>(pattern))
        .cells.at(static_cast<size_t>(row) * module.channels + static_cast<size_t>(channel));
}

// Returns a one-based number, unlike addPattern, because 0 in a cell's instrument field stands for
// no instrument.
int addInstrument(XmModule& module, std::vector<XmSample> samples) {
    XmInstrument instrument;
    instrument.name = "instrument " + std::to_string(module.instruments.size() + 1);
    instrument.samples = std::move(samples);
    module.instruments.push_back(std::move(instrument));
    return static_cast<int>(module.instruments.size());
}

int addInstrument(XmModule& module, XmSample sample) {
    std::vector<XmSample> samples;
    samples.push_back(std::move(sample));
    return addInstrument(module, std::move(samples));
}

// Loop start and length are in frames here; the writer turns them into bytes.
static XmSample makeSample(int bits, std::vector<int16_t> frames, XmLoop loop, uint32_t loopStart,
                           uint32_t loopLength) {
    XmSample sample;
    sample.bits = bits;
    sample.frames = std::move(frames);
    sample.loop = loop;
    sample.loopStart = loopStart;
    sample.loopLength = loopLength;
    return sample;
}

XmSample makeSample8(std::vector<int16_t> frames, XmLoop loop, uint32_t loopStart, uint32_t loopLength) {
    return makeSample(8, std::move(frames), loop, loopStart, loopLength);
}

XmSample makeSample16(std::vector<int16_t> frames, XmLoop loop, uint32_t loopStart, uint32_t loopLength) {
    return makeSample(16, std::move(frames), loop, loopStart, loopLength);
}

// Points after the twelfth are dropped. Bit 0 of type switches the envelope on, and the other bits
// keep their values.
void setEnvelope(XmEnvelope& envelope, std::initializer_list<XmEnvelopePoint> points) {
    uint8_t count = 0;
    for (const XmEnvelopePoint& point : points) {
        if (count == 12) break;
        envelope.points[count++] = point;
    }
    envelope.pointCount = count;
    envelope.type |= 1;
}
