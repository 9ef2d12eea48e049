// Sections follow the intro's scene: orders 0-5 the opening (Deck the Halls and
// We Wish You a Merry Christmas), 6-8 a calm bridge (O Tannenbaum), 9-12 the
// credits theme (Jingle Bells), 13 a 64-row turnaround back into order 0.
#include "tools/compose/arrangement.h"

#include <string>

#include "tools/compose/instruments.h"
#include "tools/compose/score.h"

namespace {

// The values are the channel numbers in the module. channelNames lists its texts in this order, so
// a channel added or moved here must be added or moved there.
enum Channel {
    KickChannel, SnareChannel, HatChannel, PercussionChannel, BassChannel, LeadChannel, EchoChannel, CounterChannel,
    BellChannel, BellEchoChannel, ArpChannel, PadChannel, PadChannel2, PadChannel3, ChoirChannel, PluckChannel,
    CymbalChannel, EffectChannel, ChannelCount
};

enum class DrumStyle { None, Build, Full, Bridge, BridgeBuild, Jingle, Turnaround };
enum class BassStyle { None, Long, Bounce, Walk };

// One pattern of the song. The chord count follows from the length: 128 rows use eight chords and
// 64 rows use four, which leaves the other entries null, so loops must stop at rows /
// RowsPerChord. A 0 silences the lead, counter, choir, pluck or bells, but writePads does not test
// pad, so each section has to name one.
struct Section {
    int rows;
    const char* chords[8];
    const char* melody;
    int lead, counter;  // instruments, 0 for none
    DrumStyle drums;
    BassStyle bass;
    int pad, choir, pluck, bells;  // instruments, 0 for none
    bool arp, bellsPlayMelody, fill;
};

// Each entry is a pitch and its length in rows. The lengths of a line add up to the rows of its
// section, 128 or, for the turnaround, 64; the first bar here is 12 + 4 + 8 + 8 = 32. An edit that
// changes one length has to make it up elsewhere, or the tune drifts off its chords.
const char* const deckLine = "D5:12 C5:4 B4:8 A4:8 G4:8 A4:8 B4:8 G4:8 A4:4 B4:4 C5:4 A4:4 B4:12 A4:4 G4:8 F#4:8 G4:16";
const char* const deckLineThree =
    "A4:12 B4:4 C5:8 A4:8 B4:12 C5:4 D5:8 A4:8 B4:4 C#5:4 D5:8 E5:4 F#5:4 G5:8 F#5:8 E5:8 D5:8 D4:8";
const char* const wishFirst = "G4:16 G4:4 A4:4 G4:4 F#4:4 E4:8 E4:8 E4:16 A4:16 A4:4 B4:4 A4:4 G4:4 F#4:8 D4:8 D4:16";
const char* const wishSecond = "B4:16 B4:4 C5:4 B4:4 A4:4 G4:8 E4:8 D4:8 D4:8 E4:8 A4:8 ~F#4:16 G4:24 r:8";
const char* const tannenFirst = "G4:6 G4:2 G4:16 A4:8 B4:6 B4:2 B4:16 B4:8 A4:8 B4:8 C5:8 F#4:8 A4:16 G4:8 D5:8";
const char* const tannenSecond = "D5:6 B4:2 E5:16 D5:8 D5:6 C5:2 C5:16 C5:8 C5:6 A4:2 D5:16 C5:8 C5:8 B4:8 B4:8 D4:8";
const char* const tannenLast = "G4:6 G4:2 G4:16 A4:8 B4:6 B4:2 B4:16 B4:8 A4:8 B4:8 C5:8 F#4:8 A4:16 G4:16";
const char* const jingleFirst = "B4:8 B4:8 B4:16 B4:8 B4:8 B4:16 B4:8 D5:8 G4:12 A4:4 B4:32";
const char* const jingleSecond = "C5:8 C5:8 C5:12 C5:4 C5:8 B4:8 B4:8 B4:4 B4:4 B4:8 A4:8 A4:8 B4:8 A4:16 D5:16";
const char* const turnaround = "D5:8 D5:8 C5:8 A4:8 G4:24 r:8";

// Mix levels (volume column) per layer.
const int kickLevel = 60, snareLevel = 46, clapLevel = 30, hatLevel = 24, openHatLevel = 20, sleighLevel = 30;
const int crashLevel = 34, bassLevel = 46, leadLevel = 38, echoLevel = 15, counterLevel = 24, bellLevel = 30;
const int bellEchoLevel = 13, arpLevel = 14, padLevel = 18, choirLevel = 24, pluckLevel = 26, effectLevel = 30;

// The index is the pattern number, and code below tests it directly: 0 for the intro, 3 and 4 for
// claps, 5 to 7 for the bridge, 10 for the turnaround. Inserting or moving a section means
// changing those tests and orderTable as well.
const Section sections[11] = {
    // 0: intro, Deck the Halls on the glockenspiel over pads and wind; the band gathers in the last bar
    {128, {"G", "G", "C", "G", "Am", "D", "D", "G"}, deckLine, 0, 0, DrumStyle::Build, BassStyle::Long, WarmPad, Choir, 0,
     Glockenspiel, false, true, false},
    // 1: Deck the Halls, full band
    {128, {"G", "G", "C", "G", "Am", "D", "D", "G"}, deckLine, SawLead, Brass, DrumStyle::Full, BassStyle::Bounce, Strings, 0,
     0, Glockenspiel, true, false, false},
    // 2: "Don we now our gay apparel", ending on the dominant with a pick-up
    {128, {"D", "D7", "G", "D", "A", "D", "D", "D7"}, deckLineThree, SawLead, Brass, DrumStyle::Full, BassStyle::Bounce,
     Strings, Choir, 0, Glockenspiel, true, false, true},
    // 3, 4: We Wish You a Merry Christmas
    {128, {"G", "G", "C", "C", "A7", "A7", "D", "D"}, wishFirst, SquareLead, Organ, DrumStyle::Full, BassStyle::Bounce,
     Strings, 0, Pluck, Glockenspiel, false, false, false},
    {128, {"B7", "Em", "C", "G", "Am", "D", "G", "G"}, wishSecond, SquareLead, Organ, DrumStyle::Full, BassStyle::Bounce,
     Strings, Choir, Pluck, Glockenspiel, false, false, true},
    // 5, 6, 7: O Tannenbaum, the calm bridge
    {128, {"G", "G", "G", "Em", "Am", "D", "D", "G"}, tannenFirst, Flute, 0, DrumStyle::Bridge, BassStyle::Long, WarmPad,
     Choir, Harp, MusicBox, false, false, false},
    {128, {"G", "C", "D7", "D7", "Am", "D7", "G", "G"}, tannenSecond, Flute, 0, DrumStyle::Bridge, BassStyle::Long, WarmPad,
     Choir, Harp, MusicBox, false, false, false},
    {128, {"G", "G", "G", "Em", "Am", "D", "D", "G"}, tannenLast, Flute, Brass, DrumStyle::BridgeBuild, BassStyle::Walk,
     Strings, Choir, Harp, MusicBox, false, true, true},
    // 8, 9: Jingle Bells, the credits theme
    {128, {"G", "G", "Em", "G", "G", "D7", "G", "G"}, jingleFirst, SawLead, SquareLead, DrumStyle::Jingle, BassStyle::Walk,
     Strings, 0, 0, Glockenspiel, true, false, false},
    {128, {"C", "C", "G", "G", "A7", "A7", "D", "D7"}, jingleSecond, SawLead, SquareLead, DrumStyle::Jingle, BassStyle::Walk,
     Strings, Choir, 0, Glockenspiel, true, false, true},
    // 10: turnaround, resolving to G and thinning out into the intro
    {64, {"D7", "D7", "G", "G"}, turnaround, SawLead, SquareLead, DrumStyle::Turnaround, BassStyle::Walk, WarmPad, Choir, 0,
     Glockenspiel, false, false, false},
};

// Maps each place in the song to a pattern. Patterns 2, 8 and 9 play twice, so an edit to one of
// them is heard in both places. arrangeSong repeats the length 14 as a plain number.
const uint8_t orderTable[14] = {0, 1, 2, 3, 4, 2, 5, 6, 7, 8, 9, 8, 9, 10};

int chordIndexAt(int row) { return row / RowsPerChord; }

// The chord tone nearest above a floor pitch.
int toneAbove(const Chord& chord, int tone, int floor) {
    int pc = (chord.root + chord.tones[tone]) % 12;
    // Adding 12 before the last % keeps a negative difference from giving a negative remainder.
    // Pitch class 0 over floor 55 gives (0 - 7 + 12) % 12 = 5, so 60. A tone that matches the
    // floor returns the floor itself, and the result is never more than 11 above it.
    int midi = floor + ((pc - floor % 12) + 12) % 12;
    return midi;
}

void writeDrums(XmModule& m, int p, const Section& s) {
    int bars = s.rows / RowsPerBar;
    for (int bar = 0; bar < bars; bar++) {
        int b = bar * RowsPerBar;
        bool last = bar == bars - 1;
        switch (s.drums) {
        case DrumStyle::None:
            break;
        case DrumStyle::Build:
            // The first three bars stay without drums. In the last one the kicks rise through 48,
            // 52, 56 and 60.
            if (!last) break;
            for (int beat = 0; beat < 4; beat++) putNote(m, p, b + beat * 8, KickChannel, 60, Kick, kickLevel - 12 + beat * 4);
            putNote(m, p, b + 16, SnareChannel, 60, Snare, 20, 0x0E, 0x93);
            putNote(m, p, b + 24, SnareChannel, 60, Snare, 34, 0x0E, 0x92);
            for (int r = 17; r < 24; r++) putEffect(m, p, b + r, SnareChannel, 0x0E, 0x93);
            for (int r = 25; r < 32; r++) putEffect(m, p, b + r, SnareChannel, 0x0E, 0x92);
            break;
        case DrumStyle::Bridge:
            putNote(m, p, b, PercussionChannel, 60, Triangle, 22);
            putNote(m, p, b + 16, PercussionChannel, 60, Triangle, 12);
            if (bar % 2 == 1) putNote(m, p, b, KickChannel, 60, Kick, 30);
            break;
        case DrumStyle::BridgeBuild:
            putNote(m, p, b, PercussionChannel, 60, Triangle, 22);
            // Hats fall only between the beats, on rows 4, 12, 20 and 28. Effect EC2 cuts the note
            // at tick 2 of the row's three, which keeps them short.
            for (int r = 0; r < RowsPerBar; r += 8) putNote(m, p, b + r + 4, HatChannel, 60, ClosedHat, hatLevel - 6, 0x0E, 0xC2);
            if (bar >= 2) {
                putNote(m, p, b, KickChannel, 60, Kick, kickLevel - 10);
                putNote(m, p, b + 16, KickChannel, 60, Kick, kickLevel - 10);
            }
            break;
        case DrumStyle::Full:
        case DrumStyle::Jingle:
        case DrumStyle::Turnaround: {
            bool turn = s.drums == DrumStyle::Turnaround;
            // The turnaround has two bars: the first runs the normal groove with the tom fill on
            // top, and the last holds a single kick, so the song empties before it loops.
            if (turn && last) {
                putNote(m, p, b, KickChannel, 60, Kick, kickLevel);
                break;
            }
            putNote(m, p, b, KickChannel, 60, Kick, kickLevel);
            putNote(m, p, b + 16, KickChannel, 60, Kick, kickLevel);
            // Every second bar gets a softer extra kick just ahead of the backbeat on row 24.
            if (bar % 2 == 1) putNote(m, p, b + 22, KickChannel, 60, Kick, kickLevel - 16);
            putNote(m, p, b + 8, SnareChannel, 60, Snare, snareLevel);
            putNote(m, p, b + 24, SnareChannel, 60, Snare, snareLevel);
            putNote(m, p, b + 30, SnareChannel, 60, Snare, 12, 0x0E, 0xD1);  // ghost note, a tick late
            // Claps join the snare in patterns 3 and 4 and in the Jingle and Turnaround styles;
            // patterns 1 and 2 share the Full style but go without.
            if (s.drums != DrumStyle::Full || p == 3 || p == 4) {
                putNote(m, p, b + 8, PercussionChannel, 60, Clap, clapLevel);
                putNote(m, p, b + 24, PercussionChannel, 60, Clap, clapLevel);
            }
            for (int r = 0; r < RowsPerBar; r += 4) {
                bool offbeat = r % 8 == 4;
                // The last hat of the bar is open and has no cut, so it rings on until the
                // channel's next note.
                if (r == 28) putNote(m, p, b + r, HatChannel, 60, OpenHat, openHatLevel);
                else putNote(m, p, b + r, HatChannel, 60, ClosedHat, offbeat ? hatLevel : hatLevel - 8, 0x0E, 0xC2);
            }
            // The accent is off the beat: rows 4, 12, 20 and 28 play at 30, the rows on the beat
            // at 20.
            if (s.drums == DrumStyle::Jingle)
                for (int r = 0; r < RowsPerBar; r += 4)
                    putNote(m, p, b + r, CymbalChannel, 60, SleighBells, r % 8 ? sleighLevel : sleighLevel - 10);
            if (turn) {  // tom fill down the last beats, each hit bending down
                for (int i = 0; i < 4; i++) {
                    // The pitches fall 62, 59, 56, 53 on rows 16, 20, 24 and 28. Row 24 of this
                    // channel already holds a clap, so the fill has to be written after the claps.
                    putNote(m, p, b + 16 + i * 4, PercussionChannel, 62 - i * 3, Tom, 40, 0x02, 0x08);
                    // A portamento parameter of 0 repeats the last one, so the bend of 8 goes on
                    // through the three rows after each hit.
                    for (int r = 1; r < 4; r++) putEffect(m, p, b + 16 + i * 4 + r, PercussionChannel, 0x02, 0);
                }
            }
            break;
        }
        }
        // Build is left out because it writes its own roll in the last bar.
        if (last && s.fill && s.drums != DrumStyle::Build) {
            // Snare roll through the last beat, retriggered every tick, growing louder.
            for (int r = 24; r < 32; r++) {
                // The groove has already put snare hits on rows 24 and 30, the latter with a delay
                // effect. Clearing the cell first leaves nothing of them under the roll, whose
                // volume climbs from 16 to 44.
                cell(m, p, b + r, SnareChannel) = XmCell{};
                putNote(m, p, b + r, SnareChannel, 60, Snare, 16 + (r - 24) * 4, 0x0E, r < 28 ? 0x93 : 0x91);
            }
        }
    }
}

// order is the first place at which the pattern plays. Pattern 2 plays at orders 2 and 5 but is
// passed 2, so it gets no crash.
void writeCymbals(XmModule& m, int p, const Section& s, int order) {
    bool sectionStart = order == 1 || order == 3 || order == 9 || order == 11;
    if (sectionStart && s.drums != DrumStyle::Jingle) putNote(m, p, 0, CymbalChannel, 60, Crash, crashLevel);
    // In the Jingle style the sleigh bells occupy row 0 of the cymbal channel, so the crash moves
    // to the percussion channel, where the claps start only on row 8.
    if (s.drums == DrumStyle::Jingle) putNote(m, p, 0, PercussionChannel, 60, Crash, crashLevel);
}

void writeBass(XmModule& m, int p, const Section& s) {
    int instrument = s.bass == BassStyle::Long ? FmBass : Bass;
    for (int c = 0; c < s.rows / RowsPerChord; c++) {
        Chord chord = parseChord(s.chords[c]);
        // The root lands between 36 and 47. Taking the root as the floor for the fifth makes sure
        // that the fifth lies above it and not below.
        int root = toneAbove(chord, 0, 36), fifth = toneAbove(chord, 2, root);
        int b = c * RowsPerChord;
        switch (s.bass) {
        case BassStyle::None:
            break;
        case BassStyle::Long:
            if (p == 0 && c < 2) break;  // the intro's bass comes in with the second bar
            if (c == 0 || s.chords[c] != s.chords[c - 1] || p == 0) putNote(m, p, b, BassChannel, root, instrument, bassLevel);
            break;
        case BassStyle::Bounce:
            // Root and octave alternate every four rows: rows 0 and 8 play the root at 46, rows 4
            // and 12 the octave at 36.
            for (int r = 0; r < RowsPerChord; r += 4)
                putNote(m, p, b + r, BassChannel, r % 8 ? root + 12 : root, instrument, r % 8 ? bassLevel - 10 : bassLevel);
            break;
        case BassStyle::Walk:
            putNote(m, p, b, BassChannel, root, instrument, bassLevel);
            putNote(m, p, b + 6, BassChannel, root, instrument, bassLevel - 14);
            putNote(m, p, b + 8, BassChannel, fifth, instrument, bassLevel - 4);
            putNote(m, p, b + 12, BassChannel, root + 12, instrument, bassLevel - 12);
            break;
        }
    }
}

void writePads(XmModule& m, int p, const Section& s) {
    const int channels[3] = {PadChannel, PadChannel2, PadChannel3};
    const int pans[3] = {0x50, 0xB0, 0x80};
    for (int c = 0; c < s.rows / RowsPerChord; c++) {
        // A repeated chord is held, not struck again. The std::string makes this a comparison of
        // the texts and not of two pointers.
        if (c > 0 && std::string(s.chords[c]) == s.chords[c - 1]) continue;
        Chord chord = parseChord(s.chords[c]);
        // There are three voices, so a four-note chord gives up its third tone (index 2) and keeps
        // the fourth, which sets a seventh chord apart from a plain one.
        const int tones[3] = {0, 1, chord.toneCount == 4 ? 3 : 2};
        for (int v = 0; v < 3; v++) {
            int volume = p == 0 && c < 2 ? 8 : padLevel;
            putNote(m, p, c * RowsPerChord, channels[v], toneAbove(chord, tones[v], 55), s.pad, volume);
            if (p == 0 && c < 2) putEffect(m, p, c * RowsPerChord, channels[v], 0x0A, 0x10);  // swell in
        }
    }
    // A cell holds one effect. In pattern 0 the first row already carries the volume slide, and
    // the test keeps the panning from replacing it.
    for (int v = 0; v < 3; v++)
        if (cell(m, p, 0, channels[v]).effect == 0) putEffect(m, p, 0, channels[v], 0x08, pans[v]);
    if (p == 0)
        for (int r = 1; r < 32; r++)
            for (int v = 0; v < 3; v++) putEffect(m, p, r, channels[v], 0x0A, r < 20 ? 0x10 : 0);
    if (p == 10)  // the turnaround thins out: the pads fade over its second bar
        for (int r = 40; r < 64; r++)
            for (int v = 0; v < 3; v++) putEffect(m, p, r, channels[v], 0x0A, 0x01);
}

void writeChoir(XmModule& m, int p, const Section& s) {
    if (!s.choir) return;
    // The choir sings one note for every two chords, by turns the root and the third tone of the
    // chord under it; the chord in between is passed over and the note simply held.
    for (int c = 0; c < s.rows / RowsPerChord; c += 2) {
        Chord chord = parseChord(s.chords[c]);
        putNote(m, p, c * RowsPerChord, ChoirChannel, toneAbove(chord, c % 4 ? 2 : 0, 64), s.choir, choirLevel);
    }
    putEffect(m, p, 0, ChoirChannel, 0x08, 0x70);
}

void writeArp(XmModule& m, int p, const Section& s) {
    if (!s.arp) return;
    for (int row = 0; row < s.rows; row++) {
        Chord chord = parseChord(s.chords[chordIndexAt(row)]);
        // The arpeggio effect adds each half of its parameter, in semitones, to the note: offsets
        // 4 and 7 make 0x47. Each offset must stay below 16 to fit its half.
        int param = chord.tones[1] << 4 | chord.tones[2];
        if (row % 4 == 0) putNote(m, p, row, ArpChannel, toneAbove(chord, 0, 67), ChipArp, row % 8 ? arpLevel - 4 : arpLevel);
        // The effect lasts for one row only, so it is written on every row while the note itself
        // is struck on every fourth. Three ticks per row give each of the three pitches one tick.
        putEffect(m, p, row, ArpChannel, 0x00, param);
    }
}

void writePluck(XmModule& m, int p, const Section& s) {
    if (!s.pluck) return;
    // A 3 here stands for the root an octave up, not for the fourth tone of the chord, so it is
    // handled before toneAbove could use it as an index.
    const int shape[8] = {0, 1, 2, 3, 2, 1, 2, 3};  // up and back through the chord and its octave
    int step = s.pluck == Harp ? 4 : 2;
    for (int row = 0, i = 0; row < s.rows; row += step, i++) {
        Chord chord = parseChord(s.chords[chordIndexAt(row)]);
        int tone = shape[i % 8];
        // Each tone is placed above 60 on its own, so the line does not always rise. Pitch classes
        // 7, 11 and 2 give 67, 71 and 62, and the octave 79.
        int midi = tone == 3 ? toneAbove(chord, 0, 60) + 12 : toneAbove(chord, tone, 60);
        putNote(m, p, row, PluckChannel, midi, s.pluck, i % 4 ? pluckLevel - 8 : pluckLevel);
    }
    putEffect(m, p, 0, PluckChannel, 0x08, 0x58);
}

void writeBells(XmModule& m, int p, const Section& s) {
    if (!s.bells) return;
    if (s.bellsPlayMelody) {
        // The tune is placed an octave above its written pitch. In pattern 7 the bells double the
        // lead this way; in pattern 0 they carry the tune alone.
        placeMelody(m, p, 0, parseMelody(s.melody), {BellChannel, s.bells, bellLevel, 12});
    } else {
        for (int c = 0; c < s.rows / RowsPerChord; c++) {
            Chord chord = parseChord(s.chords[c]);
            // Without the tune, the bells answer in the middle of each chord. c % 3 moves through
            // the chord tones in turn, and every second chord adds a quieter note on its row 14.
            putNote(m, p, c * RowsPerChord + 8, BellChannel, toneAbove(chord, c % 3, 79), s.bells, bellLevel - 8);
            if (c % 2) putNote(m, p, c * RowsPerChord + 14, BellChannel, toneAbove(chord, 2, 84), s.bells, bellLevel - 12);
        }
    }
    // The echo takes the bell channel as its source, so both branches have to place their notes
    // before this call.
    echoChannel(m, p, BellChannel, BellEchoChannel, 6, bellEchoLevel, 0x30);
    if (cell(m, p, 0, BellChannel).effect == 0) putEffect(m, p, 0, BellChannel, 0x08, 0xA8);
}

void writeLead(XmModule& m, int p, const Section& s) {
    // Pattern 0 has no lead and stops here, which leaves the lead, echo and counter channels empty
    // there.
    if (!s.lead) return;
    std::vector<ScoreNote> melody = parseMelody(s.melody);
    // Only patterns 8 and 9 meet both conditions and go up an octave; the turnaround has the same
    // lead but keeps its written pitch.
    int transpose = s.lead == SawLead && s.drums == DrumStyle::Jingle ? 12 : 0;
    placeMelody(m, p, 0, melody, {LeadChannel, s.lead, s.lead == Flute ? leadLevel + 6 : leadLevel, transpose});
    echoChannel(m, p, LeadChannel, EchoChannel, 6, echoLevel, 0xC8);
    // The counter line is built from what stands in the lead channel, so the melody must be placed
    // first.
    if (s.counter) harmoniseThirdBelow(m, p, LeadChannel, {CounterChannel, s.counter, counterLevel, 0});
    if (s.counter && cell(m, p, 0, CounterChannel).effect == 0) putEffect(m, p, 0, CounterChannel, 0x08, 0x58);
}

void writeEffects(XmModule& m, int p) {
    switch (p) {
    case 0:  // wind across the stereo field, a church bell at the start and halfway
        putNote(m, p, 0, EffectChannel, 55, Wind, effectLevel);
        putNote(m, p, 100, EffectChannel, -1, 0, 0);
        // The wind holds the effect channel, so the bell uses the percussion channel, which the
        // Build drums leave free.
        putNote(m, p, 0, PercussionChannel, 43, ChurchBell, 36);
        putNote(m, p, 64, PercussionChannel, 43, ChurchBell, 28);
        break;
    case 5:
        // Here the triangle takes row 0 of the percussion channel, so the bell goes to the effect
        // channel.
        putNote(m, p, 0, EffectChannel, 43, ChurchBell, 32);
        break;
    case 7:  // a rising sweep into the credits
        putNote(m, p, 96, EffectChannel, 55, SawLead, 12, 0x01, 0x06);
        // Parameter 0 repeats the 6 from row 96, so the pitch climbs without a break up to row
        // 126.
        for (int r = 97; r < 127; r++) putEffect(m, p, r, EffectChannel, 0x01, 0);
        putNote(m, p, 127, EffectChannel, -1, 0, 0);
        break;
    case 10:
        putNote(m, p, 32, EffectChannel, 43, ChurchBell, 30);
        break;
    default:
        break;
    }
}

// The writers share some channels: drums, cymbals and effects all use the percussion channel, and
// drums and cymbals the cymbal channel. A new hit there has to be checked against the rows that
// the other writers fill.
void writeSection(XmModule& m, int p, int firstOrder) {
    const Section& s = sections[p];
    writeDrums(m, p, s);
    writeCymbals(m, p, s, firstOrder);
    writeBass(m, p, s);
    writePads(m, p, s);
    writeChoir(m, p, s);
    writeArp(m, p, s);
    writePluck(m, p, s);
    writeBells(m, p, s);
    writeLead(m, p, s);
    writeEffects(m, p);
    putEffect(m, p, 0, HatChannel, 0x08, 0xA0);
}

}  // namespace

