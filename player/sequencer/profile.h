// The playback profile's rules. Where FastTracker 2 played a module otherwise
// than this system's own rules say, the difference is one function here, and
// the code consults it at the one place where the behaviour forks: the song's
// profile picks the system's rule or FT2's.
#pragma once
#include <cstdint>
#include "player/song/song.h"
#include "player/sequencer/sequencer.h"
#include "player/song/effects.h"

// Frames of one tick at bpm (1 or more) and rate frames per second: the
// nearest whole number, or, as FT2 counted, the whole part of rate x 2.5 / bpm.
int32_t tickFrames(const Song* song, int32_t bpm, int32_t rate);

// The arpeggio's note on the song's current later tick: 0 the base note, 1 the
// base plus x semitones, 2 plus y. The system's rule is tick mod 3; FT2 read a
// 16-entry table with a tick counter that runs down from the speed, so it plays
// base, y, x at speed 3, and past 16 ticks it read on into its vibrato table.
int32_t ft2ArpeggioStep(const Song* song);
inline int32_t arpeggioStep(const Song* song) { return playsAsFt2(song) ? ft2ArpeggioStep(song) : song->tick % 3; }

// The tick of its row on which Kxx releases the key: the row tick, or tick xx
// as FT2 did (never, when xx is not below the row's length).
inline int32_t keyOffTick(const Song* song, uint8_t parameter) { return playsAsFt2(song) ? parameter : 0; }

// Whether a key-off mutes an instrument without a volume envelope by setting
// its volume to 0 at that moment, as in FT2, so that a later volume command is
// heard again; by the system's rule the note stays silent while the key is
// released.
inline int keyOffMutesVolume(const Song* song) { return playsAsFt2(song); }

// Whether EDy with y above 0 holds the whole cell back (note, instrument,
// volume column, key-off) to tick y of its row, as in FT2, where the note
// sounding before plays on meanwhile. FT2 ignored ED0 and a delay not below
// the speed (which the cell then never reaches), and played the held cell
// again on each repetition of the row under a pattern delay. By the system's
// rule the cell is read on the row tick and its changes wait for tick y.
inline int delaysWholeCell(const Song* song) { return playsAsFt2(song); }
inline int holdsCellForDelay(const Song* song, const Cell* cell) {
    return delaysWholeCell(song) && cell->effect == EffectExtended && (cell->effectParam >> 4) == ExtendedNoteDelay &&
           (cell->effectParam & 0x0F) != 0;
}
// Whether the current later tick is the one a held cell plays on.
int heldCellDue(const Song* song, const Cell* cell);
inline int playsHeldCellNow(const Song* song, const Cell* cell) {
    return holdsCellForDelay(song, cell) && heldCellDue(song, cell);
}

// Whether tremor runs as FT2's did: not on the row tick, and on later ticks a
// count down through the current phase (on x + 1 ticks, off y + 1), the other
// phase's length read from the parameter only when the count runs out; by the
// system's rule a counter runs through on and off from the row tick on.
inline int countsTremorDown(const Song* song) { return playsAsFt2(song); }
// One later tick of FT2's tremor: tremorCounter holds the phase (bit 7: on)
// and the ticks left in it. The off phase mutes the note (tremorMuted), and it
// stays muted after the effect ends, until a volume command or an instrument
// number (endsTremorMute).
void countTremorDown(Channel* channel);
int endsTremorMute(const Cell* cell);  // only asked while tremorMuted is set

// Whether a sample offset at or past the played end stops the note it comes
// with, as in FT2 (and a later tone portamento finds nothing to slide); by the
// system's rule the note is withheld and the sounding voice starts again from
// its beginning.
inline int offsetPastEndStops(const Song* song) { return playsAsFt2(song); }
// Whether 9xx is ignored, parameter and all, as FT2 ignored it next to a tone
// portamento in the volume column.
inline int ignoresOffset(const Song* song, const Cell* cell) { return playsAsFt2(song) && cell->volume >= VolumeColumnTonePortamento; }

// Whether an instrument number next to a key-off note leaves the channel's
// instrument as it is and only brings back the playing sample's volume and
// panning, as in FT2; by the system's rule it selects the instrument and
// resets the channel from its sample (envelopes and fade-out too).
inline int keyOffKeepsInstrument(const Song* song, const Cell* cell) {
    return playsAsFt2(song) && cell->note == KeyOffNote;
}

// A tone portamento's target: the cell's note, or without one the note last
// played, by the system's rule; in FT2 only a note next to the portamento
// sets it, so without one the old target holds (an instrument number does not
// reset it). Called before the portamento withholds the note's start, while
// the Trigger bit still tells whether the cell has a note.
inline void aimPortamento(const Song* song, Channel* channel) {
    if (playsAsFt2(song) && !(channel->updateFlags & Trigger)) return;
    channel->portaTarget = channel->notePeriod;
}

