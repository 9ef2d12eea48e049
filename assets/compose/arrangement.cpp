// Sections follow the intro's scene: orders 0-5 the opening (Deck the Halls and
// We Wish You a Merry Christmas), 6-8 a calm bridge (O Tannenbaum), 9-12 the
// credits theme (Jingle Bells), 13 a 64-row turnaround back into order 0.
#include "assets/compose/arrangement.h"

#include <string>

#include "assets/compose/instruments.h"
#include "assets/compose/score.h"

namespace {

enum Channel {
    KickChannel,
    SnareChannel,
    HatChannel,
    PercussionChannel,
    BassChannel,
    LeadChannel,
    EchoChannel,
    CounterChannel,
    BellChannel,
    BellEchoChannel,
    ArpChannel,
    PadChannel,
    PadChannel2,
    PadChannel3,
    ChoirChannel,
    PluckChannel,
    CymbalChannel,
    EffectChannel,
    ChannelCount
};

enum class DrumStyle { None, Build, Full, Bridge, BridgeBuild, Jingle, Turnaround };
enum class BassStyle { None, Long, Bounce, Walk };

struct Section {
    int rows;
    const char* chords;  // one chord per beat
    const char* melody;
    int lead, leadLevel, counter;  // instruments (0 for none) and the tune's level
    DrumStyle drums;
    BassStyle bass;
    int pad, choir, pluck, bells;  // instruments, 0 for none
    bool arp, bellsPlayMelody, fill;
    int dynamic;  // level of the accompaniment in percent: the quiet sections play it softer
};

// Three-four carols recast in four-four. A leading "*" marks a passing tone
// that may rub against its beat's chord.
const char* const deckLine = "D5:12 C5:4 B4:8 A4:8 G4:8 A4:8 B4:8 G4:8 A4:4 B4:4 C5:4 A4:4 B4:12 A4:4 G4:8 F#4:8 G4:16";
const char* const deckLineThree =
    "A4:12 B4:4 C5:8 A4:8 B4:12 C5:4 D5:8 A4:8 B4:4 C#5:4 D5:8 E5:4 F#5:4 G5:8 F#5:8 E5:8 D5:8 D4:8";
const char* const wishFirst = "G4:16 G4:4 A4:4 G4:4 F#4:4 E4:16 E4:8 E4:8 A4:16 A4:4 B4:4 A4:4 G4:4 F#4:16 D4:8 D4:8";
const char* const wishSecond = "B4:16 B4:4 C5:4 B4:4 A4:4 G4:8 E4:8 D4:8 D4:8 E4:8 A4:8 ~F#4:16 G4:24 r:8";
const char* const tannenFirst = "G4:6 G4:2 G4:16 A4:8 B4:6 B4:2 B4:16 B4:8 A4:8 B4:8 C5:8 F#4:8 A4:16 G4:8 D5:8";
const char* const tannenSecond = "D5:6 B4:2 E5:16 D5:8 D5:6 C5:2 C5:16 C5:8 C5:6 A4:2 D5:16 C5:8 C5:8 B4:8 B4:8 D4:8";
const char* const tannenLast = "G4:6 G4:2 G4:16 A4:8 B4:6 B4:2 B4:16 B4:8 A4:8 B4:8 C5:8 F#4:8 A4:16 G4:16";
const char* const jingleFirst = "B4:8 B4:8 B4:16 B4:8 B4:8 B4:16 B4:8 D5:8 G4:12 A4:4 B4:32";
const char* const jingleSecond = "C5:8 C5:8 C5:12 C5:4 C5:8 B4:8 B4:8 B4:4 B4:4 B4:8 A4:8 A4:8 B4:8 A4:16 D5:16";
const char* const turnaround = "D5:8 D5:8 C5:8 A4:8 G4:24 r:8";

// Mix levels (volume column) per layer, at full dynamic.
const int kickLevel = 64, snareLevel = 40, clapLevel = 26, hatLevel = 28, openHatLevel = 22, sleighLevel = 28;
const int crashLevel = 30, bassLevel = 42, echoLevel = 16, counterLevel = 15, bellLevel = 20;
const int bellEchoLevel = 10, arpLevel = 12, padLevel = 21, choirLevel = 20, pluckLevel = 22, effectLevel = 30;
const int introBellLevel = 32, triangleLevel = 9;

const Section sections[11] = {
    // 0: intro, Deck the Halls on the glockenspiel over pads and wind; the band gathers in the last bar
    {128, "G G G G C C G G Am Am D D Em D G G", deckLine, 0, 0, 0, DrumStyle::Build, BassStyle::Long, WarmPad, Choir, 0,
     Glockenspiel, false, true, false, 45},
    // 1: Deck the Halls, full band
    {128, "G G G G C C G G Am Am D D Em D G G", deckLine, SawLead, 54, Brass, DrumStyle::Full, BassStyle::Bounce,
     Strings, 0, 0, Glockenspiel, true, false, false, 100},
    // 2: "Don we now our gay apparel", ending on the dominant with a pick-up
    {128, "D D D7 D7 G G D D A D A A7 D D D7 D7", deckLineThree, SawLead, 58, Brass, DrumStyle::Full, BassStyle::Bounce,
     Strings, Choir, 0, Glockenspiel, true, false, true, 100},
    // 3, 4: We Wish You a Merry Christmas
    {128, "G G G G C C C C A7 A7 A7 A7 D D D D", wishFirst, SquareLead, 52, Organ, DrumStyle::Full, BassStyle::Bounce,
     Strings, 0, Pluck, Glockenspiel, false, false, false, 100},
    {128, "B7 B7 Em Em C C G G Am Am D D G G G G", wishSecond, SquareLead, 52, Organ, DrumStyle::Full,
     BassStyle::Bounce, Strings, Choir, Pluck, Glockenspiel, false, false, true, 100},
    // 5, 6, 7: O Tannenbaum, the calm bridge
    {128, "G G G G G G Em Em Am G D7 D D D7 G G", tannenFirst, Flute, 42, 0, DrumStyle::Bridge, BassStyle::Long,
     WarmPad, Choir, Harp, MusicBox, false, false, false, 40},
    {128, "G C C G D7 D7 D7 D7 Am D7 D7 D7 D7 G G G", tannenSecond, Flute, 42, 0, DrumStyle::Bridge, BassStyle::Long,
     WarmPad, Choir, Harp, MusicBox, false, false, false, 40},
    {128, "G G G G G G Em Em Am G D7 D D D7 G G", tannenLast, Flute, 48, Brass, DrumStyle::BridgeBuild, BassStyle::Walk,
     Strings, Choir, Harp, MusicBox, false, true, true, 45},
    // 8, 9: Jingle Bells, the credits theme
    {128, "G G G G Em Em G G G G C C G G G G", jingleFirst, SawLead, 55, SquareLead, DrumStyle::Jingle, BassStyle::Walk,
     Strings, 0, 0, Glockenspiel, true, false, false, 100},
    {128, "C C C C C G G G A7 A7 A7 A7 D D D7 D7", jingleSecond, SawLead, 55, SquareLead, DrumStyle::Jingle,
     BassStyle::Walk, Strings, Choir, 0, Glockenspiel, true, false, true, 100},
    // 10: turnaround, resolving to G and thinning out into the intro
    {64, "D7 D7 D7 D7 G G G G", turnaround, SawLead, 62, SquareLead, DrumStyle::Turnaround, BassStyle::Walk, WarmPad,
     Choir, 0, Glockenspiel, false, false, false, 100},
};

const uint8_t orderTable[14] = {0, 1, 2, 3, 4, 2, 5, 6, 7, 8, 9, 8, 9, 10};

// The section's chord names, one per beat.
std::vector<std::string> beatChords(const Section& s) {
    std::vector<std::string> names;
    std::string word;
    for (const char* c = s.chords;; c++) {
        if (*c == ' ' || !*c) {
            if (!word.empty()) names.push_back(word);
            word.clear();
            if (!*c) break;
        } else {
            word += *c;
        }
    }
    return names;
}

Chord chordAt(const Section& s, int row) {
    std::vector<std::string> names = beatChords(s);
    int beat = row / RowsPerBeat;
    return parseChord(names[beat < static_cast<int>(names.size()) ? beat : names.size() - 1].c_str());
}

// 1 when the chord at the row differs from the one a beat before (or the row starts the pattern).
bool chordChangesAt(const Section& s, int row) {
    if (row % RowsPerBeat) return false;
    if (row == 0) return true;
    std::vector<std::string> names = beatChords(s);
    return names[row / RowsPerBeat] != names[row / RowsPerBeat - 1];
}

int scaled(const Section& s, int level) { return (level * s.dynamic + 50) / 100; }

int pitchClass(int midi) { return ((midi % 12) + 12) % 12; }

bool inChord(const Chord& chord, int midi) {
    for (int t = 0; t < chord.toneCount; t++)
        if (pitchClass(chord.root + chord.tones[t]) == pitchClass(midi)) return true;
    return false;
}

// The chord tone nearest above a floor pitch.
int toneAbove(const Chord& chord, int tone, int floor) {
    int pc = (chord.root + chord.tones[tone]) % 12;
    int midi = floor + ((pc - floor % 12) + 12) % 12;
    return midi;
}

// The chord tone nearest to a pitch (the lower one on a tie), for smooth voice leading.
int nearestTone(const Chord& chord, int midi) {
    int best = midi, distance = 99;
    for (int t = 0; t < chord.toneCount; t++)
        for (int candidate = toneAbove(chord, t, midi - 6); candidate <= midi + 6; candidate += 12) {
            int d = candidate > midi ? candidate - midi : midi - candidate;
            if (d < distance) best = candidate, distance = d;
        }
    return best;
}

// A closed hat cut short after two ticks.
void closedHat(XmModule& m, int p, int row, int level) {
    putNote(m, p, row, HatChannel, 60, ClosedHat, level, EffectExtended, extendedParameter(ExtendedNoteCut, 2));
}

// Each carol's own drum figure over one bar from row b.
void writeGroove(XmModule& m, int p, int b, int bar, int carol) {
    switch (carol) {
    case 1:  // We Wish You: a skipping kick, sixteenth hats with the eighths accented, claps with the snare
        putNote(m, p, b, KickChannel, 60, Kick, kickLevel);
        putNote(m, p, b + 12, KickChannel, 60, Kick, kickLevel - 12);
        putNote(m, p, b + 16, KickChannel, 60, Kick, kickLevel - 4);
        if (bar % 2 == 1) putNote(m, p, b + 28, KickChannel, 60, Kick, kickLevel - 14);
        putNote(m, p, b + 8, SnareChannel, 60, Snare, snareLevel);
        putNote(m, p, b + 24, SnareChannel, 60, Snare, snareLevel);
        for (int r = 0; r < RowsPerBar; r += 2)
            closedHat(m, p, b + r, r % 4 ? hatLevel - 12 : r % 8 ? hatLevel : hatLevel - 6);
        putNote(m, p, b + 8, PercussionChannel, 60, Clap, clapLevel);
        putNote(m, p, b + 24, PercussionChannel, 60, Clap, clapLevel);
        break;
    case 3:  // Jingle Bells: a galloping kick, snare pick-ups, open hats on the off-beats, sleigh bells in eighths with a sixteenth before each beat
        putNote(m, p, b, KickChannel, 60, Kick, kickLevel);
        putNote(m, p, b + 10, KickChannel, 60, Kick, kickLevel - 16);
        putNote(m, p, b + 16, KickChannel, 60, Kick, kickLevel);
        putNote(m, p, b + 26, KickChannel, 60, Kick, kickLevel - 16);
        putNote(m, p, b + 8, SnareChannel, 60, Snare, snareLevel);
        putNote(m, p, b + 24, SnareChannel, 60, Snare, snareLevel);
        putNote(m, p, b + 14, SnareChannel, 60, Snare, 12);
        for (int r = 0; r < RowsPerBar; r += 4) {
            if (r % 8 == 4 && r != 12)
                closedHat(m, p, b + r, hatLevel);
            else if (r == 12)
                putNote(m, p, b + r, HatChannel, 60, OpenHat, openHatLevel);
            else
                closedHat(m, p, b + r, hatLevel - 10);
        }
        for (int r = 0; r < RowsPerBar; r += 4)
            putNote(m, p, b + r, CymbalChannel, 60, SleighBells, r % 8 ? sleighLevel : sleighLevel - 10);
        for (int r = 6; r < RowsPerBar; r += 8) putNote(m, p, b + r, CymbalChannel, 60, SleighBells, sleighLevel - 8);
        putNote(m, p, b + 8, PercussionChannel, 60, Clap, clapLevel);
        putNote(m, p, b + 24, PercussionChannel, 60, Clap, clapLevel);
        break;
    default:  // Deck the Halls (and the turnaround): four on the floor, eighth hats opening on the last
        for (int beat = 0; beat < 4; beat++)
            putNote(m, p, b + beat * 8, KickChannel, 60, Kick, kickLevel - (beat % 2) * 8);
        if (bar % 2 == 1) putNote(m, p, b + 22, KickChannel, 60, Kick, kickLevel - 14);
        putNote(m, p, b + 8, SnareChannel, 60, Snare, snareLevel);
        putNote(m, p, b + 24, SnareChannel, 60, Snare, snareLevel);
        putNote(m, p, b + 30, SnareChannel, 60, Snare, 10, EffectExtended,
                extendedParameter(ExtendedNoteDelay, 1));  // ghost note, a tick late
        for (int r = 0; r < RowsPerBar; r += 4) {
            if (r == 28)
                putNote(m, p, b + r, HatChannel, 60, OpenHat, openHatLevel);
            else
                closedHat(m, p, b + r, r % 8 == 4 ? hatLevel : hatLevel - 8);
        }
        break;
    }
}

// The fourth bar of a phrase that has no snare roll ends on a fill of its own.
void writeFill(XmModule& m, int p, int b) {
    auto clear = [&](int channel, int from) {
        for (int r = from; r < RowsPerBar; r++) cell(m, p, b + r, channel) = XmCell{};
    };
    switch (p) {
    case 1:  // sixteenth snares up the last beat, the hats out of the way
        clear(SnareChannel, 24), clear(HatChannel, 24);
        for (int i = 0; i < 4; i++) putNote(m, p, b + 24 + 2 * i, SnareChannel, 60, Snare, 20 + 6 * i);
        break;
    case 3:  // toms down the last two beats, each hit bending down, under the kick
        clear(SnareChannel, 16), clear(PercussionChannel, 16), clear(HatChannel, 16);
        for (int i = 0; i < 4; i++) {
            putNote(m, p, b + 16 + i * 4, PercussionChannel, 62 - i * 3, Tom, 40, EffectPortamentoDown, 0x08);
            for (int r = 1; r < 4; r++) putEffect(m, p, b + 16 + i * 4 + r, PercussionChannel, EffectPortamentoDown, 0);
        }
        break;
    case 8:  // a syncopated break: snare and kick trading sixteenths over the last beats
        clear(SnareChannel, 16), clear(KickChannel, 16), clear(HatChannel, 16);
        for (int r : {20, 22, 28, 30}) putNote(m, p, b + r, SnareChannel, 60, Snare, 24 + r / 2);
        for (int r : {16, 24, 26}) putNote(m, p, b + r, KickChannel, 60, Kick, kickLevel - 6);
        putNote(m, p, b + 24, HatChannel, 60, OpenHat, openHatLevel + 6);
        break;
    default: break;
    }
}

void writeDrums(XmModule& m, int p, const Section& s) {
    int bars = s.rows / RowsPerBar;
    for (int bar = 0; bar < bars; bar++) {
        int b = bar * RowsPerBar;
        bool last = bar == bars - 1;
        switch (s.drums) {
        case DrumStyle::None: break;
        case DrumStyle::Build:
            if (!last) break;
            for (int beat = 0; beat < 4; beat++) putNote(m, p, b + beat * 8, KickChannel, 60, Kick, 14 + beat * 6);
            putNote(m, p, b + 16, SnareChannel, 60, Snare, 12, EffectExtended, extendedParameter(ExtendedRetrigger, 3));
            putNote(m, p, b + 24, SnareChannel, 60, Snare, 22, EffectExtended, extendedParameter(ExtendedRetrigger, 2));
            for (int r = 17; r < 24; r++)
                putEffect(m, p, b + r, SnareChannel, EffectExtended, extendedParameter(ExtendedRetrigger, 3));
            for (int r = 25; r < 32; r++)
                putEffect(m, p, b + r, SnareChannel, EffectExtended, extendedParameter(ExtendedRetrigger, 2));
            break;
        case DrumStyle::Bridge:  // soft hats on the back beats, the triangle on one and three
            closedHat(m, p, b + 8, hatLevel - 16);
            closedHat(m, p, b + 24, hatLevel - 14);
            putNote(m, p, b, PercussionChannel, 60, Triangle, triangleLevel);
            putNote(m, p, b + 16, PercussionChannel, 60, Triangle, triangleLevel - 4);
            if (bar % 2 == 1) putNote(m, p, b, KickChannel, 60, Kick, 20);
            break;
        case DrumStyle::BridgeBuild:
            putNote(m, p, b, PercussionChannel, 60, Triangle, triangleLevel);
            for (int r = 0; r < RowsPerBar; r += 8)
                putNote(m, p, b + r + 4, HatChannel, 60, ClosedHat, hatLevel - 10, EffectExtended,
                        extendedParameter(ExtendedNoteCut, 2));
            if (bar >= 2) {
                putNote(m, p, b, KickChannel, 60, Kick, kickLevel - 20);
                putNote(m, p, b + 16, KickChannel, 60, Kick, kickLevel - 20);
            }
            break;
        case DrumStyle::Full:
        case DrumStyle::Jingle:
        case DrumStyle::Turnaround: {
            bool turn = s.drums == DrumStyle::Turnaround;
            if (turn && last) {
                putNote(m, p, b, KickChannel, 60, Kick, kickLevel);
                break;
            }
            writeGroove(m, p, b, bar, s.drums == DrumStyle::Jingle ? 3 : turn ? 0 : carolOf(p));
            if (last && !s.fill && !turn) writeFill(m, p, b);
            if (turn) {  // tom fill down the last beats, each hit bending down
                for (int i = 0; i < 4; i++) {
                    putNote(m, p, b + 16 + i * 4, PercussionChannel, 62 - i * 3, Tom, 36, EffectPortamentoDown, 0x08);
                    for (int r = 1; r < 4; r++)
                        putEffect(m, p, b + 16 + i * 4 + r, PercussionChannel, EffectPortamentoDown, 0);
                }
            }
            break;
        }
        }
        if (last && s.fill && s.drums != DrumStyle::Build) {
            // Snare roll through the last beat, retriggered every tick, growing louder.
            int end = p == 2 ? 28 : 32;
            for (int r = 24; r < 32; r++) cell(m, p, b + r, SnareChannel) = XmCell{};
            for (int r = 24; r < end; r++)
                putNote(m, p, b + r, SnareChannel, 60, Snare, scaled(s, 14 + (r - 24) * 4), EffectExtended,
                        extendedParameter(ExtendedRetrigger, r < 28 ? 3 : 1));
            if (p == 2) {  // the opening's Deck the Halls stops on a hit: kick, snare and open hat together
                for (int r = 28; r < 32; r++) {
                    cell(m, p, b + r, KickChannel) = XmCell{};
                    cell(m, p, b + r, HatChannel) = XmCell{};
                }
                putNote(m, p, b + 28, KickChannel, 60, Kick, kickLevel);
                putNote(m, p, b + 28, SnareChannel, 60, Snare, snareLevel + 8);
                putNote(m, p, b + 28, HatChannel, 60, OpenHat, openHatLevel + 10);
            }
        }
    }
}

void writeCymbals(XmModule& m, int p, const Section& s, int order) {
    bool sectionStart = order == 1 || order == 3 || order == 9 || order == 11;
    if (sectionStart && s.drums != DrumStyle::Jingle) putNote(m, p, 0, CymbalChannel, 60, Crash, crashLevel);
    if (s.drums == DrumStyle::Jingle) putNote(m, p, 0, PercussionChannel, 60, Crash, crashLevel);
}

void writeBass(XmModule& m, int p, const Section& s) {
    int instrument = s.bass == BassStyle::Long ? FmBass : Bass;
    int level = scaled(s, bassLevel);
    for (int b = 0; b < s.rows; b += 2 * RowsPerBeat) {
        switch (s.bass) {
        case BassStyle::None: break;
        case BassStyle::Long:
            if (p == 0 && b < RowsPerBar) break;  // the intro's bass comes in with the second bar
            for (int r = b; r < b + 2 * RowsPerBeat; r += RowsPerBeat)
                if (chordChangesAt(s, r) || (p == 0 && r == RowsPerBar))
                    putNote(m, p, r, BassChannel, toneAbove(chordAt(s, r), 0, 28), instrument, level);
            break;
        case BassStyle::Bounce:
            for (int r = 0; r < 2 * RowsPerBeat; r += 4) {
                int root = toneAbove(chordAt(s, b + r), 0, 28);
                putNote(m, p, b + r, BassChannel, r % 8 ? root + 12 : root, instrument, r % 8 ? level - 14 : level);
            }
            break;
        case BassStyle::Walk: {
            Chord first = chordAt(s, b), second = chordAt(s, b + RowsPerBeat);
            int root = toneAbove(first, 0, 28), secondRoot = toneAbove(second, 0, 28);
            level = scaled(s, bassLevel) - 2;  // the walk carries more notes: each a little softer
            putNote(m, p, b, BassChannel, root, instrument, level);
            putNote(m, p, b + 6, BassChannel, root, instrument, level - 12);
            putNote(m, p, b + 8, BassChannel, first.root == second.root ? toneAbove(second, 2, root) : secondRoot,
                    instrument, level - 4);
            putNote(m, p, b + 12, BassChannel, secondRoot + 12, instrument, level - 10);
            break;
        }
        }
    }
}

// Three pad voices, each in its own place (the volume column carries the panning,
// the effect column the level), struck again wherever the chord changes.
void writePads(XmModule& m, int p, const Section& s) {
    const int channels[3] = {PadChannel, PadChannel2, PadChannel3};
    const int pans[3] = {1, 14, 8};
    int level = scaled(s, padLevel);
    for (int row = 0; row < s.rows; row += RowsPerBeat) {
        if (!chordChangesAt(s, row)) continue;
        Chord chord = chordAt(s, row);
        const int tones[3] = {1, chord.toneCount == 4 ? 3 : 2, 0};
        for (int v = 0; v < 3; v++) {
            XmCell& c = cell(m, p, row, channels[v]);
            c.note = static_cast<uint8_t>(
                xmNote(toneAbove(chord, tones[v], v == 2 ? 43 : 60)));  // the centre voice an octave down
            c.instrument = static_cast<uint8_t>(s.pad);
            c.volume = panningByte(pans[v]);
            c.effect = EffectSetVolume;
            c.effectParam = static_cast<uint8_t>(p == 0 && row == 0 ? 0 : level);
        }
    }
    if (p == 0)  // the intro's first chord swells in: two steps up on every third row
        for (int r = 3; r <= 3 * (level / 2); r += 3)
            for (int v = 0; v < 3; v++)
                if (!cell(m, p, r, channels[v]).note) putEffect(m, p, r, channels[v], EffectVolumeSlide, 0x10);
    if (p == 10)  // the turnaround thins out: the pads fade over its second bar
        for (int r = 40; r < 64; r++)
            for (int v = 0; v < 3; v++)
                if (!cell(m, p, r, channels[v]).note) putEffect(m, p, r, channels[v], EffectVolumeSlide, 0x01);
}

// The choir holds one chord tone, moving to the nearest tone of each new chord.
void writeChoir(XmModule& m, int p, const Section& s) {
    if (!s.choir) return;
    int note = 0;
    for (int row = 0; row < s.rows; row += RowsPerBeat) {
        Chord chord = chordAt(s, row);
        int next = note ? nearestTone(chord, note) : toneAbove(chord, 0, 64);
        if (next < 62 || next > 74) next = toneAbove(chord, 0, 64);
        if (next != note || row % (2 * RowsPerBar) == 0)
            putNote(m, p, row, ChoirChannel, next, s.choir, scaled(s, choirLevel));
        note = next;
    }
}

void writeArp(XmModule& m, int p, const Section& s) {
    if (!s.arp) return;
    for (int row = 0; row < s.rows; row++) {
        Chord chord = chordAt(s, row);
        int param = chord.tones[1] << 4 | chord.tones[2];
        if (row % 4 == 0)
            putNote(m, p, row, ArpChannel, toneAbove(chord, 0, 67), ChipArp,
                    scaled(s, row % 8 ? arpLevel - 4 : arpLevel));
        putEffect(m, p, row, ArpChannel, EffectArpeggio, param);
    }
}

void writePluck(XmModule& m, int p, const Section& s) {
    if (!s.pluck) return;
    const int shape[8] = {0, 1, 2, 3, 2, 1, 2, 3};  // up and back through the chord and its octave
    int step = s.pluck == Harp ? 4 : 2;
    int level = scaled(s, pluckLevel);
    for (int row = 0, i = 0; row < s.rows; row += step, i++) {
        Chord chord = chordAt(s, row);
        int tone = shape[i % 8];
        int midi = tone == 3 ? toneAbove(chord, 0, 60) + 12 : toneAbove(chord, tone, 60);
        putNote(m, p, row, PluckChannel, midi, s.pluck, i % 4 ? level - 6 : level);
    }
}

// The tune's note sounding at a row (0 when none).
int tuneAt(XmModule& m, int p, int row) {
    for (int r = row < m.patterns[p].rows ? row : m.patterns[p].rows - 1; r >= 0; r--) {
        uint8_t note = cell(m, p, r, LeadChannel).note;
        if (note == 97) return 0;
        if (note) return note + 11;
    }
    return 0;
}

// A semitone (or a seventh or ninth) apart.
bool rubs(int a, int b) {
    int interval = pitchClass(a - b);
    return b && (interval == 1 || interval == 11);
}

void writeBells(XmModule& m, int p, const Section& s) {
    if (!s.bells) return;
    if (s.bellsPlayMelody) {
        int level = s.lead ? scaled(s, bellLevel) : introBellLevel;
        placeMelody(m, p, 0, parseMelody(s.melody), {BellChannel, s.bells, level, 12});
    } else {
        int level = scaled(s, bellLevel);
        for (int b = 0; b < s.rows; b += 2 * RowsPerBeat) {
            int c = b / (2 * RowsPerBeat);
            // A bell rings on into the next beat, so its tone keeps clear of the tune there too.
            Chord chord = chordAt(s, b + 8);
            int tone = toneAbove(chord, c % 3, 79);
            for (int t = 0;
                 t < chord.toneCount && (rubs(tone, tuneAt(m, p, b + 8)) || rubs(tone, tuneAt(m, p, b + 16))); t++)
                tone = toneAbove(chord, (c + t + 1) % 3, 79);
            putNote(m, p, b + 8, BellChannel, tone, s.bells, level - 6);
            // The off-beat bell leads into the next beat: a tone of its chord.
            if (c % 2) putNote(m, p, b + 14, BellChannel, toneAbove(chordAt(s, b + 16), 2, 84), s.bells, level - 10);
        }
    }
    echoChannel(m, p, BellChannel, BellEchoChannel, 6, 4, 0, s.lead ? scaled(s, bellEchoLevel) : bellEchoLevel);
}

// The counter-melody follows the tune's rhythm on chord tones: the highest tone
// of the beat's chord from a minor third to a major sixth below the tune that
// is neither a semitone nor a tritone from it.
int counterNote(const Chord& chord, int tune) {
    for (int below = 3; below <= 9; below++) {
        int candidate = tune - below;
        if (below == 6 || !inChord(chord, candidate)) continue;
        return candidate;
    }
    return toneAbove(chord, 0, tune - 12);
}

void writeCounter(XmModule& m, int p, const Section& s) {
    int level = scaled(s, counterLevel);
    for (int row = 0; row < s.rows; row++) {
        XmCell source = cell(m, p, row, LeadChannel);
        if (source.note == 0) continue;
        if (source.note == 97) {
            putNote(m, p, row, CounterChannel, -1, 0, 0);
            continue;
        }
        int midi = counterNote(chordAt(s, row), source.note + 11);
        bool slide = source.effect == EffectTonePortamento;
        putNote(m, p, row, CounterChannel, midi, source.instrument ? s.counter : 0, level,
                slide ? EffectTonePortamento : -1, slide ? source.effectParam : 0);
        if (!source.instrument) cell(m, p, row, CounterChannel).instrument = 0;
    }
}

void writeLead(XmModule& m, int p, const Section& s) {
    if (!s.lead) return;
    std::vector<ScoreNote> melody = parseMelody(s.melody);
    // The band's leads sing an octave below the written tune, where the mix has room
    // for them; the bridge's flute stays where it is written.
    int transpose = s.lead == Flute ? 0 : -12;
    placeMelody(m, p, 0, melody, {LeadChannel, s.lead, s.leadLevel, transpose});
    // Only long notes echo, while the tune still holds them: the echo never rubs against the next note.
    echoChannel(m, p, LeadChannel, EchoChannel, 6, 4, 12, scaled(s, echoLevel));
    if (s.counter) writeCounter(m, p, s);
}

void writeEffects(XmModule& m, int p) {
    switch (p) {
    case 0:  // wind across the stereo field, a church bell at the start and halfway
        putNote(m, p, 0, EffectChannel, 55, Wind, effectLevel - 8);
        putNote(m, p, 100, EffectChannel, -1, 0, 0);
        putNote(m, p, 0, PercussionChannel, 43, ChurchBell, 20);
        putNote(m, p, 64, PercussionChannel, 43, ChurchBell, 15);
        break;
    case 5:  // the bridge opens on the church bell under a crash
        putNote(m, p, 0, EffectChannel, 43, ChurchBell, 26);
        putNote(m, p, 0, CymbalChannel, 60, Crash, crashLevel + 8);
        break;
    case 7:  // a rising sweep into the credits
        putNote(m, p, 96, EffectChannel, 55, SawLead, 30, EffectPortamentoUp, 0x06);
        for (int r = 97; r < 127; r++) putEffect(m, p, r, EffectChannel, EffectPortamentoUp, 0);
        putNote(m, p, 127, EffectChannel, -1, 0, 0);
        break;
    case 10: putNote(m, p, 32, EffectChannel, 43, ChurchBell, 24); break;
    default: break;
    }
}

// A part that has no note on a pattern's first row is released there, so that
// nothing from the previous order rings on into a stretch where it rests.
void releaseRestingParts(XmModule& m, int p) {
    for (int ch = BassChannel; ch < ChannelCount; ch++) {
        if (ch == CymbalChannel) continue;
        XmCell& c = cell(m, p, 0, ch);
        if (c.note == 0) c.note = 97, c.instrument = 0, c.volume = 0;
    }
}

// Each bar's global volume: a phrase leans back after its downbeat and builds
// into its fourth bar; the opening's first orders play below the later band and
// the credits on top. Every pattern sets it on its first row.
void writePhrasing(XmModule& m, int p) {
    static const int shapes[11][4] = {
        {56, 56, 56, 56}, {44, 36, 40, 46}, {48, 40, 44, 52}, {56, 46, 52, 58}, {56, 46, 52, 58}, {64, 50, 54, 58},
        {58, 50, 54, 60}, {58, 50, 54, 60}, {64, 56, 60, 64}, {64, 56, 60, 64}, {56, 50, 56, 56},
    };
    for (int bar = 0; bar * RowsPerBar < m.patterns[p].rows; bar++) {
        int row = bar * RowsPerBar;
        if (bar > 0 && shapes[p][bar] == shapes[p][bar - 1]) continue;
        for (int ch = ChannelCount - 1; ch >= 0; ch--) {
            XmCell& c = cell(m, p, row, ch);
            if (c.effect == 0 && c.effectParam == 0) {
                c.effect = EffectGlobalVolume;
                c.effectParam = static_cast<uint8_t>(shapes[p][bar]);
                break;
            }
        }
    }
}

void writeSection(XmModule& m, int p, int firstOrder) {
    const Section& s = sections[p];
    writeDrums(m, p, s);
    writeCymbals(m, p, s, firstOrder);
    writeBass(m, p, s);
    writePads(m, p, s);
    writeChoir(m, p, s);
    writeArp(m, p, s);
    writePluck(m, p, s);
    writeLead(m, p, s);
    writeBells(m, p, s);
    writeEffects(m, p);
    releaseRestingParts(m, p);
    writePhrasing(m, p);
}

}  // namespace