// Only pattern 0 gives the bell channel. In pattern 7 the bells play the melody too, but it has a
// lead, and the lead wins.
int tuneChannel(int pattern) { return sections[pattern].bellsPlayMelody && !sections[pattern].lead ? BellChannel : LeadChannel; }

// Adds up the note lengths to find the note that starts exactly at row. In "B4:16 B4:4 C5:4" the
// starts are 0, 16 and 20, so row 18, inside a note, gives 0, as does a row past the end.
int passingTone(int pattern, int row) {
    int at = 0;
    for (const ScoreNote& note : parseMelody(sections[pattern].melody)) {
        if (at == row) return note.passing;
        at += note.rows;
    }
    return 0;
}

// Takes a pattern number, not an order: the bridge is patterns 5 to 7, which play at orders 6 to
// 8. The turnaround counts as Band.
SongSection sectionOf(int pattern) {
    if (pattern == 0) return SongSection::Intro;
    if (pattern >= 5 && pattern <= 7) return SongSection::Bridge;
    return SongSection::Band;
}

// Drums, cymbals, effects, the lead and both echoes are left out. The bells are in the list even
// though tuneChannel names them as the tune in pattern 0, so a caller that compares tune and
// accompaniment must expect the same channel twice there.
std::vector<int> accompanimentChannels() {
    return {BassChannel, CounterChannel, BellChannel, ArpChannel, PadChannel, PadChannel2, PadChannel3, ChoirChannel, PluckChannel};
}