// Whether a pattern loop jumps back after its row, as in FT2, whose loop
// start row also stays the row the next pattern starts at when this one ends
// (Song::carriedRow); by the system's rule the jump sets the row at once to
// the start minus one, and the next pattern starts at row 0.
inline int loopJumpsAfterRow(const Song* song) { return playsAsFt2(song); }

// The left and right gains of a voice at gain (0..255) and panning (0..255):
// shared linearly, or by FT2's square-root law (each side's power follows the
// panning, so a centred voice is 3 dB louder on each side than linearly).
void ft2PanGains(int32_t gain, int32_t panning, int32_t* left, int32_t* right);
inline void panGains(const Song* song, int32_t gain, int32_t panning, int32_t* left, int32_t* right) {
    if (playsAsFt2(song)) {
        ft2PanGains(gain, panning, left, right);
        return;
    }
    *left = (255 - panning) * gain / 255;
    *right = gain * panning / 255;
}

// The phase whose sign tells which half of its ramp the tremolo's ramp
// waveform is in: the tremolo's own by the system's rule; FT2 read the
// vibrato's phase there, so the vibrato's position turns the ramp over.
inline int32_t tremoloRampHalf(const Song* song, const Channel* channel) {
    return playsAsFt2(song) ? channel->vibratoPosition : channel->tremoloPosition;
}

// Whether the tremolo sets its offset on the row tick too, from the phase it
// has reached and without moving it on, as FT2 is played; by the system's
// rule the row tick plays the plain volume and the tremolo acts on the later
// ticks only.
inline int tremoloOnRowTick(const Song* song) { return playsAsFt2(song); }

// The lowest period a slide up (1xx) reaches: 56 by the system's rule; 1 in
// FT2's linear mode (in Amiga mode the system's limit stays).
inline int32_t lowestSlideUpPeriod(const Song* song) {
    return playsAsFt2(song) && (song->flags & LinearFrequencies) ? 1 : 56;
}

// The period after a slide down (2xx) to `period`: as it is by the system's
// rule (a frequency near 0); FT2 kept periods in 16 bits, so a slide down
// wraps round at 65536 and comes back high.
inline int32_t slidDownPeriod(const Song* song, int32_t period) { return playsAsFt2(song) ? period & 0xFFFF : period; }

// Whether linear frequencies come from FT2's octave shift (ft2LinearFrequency)
// rather than from the exponential alone.
inline int shiftsLinearFrequency(const Song* song) { return playsAsFt2(song); }
// The frequency of a linear period as FT2 computed it, the period taken in 16
// bits: the octave is the period turned over (9983 - period, in 16 bits) over
// 768, the step within the octave 767 - period mod 768; the step's frequency
// is shifted right by 14 minus the octave, the shift counted in 5 bits as the
// processor does, the result rounded to a whole hertz. Within the periods a
// note can have this is 8363 x 2^((4608 - period) / 768); a period slid past 9983
// comes round to very high frequencies, again and again, falling by an octave
// every 768 in between (the mixer's frequency bound holds).
int32_t ft2LinearFrequency(int32_t period);

// The lowest frequency a voice is stepped at: 100 Hz by the system's rule; in
// FT2 none, so a note slid down to a frequency near 0 comes to a stand (a
// voice at step 0 stays on its frame, which the mixer allows).
inline int32_t lowestSteppedFrequency(const Song* song) { return playsAsFt2(song) ? 0 : 100; }

// Whether an arpeggio note is found from the note nearest the current period,
// as in FT2 (ft2ArpeggioPeriod); by the system's rule it is the base note's
// period moved by the semitones, wherever a portamento left it.
inline int relocatesArpeggio(const Song* song) { return playsAsFt2(song); }
// FT2's period of an arpeggio note `semitones` above the note whose period,
// at the finetune, lies nearest `period` (rounded either way), limited to
// note 96 (0-based, C-8) at finetune 0: the base note itself may lie higher,
// the arpeggio's notes never do.
int32_t ft2ArpeggioPeriod(const Song* song, int32_t period, int32_t finetune, int32_t semitones);

// Whether Amiga periods come from FT2's table (ft2AmigaPeriod) rather than
// from the system's formula (amigaPeriod: 13.375 x 2^(k / 12) rounded, and a
// straight line between semitones at the finetune's full precision), which
// lies up to a period off it. In linear mode both profiles halve the finetune
// (FT2 dropped its lower three bits there too, but the reference plays modules
// saved by early OpenMPT versions, as most of the FT2 cases are, with the
// finetune in full).
inline int readsFt2AmigaTable(const Song* song) { return playsAsFt2(song); }
// FT2's Amiga period of a note (0-based, relative note applied) at a
// finetune: its table of ProTracker's periods in sixteenths of a semitone,
// the finetune's upper five bits choosing the sixteenth; 0 far above the
// notes, where the halving leaves nothing.
int32_t ft2AmigaPeriod(int32_t note, int32_t finetune);
