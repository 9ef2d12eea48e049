// Rendering through the replayer and the signal measurements of the song check.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "apps/render/offline.h"
#include "tools/songcheck/songcheck.h"

namespace {

const double pi = 3.14159265358979323846;

// Coefficients are scaled so that a0 is 1, which is why it is not stored.
struct Biquad {
    double b0, b1, b2, a1, a2;
};

// The BS.1770 pre-filter (a high shelf of about +4 dB above 1.5 kHz) and its
// high-pass near 38 Hz, designed for the given rate by the bilinear transform.
Biquad shelfFilter(double rate) {
    const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    // vh is the shelf's gain as a factor: 10^(4/20) is about 1.585. The coefficients below give a
    // gain of exactly 1 at 0 Hz and vh at half the sample rate.
    double k = std::tan(pi * f0 / rate), vh = std::pow(10.0, gain / 20), vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0, 2 * (k * k - 1) / a0,
            (1 - k / q + k * k) / a0};
}

Biquad highPassFilter(double rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    double k = std::tan(pi * f0 / rate), a0 = 1 + k / q + k * k;
    // The factors 1, -2, 1 sum to 0, so a constant offset in the input dies away and adds no
    // loudness.
    return {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

// The filter's last two inputs and outputs. Each filter on each channel needs its own, and the
// zeros stand for silence before the first frame.
struct BiquadState {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

double runBiquad(const Biquad& f, BiquadState& s, double x) {
    double y = f.b0 * x + f.b1 * s.x1 + f.b2 * s.x2 - f.a1 * s.y1 - f.a2 * s.y2;
    // The older values must be moved on before the newer ones overwrite them.
    s.x2 = s.x1, s.x1 = x, s.y2 = s.y1, s.y1 = y;
    return y;
}

double blockLoudness(double meanSquare) {
    return meanSquare > 0 ? -0.691 + 10 * std::log10(meanSquare) : SilentLoudness;
}

// Unlike readWav this walks no chunks: samples are taken to start at byte 44 and to run to the end
// of the file. A file of 48 bytes gives 2 values; a short read returns 0.
int readValues(const std::string& path, std::vector<int16_t>* values) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 44, SEEK_SET);
    values->assign(size > 44 ? (size - 44) / 2 : 0, 0);
    size_t got = std::fread(values->data(), 2, values->size(), file);
    std::fclose(file);
    return got == values->size();
}

// True for effects that steer the song's order, timing or overall volume, whichever channel they
// stand in. An extended effect keeps its sub-command in the high four bits of the parameter.
int songWide(uint8_t effect, uint8_t param) {
    return effect == EffectPositionJump || effect == EffectPatternBreak || effect == EffectSpeedTempo ||
           effect == EffectGlobalVolume || effect == EffectGlobalVolumeSlide ||
           (effect == EffectExtended && (param >> 4 == ExtendedPatternLoop || param >> 4 == ExtendedPatternDelay));
}

// The renderer's "FRAME ORDER ROW" lines: a new played entry wherever the order
// changes or the row goes back; rows never reached keep the last frame seen.
void readRows(FILE* rows, const XmModule& module, Rendering* out) {
    std::rewind(rows);
    long long frame;
    // The -1 makes the first line open an entry, so out->played.back() below has one to refer to.
    int order, row, lastOrder = -1, lastRow = -1;
    while (std::fscanf(rows, "%lld %d %d", &frame, &order, &row) == 3) {
        if (order != lastOrder || row < lastRow) {
            int pattern = order < static_cast<int>(module.orders.size()) ? module.orders[order] : 0;
            out->played.push_back({order, pattern, {}});
            out->played.back().rowFrames.assign(module.patterns[pattern].rows, frame);
        }
        std::vector<int64_t>& rowFrames = out->played.back().rowFrames;
        // Filling to the end lets later lines overwrite and leaves skipped rows with the last
        // frame seen. With 4 rows, row 0 at frame 0, row 1 at 100 and row 3 at 300 give 0, 100,
        // 100, 300.
        for (size_t r = row; r < rowFrames.size(); r++) rowFrames[r] = frame;
        lastOrder = order, lastRow = row;
    }
}

}  // namespace

// Returns 0 on failure. If the render itself fails, out->values keeps what it held before, so
// callers must look at the result first, as heldNote does.
int renderModule(const XmModule& module, int64_t frames, Rendering* out) {
    std::vector<uint8_t> blob = wrapBlob(writeXm(module));
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/songcheck-XXXXXX";
    // mkstemp writes the chosen name over the X's in path and creates the file. Only the name is
    // needed afterwards, so the descriptor is closed at once.
    int fd = mkstemp(&path[0]);
    if (fd < 0) return 0;
    close(fd);
    FILE* rows = std::tmpfile();
    RenderRequest request = {};
    request.blob = blob.data();
    request.outputPath = path.c_str();
    request.replace = 1;  // the temporary file made above
    request.rate = CheckRate;
    request.frames = frames;
    request.passes = 1;
    request.rows = rows;
    WavFile wav;
    // The order matters: no render without the row file, and no reading back unless the render
    // succeeded.
    int ok = rows && renderSong(&request, &wav) == Rendered && readValues(path, &out->values);
    std::remove(path.c_str());
    out->played.clear();
    if (rows) {
        readRows(rows, module, out);
        std::fclose(rows);
    }
    return ok;
}