int tuneChannel(int pattern) {
    return sections[pattern].bellsPlayMelody && !sections[pattern].lead ? BellChannel : LeadChannel;
}

int passingTone(int pattern, int row) {
    int at = 0;
    for (const ScoreNote& note : parseMelody(sections[pattern].melody)) {
        if (at == row) return note.passing;
        at += note.rows;
    }
    return 0;
}

SongSection sectionOf(int pattern) {
    if (pattern == 0) return SongSection::Intro;
    if (pattern >= 5 && pattern <= 7) return SongSection::Bridge;
    return SongSection::Band;
}

std::vector<int> accompanimentChannels() {
    return {BassChannel, CounterChannel, BellChannel,  ArpChannel,  PadChannel,
            PadChannel2, PadChannel3,    ChoirChannel, PluckChannel};
}

int bassChannel() { return BassChannel; }
std::vector<int> drumChannels() { return {KickChannel, SnareChannel, HatChannel}; }
int carolOf(int pattern) {
    const int carols[11] = {0, 0, 0, 1, 1, 2, 2, 2, 3, 3, -1};
    return pattern >= 0 && pattern < 11 ? carols[pattern] : -1;
}
bool isCredits(int pattern) { return pattern == 8 || pattern == 9; }
int effectChannel() { return EffectChannel; }
int leadChannel() { return LeadChannel; }
int echoChannel() { return EchoChannel; }

std::vector<std::string> channelNames() {
    return {"kick",      "snare",    "hats",  "percussion", "bass",  "lead",  "echo",  "counter", "bells",
            "bell echo", "arpeggio", "pad 1", "pad 2",      "pad 3", "choir", "pluck", "cymbals", "effects"};
}

void arrangeSong(XmModule& module) {
    module.name = "Frostlumen";
    module.trackerName = "Frostlumen composer";
    module.channels = ChannelCount;
    module.restartPosition = 0;
    module.flags = 1;
    module.speed = 3;
    module.bpm = 149;
    module.orders.assign(orderTable, orderTable + 14);
    for (int p = 0; p < 11; p++) {
        addPattern(module, sections[p].rows);
        int firstOrder = 0;
        for (int o = 13; o >= 0; o--)
            if (orderTable[o] == p) firstOrder = o;
        writeSection(module, p, firstOrder);
    }
}
