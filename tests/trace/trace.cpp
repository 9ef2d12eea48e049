/*
 * Plays a module tick by tick without sound output and writes its state as text, then compares two
 * such texts. traceModule loads the song, and for each tick runs the sequencer, appends a line and
 * mixes the tick's frames, so each line depends on all ticks before it. firstTraceDifference
 * splits both traces into lines, finds the first pair that differs and breaks that pair into
 * fields to name the one that changed.
 */
#include "tests/trace/trace.h"

#include <sstream>

#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/song/loader.h"
#include "tools/support/playback.h"

namespace {

// The gains as whole gains (the targets' whole parts).
void appendChannel(std::ostringstream& line, int32_t index, const Channel& channel) {
    const Voice& voice = *channel.voice;
    line << ' ' << index << ':' << channel.period << ',' << voice.frequency << ',' << channel.volume << ','
         << voice.panning << ',' << voice.position << ',' << (voice.leftVolume >> 8) << ',' << (voice.rightVolume >> 8);
}

std::string tickLine(const Song* song, int32_t tick) {
    std::ostringstream line;
    line << song->order << ' ' << song->row << ' ' << tick << ' ' << song->bpm << ' ' << song->globalVolume;
    for (int32_t i = 0; i < song->channelCount && i < MaxChannels; i++)
        if (channels[i].voice && channels[i].voice->sample) appendChannel(line, i, channels[i]);
    line << '\n';
    return line.str();
}

}  // namespace

std::string traceModule(const std::vector<uint8_t>& xm, double seconds) {
    Song* song = loadModuleBytes(xm);
    if (!song) return std::string();
    startTicking(song);
    // At 44100 frames a second, 2 s is 88200 frames, or 100 ticks of 882. The last tick is played
    // whole, even if it runs past the end.
    const int64_t frames = static_cast<int64_t>(seconds * outputRate);
    std::vector<float> mixed;
    std::string trace;
    for (int64_t played = 0; played < frames;) {
        // Read before runTick, which moves song->tick on; order and row are read after it.
        int32_t tick = song->tick;
        runTick(song);
        trace += tickLine(song, tick);
        // A length of at least one frame keeps played growing, so the loop ends.
        int32_t length = song->samplesPerTick > 0 ? song->samplesPerTick : 1;
        mixed.assign(static_cast<size_t>(length) * 2, 0.0f);
        // The mixed sound is dropped; mixing is needed because it moves the voice positions that
        // the next line records.
        mixVoices(mixed.data(), length);
        played += length;
    }
    releaseSong(song);
    return trace;
}

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// These names follow the order in which tickLine and appendChannel write the values, and the
// counts below must match them.
const char* const positionFields[] = {"order", "row", "tick", "bpm", "global volume"};
const char* const channelFields[] = {"period", "frequency", "volume", "panning", "position", "left gain", "right gain"};
enum { PositionFieldCount = 5, ChannelFieldCount = 7 };

// "channel:values" split into its number and values.
struct ChannelEntry {
    std::string channel;
    std::vector<std::string> values;
};

ChannelEntry entryOf(const std::string& token) {
    size_t colon = token.find(':');
    if (colon == std::string::npos) return {token, {}};
    return {token.substr(0, colon), split(token.substr(colon + 1), ',')};
}

// A missing value reads as "none", so lines of unequal length can be compared without reading past
// the end.
std::string valueAt(const std::vector<std::string>& values, size_t i) { return i < values.size() ? values[i] : "none"; }

std::string fieldDifference(const std::string& field, const std::string& stored, const std::string& now) {
    return field + ": stored " + stored + ", now " + now;
}

// The first field of two differing lines that differs.
std::string lineDifference(const std::vector<std::string>& stored, const std::vector<std::string>& now) {
    for (size_t i = 0; i < PositionFieldCount; i++)
        if (valueAt(stored, i) != valueAt(now, i))
            return fieldDifference(positionFields[i], valueAt(stored, i), valueAt(now, i));
    for (size_t i = PositionFieldCount; i < stored.size() || i < now.size(); i++) {
        ChannelEntry a = i < stored.size() ? entryOf(stored[i]) : ChannelEntry{"none", {}};
        ChannelEntry b = i < now.size() ? entryOf(now[i]) : ChannelEntry{"none", {}};
        // Entries are paired by place in the line, not by number: stored channels 1 and 2 against
        // only 2 now gives "stored 1, now 2".
        if (a.channel != b.channel) return fieldDifference("sounding channel", a.channel, b.channel);
        for (size_t f = 0; f < ChannelFieldCount; f++)
            if (valueAt(a.values, f) != valueAt(b.values, f))
                return "channel " + a.channel + " " +
                       fieldDifference(channelFields[f], valueAt(a.values, f), valueAt(b.values, f));
    }
    // Reached when the lines differ only in what splitting drops or the loops skip, such as a
    // doubled space.
    return "the same fields in other spelling";
}

}  // namespace

std::string firstTraceDifference(const std::string& stored, const std::string& now) {
    std::vector<std::string> a = linesOf(stored), b = linesOf(now);
    for (size_t i = 0; i < a.size() || i < b.size(); i++) {
        if (i < a.size() && i < b.size() && a[i] == b[i]) continue;
        std::ostringstream out;
        // This index counts ticks from the start of the trace, while the tick in brackets counts
        // within the row.
        out << "tick " << i;
        // Must come before a[i] is read below, as there is no stored line here.
        if (i >= a.size()) return out.str() + ": the stored trace ends before it";
        std::vector<std::string> storedFields = split(a[i], ' ');
        out << " (order " << valueAt(storedFields, 0) << ", row " << valueAt(storedFields, 1) << ", tick "
            << valueAt(storedFields, 2) << ")";
        if (i >= b.size()) return out.str() + ": the new trace ends before it";
        return out.str() + ": " + lineDifference(storedFields, split(b[i], ' '));
    }
    return std::string();
}