XmModule soloModule(const XmModule& module, int channel) {
    XmModule solo = module;
    for (XmPattern& pattern : solo.patterns)
        for (size_t i = 0; i < pattern.cells.size(); i++) {
            // Cells lie row after row, so the remainder is the channel: with 18 channels, cell 20
            // is row 1, channel 2.
            if (static_cast<int>(i % solo.channels) == channel) continue;
            XmCell& c = pattern.cells[i];
            XmCell kept = {};
            // Losing these effects would change the solo's order, timing or overall volume against
            // the full song.
            if (songWide(c.effect, c.effectParam)) kept.effect = c.effect, kept.effectParam = c.effectParam;
            c = kept;
        }
    return solo;
}

std::vector<double> weightedEnergy(const std::vector<int16_t>& values) {
    Biquad shelf = shelfFilter(CheckRate), high = highPassFilter(CheckRate);
    BiquadState state[2][2];
    size_t frames = values.size() / 2;
    // A running sum with one entry more than there are frames: energy[b] - energy[a] is the energy
    // of frames a to b - 1, so the mean of any stretch takes two look-ups.
    std::vector<double> energy(frames + 1, 0.0);
    for (size_t i = 0; i < frames; i++) {
        double sum = 0;
        for (int c = 0; c < 2; c++) {
            // The two channels' powers are added, not averaged, and the filters run through the
            // whole render without a restart at range borders.
            double y = runBiquad(high, state[c][1], runBiquad(shelf, state[c][0], values[2 * i + c] / 32768.0));
            sum += y * y;
        }
        energy[i + 1] = energy[i] + sum;
    }
    return energy;
}

double integratedLoudness(const std::vector<double>& energy, const std::vector<FrameRange>& ranges) {
    // Blocks of 400 ms start every 100 ms, so neighbours share three quarters of their frames. No
    // block spans two ranges.
    const int64_t block = CheckRate * 4 / 10, step = CheckRate / 10;
    int64_t last = static_cast<int64_t>(energy.size()) - 1;
    std::vector<double> blocks;
    for (FrameRange range : ranges) {
        int64_t begin = range.begin < 0 ? 0 : range.begin, end = range.end > last ? last : range.end;
        if (end <= begin) continue;
        // A range too short for a full block counts as one block over its own length.
        if (end - begin < block) {
            blocks.push_back((energy[end] - energy[begin]) / (end - begin));
            continue;
        }
        for (int64_t at = begin; at + block <= end; at += step)
            blocks.push_back((energy[at + block] - energy[at]) / block);
    }
    double sum = 0;
    int count = 0;
    for (double z : blocks)
        if (blockLoudness(z) > -70) sum += z, count++;
    if (!count) return SilentLoudness;
    // The second gate lies 10 below the loudness of the mean power, not below the mean of the
    // decibels. Two blocks at -20 and -40 average to about -23, the gate falls at -33, and only
    // the -20 block is left.
    double relativeGate = blockLoudness(sum / count) - 10;
    sum = 0, count = 0;
    for (double z : blocks)
        if (blockLoudness(z) > -70 && blockLoudness(z) > relativeGate) sum += z, count++;
    return count ? blockLoudness(sum / count) : SilentLoudness;
}

// Equal power in side and mid gives 0 dB, as with sound in one channel only. Identical channels
// reach the floor of -300 dB set by 1e-30. range.begin must not be negative; the end may lie past
// the data.
double sideToMid(const std::vector<int16_t>& values, FrameRange range) {
    double side = 0, mid = 0;
    for (int64_t i = range.begin; i < range.end && 2 * i + 1 < static_cast<int64_t>(values.size()); i++) {
        double l = values[2 * i], r = values[2 * i + 1];
        mid += (l + r) * (l + r), side += (l - r) * (l - r);
    }
    return mid > 0 ? 10 * std::log10(side / mid + 1e-30) : 0;
}

// The mean of both channels together as a fraction of full scale: a constant 328 in each gives
// about 0.01, while opposite offsets cancel. An empty range gives 0.
double dcOffset(const std::vector<int16_t>& values, FrameRange range) {
    double sum = 0;
    int64_t n = 0;
    for (int64_t i = range.begin; i < range.end && 2 * i + 1 < static_cast<int64_t>(values.size()); i++, n++)
        sum += values[2 * i] + values[2 * i + 1];
    return n ? sum / (2.0 * n * 32768.0) : 0;
}

// Counts values, not frames, so a frame at the limit in both channels adds 2.
int64_t saturatedValues(const std::vector<int16_t>& values) {
    int64_t count = 0;
    for (int16_t v : values) count += v == 32767 || v == -32768;
    return count;
}

double loudestWindow(const std::vector<int16_t>& values, FrameRange range) {
    // Windows of 20 ms start every 10 ms, so a burst across one window's border falls inside the
    // next.
    const int64_t window = CheckRate / 50;
    int64_t frames = static_cast<int64_t>(values.size() / 2);
    double loudest = 0;
    for (int64_t at = range.begin; at < range.end && at < frames; at += window / 2) {
        double sum = 0;
        int64_t end = at + window < range.end ? at + window : range.end, n = 0;
        if (end > frames) end = frames;
        for (int64_t i = at; i < end; i++, n++)
            sum += double(values[2 * i]) * values[2 * i] + double(values[2 * i + 1]) * values[2 * i + 1];
        // Windows cut off by the end of the range or the data are divided by their own frame
        // count, so they are not understated.
        if (n) loudest = std::fmax(loudest, sum / (2.0 * n));
    }
    return loudest > 0 ? 10 * std::log10(loudest / (32768.0 * 32768.0)) : -120.0;
}
