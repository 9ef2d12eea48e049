// Writing music into the module's patterns: melodies given as text, chords per
// beat, and the cell-level helpers the arrangement uses.
#pragma once
#include <vector>

#include "assets/xmwriter/xmwriter.h"

// 8 rows per beat (speed 3 at 149 BPM: a beat lasts 0.40 s), 32 rows per bar.
const int RowsPerBeat = 8;
const int RowsPerBar = 32;

struct ScoreNote {
    int midi;  // 0 for a rest
    int rows;
    bool slide;    // reach this note by tone portamento
    bool passing;  // a passing tone: it may rub against the chord on its beat
};

// "D5:12 C5:4 r:8 ~B4:8": note name with optional # or b and octave, then rows;
// "r" is a rest, a leading "~" slides into the note, a leading "*" marks a passing tone.
std::vector<ScoreNote> parseMelody(const char* text);

struct Chord {
    int root;      // pitch class, C = 0
    int tones[4];  // intervals above the root
    int toneCount;
};
// "G", "Am", "D7", "Em", "B7", "C".
Chord parseChord(const char* name);

int xmNote(int midi);            // middle C (60) is C-4, XM note 49
uint8_t volumeByte(int volume);  // volume column "set volume" 0..64
uint8_t panningByte(int pan);    // volume column "set panning" 0..15

// Writes a note; an existing effect in the cell is kept when effect is -1.
void putNote(XmModule& module, int pattern, int row, int channel, int midi, int instrument, int volume, int effect = -1,
             int param = 0);
void putEffect(XmModule& module, int pattern, int row, int channel, int effect, int param);

struct Voice {
    int channel;
    int instrument;
    int volume;
    int transpose;
};
// Places a melody from a row on; long notes get vibrato, rests a key-off.
void placeMelody(XmModule& module, int pattern, int startRow, const std::vector<ScoreNote>& melody, Voice voice);
// Copies a channel's notes of at least `minRows` a few rows later and quieter
// onto another channel, each released by a key-off `holdRows` after it starts
// (or cut short by the next).
void echoChannel(XmModule& module, int pattern, int from, int to, int delayRows, int holdRows, int minRows, int volume);