int bassChannel() { return BassChannel; }
int leadChannel() { return LeadChannel; }
int echoChannel() { return EchoChannel; }

std::vector<std::string> channelNames() {
    return {"kick", "snare", "hats", "percussion", "bass", "lead", "echo", "counter", "bells",
            "bell echo", "arpeggio", "pad 1", "pad 2", "pad 3", "choir", "pluck", "cymbals", "effects"};
}

void arrangeSong(XmModule& module) {
    module.name = "Frostlumen";
    module.trackerName = "Frostlumen composer";
    module.channels = ChannelCount;
    module.restartPosition = 0;
    // Bit 0 selects the linear frequency table of the XM format, which decides how far the pitch
    // slides written above travel.
    module.flags = 1;
    // A tick lasts 2.5 / 149 s and a row three ticks, about 50 ms, so a beat of eight rows runs at
    // 149 per minute. The effects above count on three ticks per row; another speed changes the
    // cuts, slides and arpeggios.
    module.speed = 3;
    module.bpm = 149;
    module.orders.assign(orderTable, orderTable + 14);
    for (int p = 0; p < 11; p++) {
        addPattern(module, sections[p].rows);
        int firstOrder = 0;
        // Counting down leaves the lowest match in firstOrder: pattern 8 stands at orders 11 and 9
        // and ends with 9.
        for (int o = 13; o >= 0; o--)
            if (orderTable[o] == p) firstOrder = o;
        writeSection(module, p, firstOrder);
    }
}
