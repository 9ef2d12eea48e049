/*
 * Turns melodies and chord names written as text into numbers, and writes notes and effects into
 * the cells of a module's patterns. The row counts that parseMelody reads are summed by
 * placeMelody to find where each note starts. Notes and effects go through putNote and putEffect,
 * which drop rows outside the pattern. echoChannel reads finished cells back, so the source
 * channel must be filled first.
 */
#include "assets/compose/score.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

std::vector<ScoreNote> parseMelody(const char* text) {
    std::vector<ScoreNote> notes;
    const char* p = text;
    while (*p) {
        while (*p == ' ') p++;
        if (!*p) break;
        ScoreNote note = {0, 0, false, false};
        // The marks are read in this order, so a note with both is written "*~B4:8".
        if (*p == '*') note.passing = true, p++;
        if (*p == '~') note.slide = true, p++;
        if (*p == 'r') {
            p++;
        } else {
            static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
            // The letter indexes the table directly and must be a capital A to G. "Bb4" gives 11 -
            // 1 = 10, then 12 * 5 + 10 = 70.
            int pc = steps[*p++ - 'A'];
            if (*p == '#') pc++, p++;
            if (*p == 'b') pc--, p++;
            int octave = *p++ - '0';
            note.midi = 12 * (octave + 1) + pc;
        }
        if (*p == ':') p++;
        // strtol also moves p past the digits, to where the next note is looked for.
        note.rows = static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10));
        notes.push_back(note);
    }
    return notes;
}

Chord parseChord(const char* name) {
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};
    // Starts as a major triad; "Am" becomes root 9 with 0 3 7, "D7" root 2 with 0 4 7 10.
    Chord chord = {steps[name[0] - 'A'], {0, 4, 7, 0}, 3};
    const char* rest = name + 1;
    if (*rest == '#') chord.root++, rest++;
    if (*rest == 'm') chord.tones[1] = 3, rest++;
    if (*rest == '7') chord.tones[3] = 10, chord.toneCount = 4;
    return chord;
}

int xmNote(int midi) { return midi - 11; }
uint8_t volumeByte(int volume) {
    return static_cast<uint8_t>(VolumeColumnSetVolume + (volume < 0 ? 0 : volume > 64 ? 64 : volume));
}
// Values wrap rather than clamp: 16 becomes 0.
uint8_t panningByte(int pan) { return static_cast<uint8_t>(0xC0 + (pan & 15)); }

void putNote(XmModule& module, int pattern, int row, int channel, int midi, int instrument, int volume, int effect,
             int param) {
    if (row < 0 || row >= module.patterns[pattern].rows) return;
    XmCell& c = cell(module, pattern, row, channel);
    // A negative pitch writes a key-off (97) and clears the instrument and volume.
    c.note = static_cast<uint8_t>(midi < 0 ? 97 : xmNote(midi));
    c.instrument = static_cast<uint8_t>(midi < 0 ? 0 : instrument);
    c.volume = midi < 0 ? 0 : volumeByte(volume);
    if (effect >= 0) c.effect = static_cast<uint8_t>(effect), c.effectParam = static_cast<uint8_t>(param);
}

void putEffect(XmModule& module, int pattern, int row, int channel, int effect, int param) {
    if (row < 0 || row >= module.patterns[pattern].rows) return;
    XmCell& c = cell(module, pattern, row, channel);
    c.effect = static_cast<uint8_t>(effect);
    c.effectParam = static_cast<uint8_t>(param);
}

void placeMelody(XmModule& module, int pattern, int startRow, const std::vector<ScoreNote>& melody, Voice voice) {
    int row = startRow;
    bool sounding = false;
    for (const ScoreNote& note : melody) {
        if (note.midi == 0) {
            if (sounding) putNote(module, pattern, row, voice.channel, -1, 0, 0);
            // A slide with nothing sounding falls through to an ordinary note.
            sounding = false;
        } else if (note.slide && sounding) {
            // Without an instrument number the envelopes carry on instead of restarting.
            putNote(module, pattern, row, voice.channel, note.midi + voice.transpose, 0, voice.volume,
                    EffectTonePortamento, 0x40);
            // Parameter 0 keeps the speed set above, for at most two more rows and never past the
            // note.
            for (int r = row + 1; r < row + 3 && r < row + note.rows; r++)
                putEffect(module, pattern, r, voice.channel, EffectTonePortamento, 0);
            cell(module, pattern, row, voice.channel).instrument = 0;
        } else {
            putNote(module, pattern, row, voice.channel, note.midi + voice.transpose, voice.instrument, voice.volume);
            sounding = true;
        }
        // A 16-row note gets vibrato on its rows 6 to 14, clear of the slide's rows.
        if (note.midi != 0 && note.rows >= 16)
            for (int r = row + 6; r < row + note.rows - 1; r++)
                putEffect(module, pattern, r, voice.channel, EffectVibrato, r == row + 6 ? 0x33 : 0);
        row += note.rows;
    }
}

void echoChannel(XmModule& module, int pattern, int from, int to, int delayRows, int holdRows, int minRows,
                 int volume) {
    int rows = module.patterns[pattern].rows;
    std::vector<int> starts, ends;  // notes and where each is followed by another event
    for (int row = 0; row < rows; row++) {
        uint8_t note = cell(module, pattern, row, from).note;
        // Key-offs end a note too; -1 marks one still open.
        if (note && !ends.empty() && ends.back() < 0) ends.back() = row;
        if (note >= 1 && note <= 96) starts.push_back(row), ends.push_back(-1);
    }
    if (!ends.empty() && ends.back() < 0) ends.back() = rows;
    for (size_t i = 0; i < starts.size(); i++) {
        int row = starts[i], at = row + delayRows;
        // Starts ascend, so later echoes would miss the pattern as well.
        if (at >= rows) break;
        if (ends[i] - row < minRows) continue;
        XmCell source = cell(module, pattern, row, from);
        XmCell& target = cell(module, pattern, at, to);
        target.note = source.note;
        target.instrument = source.instrument;
        target.volume = volumeByte(volume);
        // Echo notes land one tick late (note delay), a little behind the beat.
        if (target.effect == 0)
            target.effect = EffectExtended, target.effectParam = extendedParameter(ExtendedNoteDelay, 1);
        int next = i + 1 < starts.size() ? starts[i + 1] : rows;
        // With delay 3 and hold 4, notes at 0 and 8 echo at 3 and 11, with a key-off at 7. Were
        // the second at 4, its echo would need row 7 itself.
        if (next - row > holdRows && at + holdRows < rows) putNote(module, pattern, at + holdRows, to, -1, 0, 0);
    }
}
