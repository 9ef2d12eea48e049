// Serialises an XmModule into the on-disk XM layout (little-endian throughout).
#include "assets/xmwriter/xmwriter.h"

#include <cstdio>

namespace {

using Bytes = std::vector<uint8_t>;

void put8(Bytes& out, uint8_t value) { out.push_back(value); }

void put16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// The low half goes first, so 0x12345678 is stored as 78 56 34 12.
void put32(Bytes& out, uint32_t value) {
    put16(out, static_cast<uint16_t>(value));
    put16(out, static_cast<uint16_t>(value >> 16));
}

void putZeros(Bytes& out, size_t count) { out.insert(out.end(), count, 0); }

// A text field of fixed width, cut or padded with zero bytes.
void putText(Bytes& out, const std::string& text, size_t width) {
    // Text that fills the width gets no closing zero.
    for (size_t i = 0; i < width; i++) put8(out, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// A negative override means the computed value is used, while 0 is a real override. The 64-bit
// type leaves room for every 32-bit value beside the negative ones. Overrides change just the
// stored field, not the amount of data written, so a module can hold headers that disagree with
// its content.
uint32_t chosen(int64_t override, uint32_t computed) {
    return override >= 0 ? static_cast<uint32_t>(override) : computed;
}

void writeModuleHeader(Bytes& out, const XmModule& module) {
    putText(out, "Extended Module: ", 17);
    putText(out, module.name, 20);
    put8(out, 0x1A);
    putText(out, module.trackerName, 20);
    put16(out, module.version);
    // 276 counts from this size field to the end of the order table: 4 bytes, eight 16-bit fields
    // and 256 orders. The 60 bytes before it are not included.
    put32(out, chosen(module.headerSize, 276));
    put16(out, static_cast<uint16_t>(chosen(module.songLengthField, static_cast<uint32_t>(module.orders.size()))));
    put16(out, module.restartPosition);
    put16(out, module.channels);
    put16(out, static_cast<uint16_t>(chosen(module.patternCountField, static_cast<uint32_t>(module.patterns.size()))));
    put16(out,
          static_cast<uint16_t>(chosen(module.instrumentCountField, static_cast<uint32_t>(module.instruments.size()))));
    put16(out, module.flags);
    put16(out, module.speed);
    put16(out, module.bpm);
    for (size_t i = 0; i < 256; i++) put8(out, i < module.orders.size() ? module.orders[i] : 0);
}

// Cells missing from a short list read as default cells, so a pattern still yields rows times
// channels cells.
XmCell cellAt(const XmPattern& pattern, size_t index) {
    return index < pattern.cells.size() ? pattern.cells[index] : XmCell{};
}

bool isEmpty(const XmCell& c) {
    return c.note == 0 && c.instrument == 0 && c.volume == 0 && c.effect == 0 && c.effectParam == 0;
}

// The flag byte has its top bit set, and bits 0 to 4 tell which of the five fields follow. Note 49
// with instrument 1 gives 83 31 01 in hex, and an empty cell the lone byte 80.
void packFlagged(Bytes& out, const XmCell& c) {
    const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.effectParam};
    uint8_t flag = 0x80;
    for (int bit = 0; bit < 5; bit++)
        if (fields[bit]) flag |= static_cast<uint8_t>(1 << bit);
    put8(out, flag);
    for (int bit = 0; bit < 5; bit++)
        if (fields[bit]) put8(out, fields[bit]);
}

// Without a flag byte, a reader knows this form by the clear top bit of the note, so the note must
// be below 0x80.
void packPlain(Bytes& out, const XmCell& c) {
    put8(out, c.note);
    put8(out, c.instrument);
    put8(out, c.volume);
    put8(out, c.effect);
    put8(out, c.effectParam);
}

void packCell(Bytes& out, const XmCell& c, XmPacking packing) {
    // With all five fields set, the plain form takes 5 bytes against 6 flagged. A note of 0x80 or
    // more would pass for a flag byte, so the usual packing keeps it flagged.
    bool allPresent = c.note && c.note < 0x80 && c.instrument && c.volume && c.effect && c.effectParam;
    if (packing == XmPacking::Plain || (packing == XmPacking::Usual && allPresent))
        packPlain(out, c);
    else
        packFlagged(out, c);
}

// Raw data takes the place of the cells altogether. Under the usual packing a wholly empty pattern
// gives no bytes, which the header then shows as packed size 0. Other packings write the empty
// cells out: 64 rows of 4 channels come to 256 bytes when flagged.
Bytes packPattern(const XmPattern& pattern, int channels) {
    if (!pattern.rawData.empty()) return pattern.rawData;
    Bytes data;
    size_t count = static_cast<size_t>(pattern.rows > 0 ? pattern.rows : 0) * static_cast<size_t>(channels);
    bool allEmpty = true;
    for (size_t i = 0; i < count; i++) allEmpty = allEmpty && isEmpty(cellAt(pattern, i));
    if (allEmpty && pattern.packing == XmPacking::Usual) return data;
    for (size_t i = 0; i < count; i++) packCell(data, cellAt(pattern, i), pattern.packing);
    return data;
}

void writePattern(Bytes& out, const XmPattern& pattern, int channels) {
    Bytes data = packPattern(pattern, channels);
    // The header length of 9 includes its own 4 bytes, the packing type, the row count and the
    // packed size.
    put32(out, chosen(pattern.headerLength, 9));
    put8(out, 0);
    put16(out, static_cast<uint16_t>(pattern.rows));
    put16(out, static_cast<uint16_t>(chosen(pattern.packedSize, static_cast<uint32_t>(data.size()))));
    out.insert(out.end(), data.begin(), data.end());
}

void writeEnvelopePoints(Bytes& out, const XmEnvelope& envelope) {
    // Unused points are written too, since the fields after them sit at fixed offsets.
    for (const XmEnvelopePoint& point : envelope.points) {
        put16(out, point.x);
        put16(out, point.y);
    }
}

void writeInstrumentBody(Bytes& out, const XmInstrument& instrument) {
    put32(out, chosen(instrument.sampleHeaderSize, 40));
    for (uint8_t entry : instrument.sampleMap) put8(out, entry);
    writeEnvelopePoints(out, instrument.volumeEnvelope);
    writeEnvelopePoints(out, instrument.panningEnvelope);
    const XmEnvelope& v = instrument.volumeEnvelope;
    const XmEnvelope& p = instrument.panningEnvelope;
    // The file mixes the two envelopes: both point counts, then the volume marks, the panning
    // marks, and both types. The order of this list is the file layout.
    for (uint8_t b : {v.pointCount, p.pointCount, v.sustainPoint, v.loopStart, v.loopEnd, p.sustainPoint, p.loopStart,
                      p.loopEnd, v.type, p.type, instrument.vibratoType, instrument.vibratoSweep,
                      instrument.vibratoDepth, instrument.vibratoRate})
        put8(out, b);
    put16(out, instrument.fadeout);
    putZeros(out, 22);  // reserved, up to the usual header size of 263
}

uint32_t bytesPerFrame(const XmSample& sample) { return sample.bits == 16 ? 2 : 1; }

// The low bits hold the loop kind, 0 for none, 1 forward and 2 ping-pong; 0x10 marks 16-bit data.
uint8_t typeOf(const XmSample& sample) {
    uint8_t type = sample.loop == XmLoop::Forward ? 1 : sample.loop == XmLoop::PingPong ? 2 : 0;
    if (sample.bits == 16) type |= 0x10;
    return type;
}

void writeSampleHeader(Bytes& out, const XmSample& sample) {
    uint32_t unit = bytesPerFrame(sample);
    // Length and loop fields are in bytes, so 1000 frames of 16 bits give 2000. The length is
    // counted from frames even when raw data is used; such a sample needs lengthBytes to state its
    // own size.
    put32(out, chosen(sample.lengthBytes, static_cast<uint32_t>(sample.frames.size()) * unit));
    put32(out, chosen(sample.loopStartBytes, sample.loopStart * unit));
    put32(out, chosen(sample.loopLengthBytes, sample.loopLength * unit));
    put8(out, sample.volume);
    put8(out, static_cast<uint8_t>(sample.finetune));
    // A given type byte alters the header alone; the data is still encoded by sample.bits.
    put8(out, static_cast<uint8_t>(sample.typeByte >= 0 ? sample.typeByte : typeOf(sample)));
    put8(out, sample.panning);
    put8(out, static_cast<uint8_t>(sample.relativeNote));
    put8(out, 0);
    putText(out, sample.name, 22);
}

// Each frame is stored as its difference from the previous one, wrapping.
void writeSampleData(Bytes& out, const XmSample& sample) {
    // Raw bytes go out as they are, with no differences taken.
    if (sample.useRawData) {
        out.insert(out.end(), sample.rawData.begin(), sample.rawData.end());
        return;
    }
    int16_t previous = 0;
    for (int16_t frame : sample.frames) {
        // Unsigned arithmetic makes the wrap well defined: from 32767 to -32768 the difference is
        // 1. For 8-bit samples the low byte is kept, so frames 10, 20, 15 become 10, 10, 251.
        uint16_t delta = static_cast<uint16_t>(static_cast<uint16_t>(frame) - static_cast<uint16_t>(previous));
        if (sample.bits == 16)
            put16(out, delta);
        else
            put8(out, static_cast<uint8_t>(delta));
        previous = frame;
    }
}

void writeInstrument(Bytes& out, const XmInstrument& instrument, XmLayout* layout) {
    bool hasSamples = !instrument.samples.empty();
    if (layout) layout->instrumentHeaders.push_back(out.size());
    // 29 bytes cover the size, name, type and sample count. With samples present the body adds 234
    // more, which makes 263.
    put32(out, chosen(instrument.headerSize, hasSamples ? 263 : 29));
    putText(out, instrument.name, 22);
    put8(out, 0);
    put16(out,
          static_cast<uint16_t>(chosen(instrument.sampleCountField, static_cast<uint32_t>(instrument.samples.size()))));
    if (hasSamples) writeInstrumentBody(out, instrument);
    std::vector<size_t> headers, data;
    // All sample headers of the instrument come first, then all sample data in the same order.
    // Merging the two loops would break the format.
    for (const XmSample& sample : instrument.samples) {
        headers.push_back(out.size());
        writeSampleHeader(out, sample);
    }
    for (const XmSample& sample : instrument.samples) {
        data.push_back(out.size());
        writeSampleData(out, sample);
    }
    // An instrument without samples still adds its empty lists, so layout indices match those in
    // module.instruments.
    if (layout) {
        layout->sampleHeaders.push_back(headers);
        layout->sampleData.push_back(data);
    }
}

}  // namespace

std::vector<uint8_t> writeXm(const XmModule& module, XmLayout* layout) {
    Bytes out;
    // Clears what an earlier call left, as the offsets below are appended.
    if (layout) *layout = XmLayout{};
    writeModuleHeader(out, module);
    for (const XmPattern& pattern : module.patterns) {
        if (layout) layout->patternHeaders.push_back(out.size());
        writePattern(out, pattern, module.channels);
    }
    for (const XmInstrument& instrument : module.instruments) writeInstrument(out, instrument, layout);
    if (layout) layout->end = out.size();
    return out;
}

// Puts the length in front as 4 little-endian bytes, so offsets from XmLayout must be raised by 4
// to be used on the blob.
std::vector<uint8_t> wrapBlob(const std::vector<uint8_t>& xm) {
    Bytes blob;
    put32(blob, static_cast<uint32_t>(xm.size()));
    blob.insert(blob.end(), xm.begin(), xm.end());
    return blob;
}

// Returns nonzero on success and 0 on failure. An existing file is emptied on opening, so a failed
// write can leave a partial one.
int saveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write.
    int closed = std::fclose(file) == 0;
    return closed && written == bytes.size();
}

// Overwrites in place and grows the file with zeros when needed: two bytes at offset 12 of a
// 10-byte file make it 14 long, with bytes 10 and 11 zero.
void patchBytes(std::vector<uint8_t>& file, size_t offset, std::initializer_list<uint8_t> bytes) {
    if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size());
    for (uint8_t b : bytes) file[offset++] = b;
}

// Uses the writer's byte order, so it fits offsets from XmLayout. An instrument's sample count,
// for example, lies 4 + 22 + 1 = 27 bytes after its header offset.
void patchU16(std::vector<uint8_t>& file, size_t offset, uint16_t value) {
    patchBytes(file, offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

void patchU32(std::vector<uint8_t>& file, size_t offset, uint32_t value) {
    patchU16(file, offset, static_cast<uint16_t>(value));
    patchU16(file, offset + 2, static_cast<uint16_t>(value >> 16));
}
