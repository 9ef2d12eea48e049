/*
 * Turns melody and chord text into notes and writes them into the pattern cells of an XM module.
 * parseMelody yields a list that placeMelody lays along one channel through putNote and putEffect.
 * echoChannel and harmoniseThirdBelow read finished cells back to derive further channels, so they
 * have to run after the source channel is filled. In the note list MIDI 0 is a rest; in a cell,
 * note 0 is empty and 97 is key-off.
 */
#include "tools/compose/score.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Expects optional * and then ~, a rest r or a capital A to G with optional # or b and a one-digit
// octave, then the row count. "~F#4:8" gives a slide to 12 * 5 + 6 = 66 lasting 8 rows.
std::vector<ScoreNote> parseMelody(const char* text) {
    std::vector<ScoreNote> notes;
    const char* p = text;
    while (*p) {
        while (*p == ' ') p++;
        if (!*p) break;
        ScoreNote note = {0, 0, false, false};
        if (*p == '*') note.passing = true, p++;
        if (*p == '~') note.slide = true, p++;
        if (*p == 'r') {
            p++;
        } else {
            static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
            int pc = steps[*p++ - 'A'];
            if (*p == '#') pc++, p++;
            if (*p == 'b') pc--, p++;
            int octave = *p++ - '0';
            note.midi = 12 * (octave + 1) + pc;
        }
        if (*p == ':') p++;
        // strtol also moves p past the digits, to where the next note begins.
        note.rows = static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10));
        notes.push_back(note);
    }
    return notes;
}

// Starts from a major triad and reads #, m and 7 in that order. "Am7" gives root 9 and tones 0, 3,
// 7, 10.
Chord parseChord(const char* name) {
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7};
    Chord chord = {steps[name[0] - 'A'], {0, 4, 7, 0}, 3};
    const char* rest = name + 1;
    if (*rest == '#') chord.root++, rest++;
    if (*rest == 'm') chord.tones[1] = 3, rest++;
    if (*rest == '7') chord.tones[3] = 10, chord.toneCount = 4;
    return chord;
}

// XM counts notes from 1, so middle C, 60, becomes 49.
int xmNote(int midi) { return midi - 11; }
// The volume column stores 0 to 64 as 0x10 to 0x50; other values are clamped.
uint8_t volumeByte(int volume) { return static_cast<uint8_t>(0x10 + (volume < 0 ? 0 : volume > 64 ? 64 : volume)); }
uint8_t panningByte(int pan) { return static_cast<uint8_t>(0xC0 + (pan & 15)); }

void putNote(XmModule& module, int pattern, int row, int channel, int midi, int instrument, int volume, int effect,
             int param) {
    // Rows outside the pattern are dropped, so callers may run past its end.
    if (row < 0 || row >= module.patterns[pattern].rows) return;
    XmCell& c = cell(module, pattern, row, channel);
    c.note = static_cast<uint8_t>(midi < 0 ? 97 : xmNote(midi));
    c.instrument = static_cast<uint8_t>(midi < 0 ? 0 : instrument);
    c.volume = midi < 0 ? 0 : volumeByte(volume);
    // A negative effect leaves the cell's present effect untouched.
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
            sounding = false;
        } else if (note.slide && sounding) {
            // Slides to the new pitch without an instrument number, so the envelope is not
            // restarted. After a rest there is nothing to slide from, and the note is struck
            // normally.
            putNote(module, pattern, row, voice.channel, note.midi + voice.transpose, 0, voice.volume, 0x03, 0x40);
            // Parameter 0 continues at the last speed, for at most two more rows and not beyond
            // the note.
            for (int r = row + 1; r < row + 3 && r < row + note.rows; r++) putEffect(module, pattern, r, voice.channel, 0x03, 0);
            cell(module, pattern, row, voice.channel).instrument = 0;
        } else {
            putNote(module, pattern, row, voice.channel, note.midi + voice.transpose, voice.instrument, voice.volume);
            sounding = true;
        }
        // Long notes gain vibrato from their seventh row: for 16 rows that is offsets 6 to 14.
        if (note.midi != 0 && note.rows >= 16)
            for (int r = row + 6; r < row + note.rows - 1; r++) putEffect(module, pattern, r, voice.channel, 0x04, r == row + 6 ? 0x33 : 0);
        row += note.rows;
    }
}

void echoChannel(XmModule& module, int pattern, int from, int to, int delayRows, int volume, int pan) {
    int rows = module.patterns[pattern].rows;
    // Source notes in the last delayRows rows have no echo, since it would fall outside the
    // pattern.
    for (int row = rows - 1 - delayRows; row >= 0; row--) {
        XmCell source = cell(module, pattern, row, from);
        if (source.note == 0) continue;
        XmCell& target = cell(module, pattern, row + delayRows, to);
        target.note = source.note;
        target.instrument = source.instrument;
        target.volume = source.note == 97 ? 0 : volumeByte(volume);
        // Echo notes land one tick late (note delay), a little behind the beat.
        if (source.note != 97 && target.effect == 0) target.effect = 0x0E, target.effectParam = 0xD1;
    }
    putEffect(module, pattern, 0, to, 0x08, pan);
}

void harmoniseThirdBelow(XmModule& module, int pattern, int from, Voice voice) {
    static const int scale[7] = {7, 9, 11, 0, 2, 4, 6};  // G major
    int rows = module.patterns[pattern].rows;
    for (int row = 0; row < rows; row++) {
        XmCell source = cell(module, pattern, row, from);
        if (source.note == 0) continue;
        if (source.note == 97) {
            putNote(module, pattern, row, voice.channel, -1, 0, 0);
            continue;
        }
        int midi = source.note + 11, degree = -1;
        for (int d = 0; d < 7; d++)
            if (scale[d] == midi % 12) degree = d;
        int below = midi - 3;
        if (degree >= 0) {
            // Two scale steps down: G, degree 0, goes to degree 5, E, so 67 becomes 64. Notes
            // outside the scale drop three semitones instead.
            int target = scale[(degree + 5) % 7];
            below = midi - ((midi % 12 - target + 12) % 12);
        }
        // A slide in the source stays a slide in the harmony, with its parameter and without an
        // instrument.
        putNote(module, pattern, row, voice.channel, below + voice.transpose, source.instrument ? voice.instrument : 0,
                voice.volume, source.effect == 0x03 ? 0x03 : -1, source.effect == 0x03 ? source.effectParam : 0);
        if (!source.instrument) cell(module, pattern, row, voice.channel).instrument = 0;
    }
}
