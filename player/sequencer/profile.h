// The playback profile's rules. Where FastTracker 2 played a module otherwise
// than this system's own rules say, the difference is one function here, and
// the code consults it at the one place where the behaviour forks: the song's
// profile picks the system's rule or FT2's.
#pragma once
#include <cstdint>
#include "player/common.h"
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

// Whether K00 turns its cell's note into a key-off, as in FT2: a note next to
// it is not played, and the cell acts as a key-off note with its instrument
// number and volume column (a key-off with an instrument number keeps the note
// sounding and fading). By the system's rule K00 releases the key and the
// cell's note plays as it is.
inline int keyOffReplacesNote(const Song* song, const Cell* cell) {
    return playsAsFt2(song) && cell->effect == EffectKeyOff && cell->effectParam == 0 && cell->note != KeyOffNote;
}

// Whether the envelopes and the fade-out step after the effects on a later
// tick, as in FT2, so that a key-off by Kxx releases them on its own tick. By
// the system's rule they step first: a note delay's ticks before its note
// then keep the voice as it was, and its note starts at its envelopes' first
// values.
inline int stepsEnvelopesAfterEffects(const Song* song) { return playsAsFt2(song); }

// Whether a key-off releases the panning envelope. In FT2 one that has held
// at its sustain point before the key-off stays there for good (a key-off on
// the tick the point is reached still lets it pass); by the system's rule the
// key-off releases it as it does the volume envelope.
inline int releasesPanningEnvelope(const Song* song, const Channel* channel) {
    return !playsAsFt2(song) || !channel->panEnvHeld;
}

// Whether an instrument's volume or panning envelope plays. By the system's
// rule it needs its on bit and at least two points in the module; FT2 plays
// an envelope of one point too (it holds that point's value), so that a drum
// whose one-point envelope is on rings on after a key-off, where without an
// envelope the key-off would cut it. An envelope of no points is off in both.
inline int envelopeOn(const Song* song, uint8_t type, uint8_t modulePoints, uint8_t points) {
    if (!(type & EnvelopeOn)) return 0;
    return playsAsFt2(song) ? points >= 1 : modulePoints >= 2;
}
inline int volumeEnvelopeOn(const Song* song, const Instrument* instrument) {
    return envelopeOn(song, instrument->volumeType, instrument->volumeModulePoints, instrument->volumePointCount);
}
inline int panningEnvelopeOn(const Song* song, const Instrument* instrument) {
    return envelopeOn(song, instrument->panningType, instrument->panningModulePoints, instrument->panningPointCount);
}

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

// The volume column a cell held by a note delay (FT2's rule alone) plays on
// its delay tick: FT2 set only the volume (0x10..0x50) or the panning
// (0xC0..0xCF) there, so a tone portamento in the column does not aim (the
// note plays at its own pitch and the portamento goes on toward the old
// target). Before it the tick plays the column's later-tick part (slides,
// vibrato, portamento) as every later tick does, and a slide there is undone
// by an instrument number beside the note, which sets the sample's volume
// again; after it the note restarts the instrument (envelopes, fade-out,
// auto-vibrato, the key down), with or without an instrument number.
inline uint8_t heldCellVolumeColumn(uint8_t volume) {
    uint8_t command = volumeColumnCommand(volume);
    return command == VolumeColumnSetVolume || command == VolumeColumnSetPanning ? volume : 0;
}

// Whether a key-off that a note delay held back restarts the instrument when
// it plays (envelopes, fade-out, auto-vibrato, with the key down again), as
// in FT2: with a volume envelope that is all it does, without one the key-off
// has set the volume to 0 first; the note plays on. By the system's rule the
// key-off is read on the row tick and the delay starts the note again.
inline int delayedKeyOffRestarts(const Song* song, const Cell* cell) {
    return cell->note == KeyOffNote && holdsCellForDelay(song, cell);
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

// Whether a set-volume in the volume column next to Rxy sets the volume again
// at each retrigger, as in FT2, so that the retrigger's volume change is not
// heard; by the system's rule the change adds up from the column's volume.
inline int retriggerKeepsVolumeColumn(const Song* song) { return playsAsFt2(song); }

// Whether a sample offset at or past the played end stops the note it comes
// with, as in FT2 (and a later tone portamento finds nothing to slide); by the
// system's rule the note is withheld and the sounding voice starts again from
// its beginning.
inline int offsetPastEndStops(const Song* song) { return playsAsFt2(song); }
// Whether 9xx is ignored, parameter and all, as FT2 ignored it next to a tone
// portamento in the volume column.
inline int ignoresOffset(const Song* song, const Cell* cell) {
    return playsAsFt2(song) && cell->volume >= VolumeColumnTonePortamento;
}

// Whether an instrument number next to a key-off note leaves the channel's
// instrument as it is and only brings back the playing sample's volume and
// panning, as in FT2; by the system's rule it selects the instrument and
// resets the channel from its sample (envelopes and fade-out too).
inline int keyOffKeepsInstrument(const Song* song, const Cell* cell) {
    return playsAsFt2(song) && cell->note == KeyOffNote;
}
// Whether an instrument number without a note leaves the channel's instrument
// as it is, as in FT2: the number resets the channel from the playing sample
// (its volume and panning, the envelopes from their start, the key pressed
// again, no fade-out), so a number naming another instrument sounds like one
// naming the playing instrument. By the system's rule the named instrument
// becomes the channel's and the reset takes its sample's volume and panning.
inline int instrumentAloneKeepsInstrument(const Song* song, const Cell* cell) {
    return playsAsFt2(song) && cell->note == 0;
}

// A tone portamento's target: the cell's note, or without one the note last
// played, by the system's rule; in FT2 only a note next to the portamento
// sets it, so without one the old target holds (an instrument number does not
// reset it). Called before the portamento withholds the note's start, while
// the Trigger bit still tells whether the cell has a note.
// FT2 also never slides before a note has aimed it: without a target yet
// the portamento keeps the current period.
// FT2 also remembered the way the note aimed it (stepsTonePortamentoByDirection).
inline void aimPortamento(const Song* song, Channel* channel) {
    if (playsAsFt2(song) && !(channel->updateFlags & Trigger)) {
        if (channel->portaTarget == 0) channel->portaTarget = channel->period;
        return;
    }
    channel->portaTarget = channel->notePeriod;
    if (playsAsFt2(song)) {
        int32_t period = channel->period, target = channel->portaTarget;
        channel->portaDirection = target == period ? 0 : (target > period ? 1 : 2);
    }
}

// Whether a tone portamento moves by the way its note aimed it, as in FT2:
// down in period while the note aimed it downward, until it reaches the
// target, and from then on, or where the note aimed it upward, up in period
// (never past the target), nothing where the note was the period itself. So
// after a 2xx has moved the period past a target reached from above, the next
// tone portamento reaches the target at once, and one whose note was the
// playing period stays where a slide moved it. By the system's rule the
// portamento moves toward the target from whichever side the period is.
inline int stepsTonePortamentoByDirection(const Song* song) { return playsAsFt2(song); }
void ft2StepTonePortamento(Channel* channel, int32_t speed);

// Whether the effect column's tone portamento leaves its parameter unread, as
// FT2 did beside the volume column's portamento (Mx), whose speed (and memory,
// the two share one) counts instead; on the later ticks both slide, so the
// note moves twice as fast. By the system's rule 3xx sets the speed there too.
inline int ignoresTonePortamentoParameter(const Song* song, const Cell* cell) {
    return playsAsFt2(song) && cell->volume >= VolumeColumnTonePortamento;
}

// The vibrato speed (Ax) or depth (Bx) the volume column leaves: x by the
// system's rule, 0 included; FT2 kept the old value for x = 0.
inline uint8_t volumeColumnVibratoParameter(const Song* song, uint8_t old, uint8_t x) {
    return playsAsFt2(song) && x == 0 ? old : x;
}

// Whether the volume column's vibrato (Vx) leaves its last offset in the
// played period through the ticks and rows after it, as in FT2, whose vibrato
// moved the period the voice plays: only what sets that period again brings
// the note back to its own pitch (a note, a retrigger, a pitch or fine slide,
// a tone portamento that moves, an arpeggio, a vibrato). FT2 undid the offset
// of an arpeggio or of the effect column's vibrato (4xy, 6xy) at the next row
// with another effect, but had no such step for the volume column's. By the
// system's rule every offset lasts its tick.
inline int keepsVolumeColumnVibratoOffset(const Song* song) { return playsAsFt2(song); }
// The offset a tick starts from: the one the last later tick left, by FT2's
// rule, or none.
inline int32_t startingPeriodDelta(const Song* song, const Channel* channel) {
    return keepsVolumeColumnVibratoOffset(song) ? channel->heldPeriodDelta : 0;
}
// After a later tick's effects: keeps the tick's offset for the ticks after
// it, unless it is an arpeggio's or the effect column's vibrato's (FT2's
// rule).
void holdFt2PeriodDelta(Channel* channel, const Cell* cell);
inline void holdPeriodDelta(const Song* song, Channel* channel, const Cell* cell) {
    if (keepsVolumeColumnVibratoOffset(song)) holdFt2PeriodDelta(channel, cell);
}
// Where something sets the played period again (FT2's rule): the held offset
// ends.
inline void endHeldPeriodDelta(const Song* song, Channel* channel) {
    if (!keepsVolumeColumnVibratoOffset(song)) return;
    channel->heldPeriodDelta = 0;
    channel->periodDelta = 0;
}

// Whether the volume column's slides (6x, 7x, Dx, Ex) act on the row tick too,
// as on every later tick, by the system's rule; FT2 slid on the later ticks
// only.
inline int slidesVolumeColumnOnRowTick(const Song* song) { return !playsAsFt2(song); }
// The panning after the volume column's panning slide by x to the left (Dx)
// or right (Ex): moved by x by the system's rule (the voice's panning is
// bounded, the channel's not); FT2 kept it within 0..255, and a flaw in its
// arithmetic made D0 a slide to hard left, where E0 does nothing.
inline int32_t volumeColumnPanningSlide(const Song* song, int32_t panning, int32_t x, int left) {
    if (!playsAsFt2(song)) return left ? panning - x : panning + x;
    if (!left) return panning + x > 255 ? 255 : panning + x;
    return x == 0 || panning < x ? 0 : panning - x;
}

// Whether the volume column's tone portamento (0xF0..0xFF) is left out on the
// row tick beside E90, as FT2 left it out: E90 made FT2 skip its row-tick
// portamento handling, so a note there plays at once as any note, the column
// neither aims the portamento nor sets its speed, and on the later ticks the
// column slides the new note toward the target it had before. By the
// system's rule the column acts beside E90 as beside any effect.
inline int retriggerSkipsColumnPortamento(const Song* song, const Cell* cell) {
    return playsAsFt2(song) && cell->volume >= VolumeColumnTonePortamento && cell->effect == EffectExtended &&
           cell->effectParam == (ExtendedRetrigger << 4);
}

// Whether the cell's note only aims a tone portamento: it sets neither the
// period nor the channel's note, and its instrument number means the playing
// instrument (its sample's volume and panning and its envelopes start again).
// By the system's rule only the effects 3xx and 5xy do this, and the volume
// column's tone portamento lets a note set the period at once; FT2 treated
// the volume column's portamento (0xF0..0xFF) as the effect's.
// Beside E90 FT2 left the column's portamento out (above).
inline int aimsTonePortamento(const Song* song, const Cell* cell) {
    return cell->effect == EffectTonePortamento || cell->effect == EffectTonePortamentoSlide ||
           (playsAsFt2(song) && cell->volume >= VolumeColumnTonePortamento &&
            !retriggerSkipsColumnPortamento(song, cell));
}

// Whether the cell's note is dropped, as FT2 dropped a note whose real note
// (0-based, with the relative note of the sample the cell selects) lies
// outside -1..118: the channel keeps its note, and the instrument number next
// to it still counts. By the system's rule every note plays, its real note
// taken modulo 256.
int ft2DropsNote(const Song* song, const Channel* channel, const Cell* cell);
inline int dropsNote(const Song* song, const Channel* channel, const Cell* cell) {
    return playsAsFt2(song) && ft2DropsNote(song, channel, cell);
}
// The real note a note plays at, from the cell's note (0-based) plus the
// relative note: modulo 256 by the system's rule. FT2 counted notes from 1 in
// a byte, so a real note of -1 was its note 0, which passed the range check
// and took a period from before the start of its period table; here it plays
// as the lowest note, 0, instead.
inline uint8_t playedRealNote(const Song* song, int32_t realNote) {
    if (playsAsFt2(song) && realNote < 0) return 0;
    return static_cast<uint8_t>(realNote);
}

// Whether the channel's note takes its sample from another instrument than
// the one whose settings (envelopes, fade-out, auto-vibrato) it plays with.
// By the system's rule both are the channel's instrument. FT2 took the sample
// from the instrument column's last number (namedInstrument), also one that a
// key-off left unapplied (keyOffKeepsInstrument): a later note without a
// number plays that instrument's sample with the settings of the one before.
inline int takesSampleFromNamedInstrument(const Song* song, const Channel* channel) {
    return playsAsFt2(song) && channel->namedInstrument != channel->instrument;
}

// Whether E5x sets the finetune of the note next to it, as in FT2: a real note
// beside E5x plays at finetune 16x - 128 (E50 the lowest, E58 none, E5F the
// highest), the sample keeps its own, and E5x without a note does nothing; the
// finetune is the channel's from the note on, so a tone portamento's note
// aims at the finetune the channel plays, where a note that starts takes the
// sample's again. By the system's rule E5x sets the sample's finetune to x,
// heard from its next note on, and every note takes the sample's.
inline int setsFinetuneOfNote(const Song* song) { return playsAsFt2(song); }
// The finetune a note (a tone portamento's too) plays at.
inline int8_t noteFinetune(const Song* song, const Channel* channel, const Cell* cell, const Sample* sample) {
    if (!setsFinetuneOfNote(song)) return sample->finetune;
    if (cell->effect == EffectExtended && (cell->effectParam >> 4) == ExtendedSetFinetune)
        return static_cast<int8_t>((cell->effectParam & 0x0F) * 16 - 128);
    return aimsTonePortamento(song, cell) ? channel->finetune : sample->finetune;
}

// Whether E90 starts the channel's last note again on the row tick, as in
// FT2, where a retrigger with parameter 0 uses no effect memory: a row
// without a note plays the note last played once more (its period, the
// sample from its start, with the instrument number beside it if any, else
// the volume and envelopes as they stand), nothing when the channel has
// played no note yet; a row with a note plays it as any other. By the
// system's rule E90 does nothing.
inline int retriggersOnRowTick(const Song* song, const Channel* channel, const Cell* cell) {
    return playsAsFt2(song) && cell->effect == EffectExtended && cell->effectParam == (ExtendedRetrigger << 4) &&
           cell->note == 0 && channel->notePeriod != 0;
}

// The tick E9y counts for its multiples of y: the row's tick by the system's
// rule, so the count runs on through a pattern delay's repetitions; FT2
// counted each repetition from 0 again, so a repetition's first tick
// retriggers too.
inline int32_t retriggerTick(const Song* song) {
    return playsAsFt2(song) && song->speed > 0 ? song->tick % song->speed : song->tick;
}
// Whether E9y starts the note anew, as FT2 did: the last note's period at the
// sample's finetune (a slide's or an E5x's change undone), and the
// instrument restarted (envelopes, fade-out, auto-vibrato, the key down); by
// the system's rule only the voice starts again, at the pitch and with the
// envelopes as they are.
inline int retriggerRestartsNote(const Song* song) { return playsAsFt2(song); }
void restartNote(const Song* song, Channel* channel, const Sample* sample);
// Whether E9y's retrigger makes the instrument the instrument column last
// named (namedInstrument) the channel's, where a number without a note or
// beside a key-off left it unapplied, as in FT2: the note starts again with
// that instrument's sample and relative note (so at that note's period) and
// its settings (envelopes, fade-out, auto-vibrato). By the system's rule the
// named instrument is always the channel's already.
inline int retriggerTakesNamedInstrument(const Song* song, const Channel* channel) {
    return playsAsFt2(song) && channel->namedInstrument != channel->instrument;
}

// The memory a fine volume slide's parameter 0 repeats: one for EAx and EBx
// by the system's rule; FT2 keeps one for each.
inline uint8_t* fineVolumeMemory(const Song* song, Channel* channel, int down) {
    return playsAsFt2(song) && down ? &channel->fineVolumeDownSlide : &channel->fineVolumeSlide;
}

// Whether Lxx also puts the panning envelope at tick xx: by the system's rule
// never; FT2 did so whenever the volume envelope's sustain bit was set, the
// panning envelope's own bits and the volume envelope's on bit aside.
inline int setsPanningEnvelopePosition(const Song* song, const Instrument* instrument) {
    return playsAsFt2(song) && (instrument->volumeType & EnvelopeSustain);
}

// Whether a pattern loop jumps back after its row, as in FT2, whose loop
// start row also stays the row the next pattern starts at when this one ends
// (Song::carriedRow); a jump or break in the same row wins over the loop's
// jump, but enters its pattern at the loop's start row when it comes first
// (the loop's count is taken either way). By the system's rule the jump sets
// the row at once to the start minus one, and the next pattern starts at row 0.
inline int loopJumpsAfterRow(const Song* song) { return playsAsFt2(song); }

// Whether a note cut ECy silences the note on the row tick: in FT2 EC0 does,
// at once; by the system's rule EC0 does nothing. A later tick y cuts the
// note in both.
inline int cutsOnRowTick(const Song* song, uint8_t y) { return playsAsFt2(song) && y == 0; }

// The global volume a channel's gain takes. By the system's rule the song's
// current one, whenever the channel's volume is updated (a new global volume
// updates the volume of its own channel; a slide none). FT2 applied it to each
// channel as it read the pattern: a channel's gain takes the global volume as
// it stood when the channel's turn in the tick began, and a change reaches
// every channel on its next turn. So a Gxx or Hxy reaches the channels to its
// right on its own tick, and its own channel and those to its left one tick
// later (a Gxx from the row's second tick on).
inline int32_t gainGlobalVolume(const Song* song, const Channel* channel) {
    return playsAsFt2(song) ? channel->globalVolume : song->globalVolume;
}
// At the start of a channel's turn in a tick, in FT2's rule: the channel takes
// the song's global volume. Returns whether that changed it, so that the turn
// updates the channel's volume; by the system's rule 0.
int ft2TakeGlobalVolume(const Song* song, Channel* channel);
inline int takeGlobalVolume(const Song* song, Channel* channel) {
    return playsAsFt2(song) ? ft2TakeGlobalVolume(song, channel) : 0;
}

// Whether one pass of a song ends at the first row tick that comes back to an
// order and row with the loop state it had there before in the pass: every
// channel's pattern-loop count and the row the next pattern starts at, as in
// FT2, where a count a break cut short lives on and a loop can run for ever
// (the song repeats exactly from there; a loop's start row is left out, since
// a loop start sets it again before a loop reads it). By the system's rule a
// pass ends at the first row played a second time while no pattern loop is
// repeating rows.
inline int endsPassOnRepeatedLoopState(const Song* song) { return playsAsFt2(song); }

// Whether the multi-retrigger counts its ticks as FT2 did: a count per
// channel that each tick of the effect adds one to, the note retriggered and
// the count back to 0 when it reaches the interval, so that the count runs on
// from one row to the next (and through a pattern delay's repetitions). The
// instrument's restart (an instrument number not beside a key-off, E9y, a
// note delay) sets the count to 0, a note alone does not. The row tick is
// counted like a later one only
// where the volume column leaves FT2's column value at 0 after its row-tick
// part (ft2RowTickCountsRetrigger); so a note with an instrument number and
// an interval of 1 retriggers on its own row tick, its volume changed once
// more. By the
// system's rule the note retriggers on each later tick of its row that is a
// multiple of the interval.
inline int countsRetriggerTicks(const Song* song) { return playsAsFt2(song); }
// One counted tick (the interval above 0): whether the note retriggers now.
int countRetriggerTick(Channel* channel);
// FT2's count on the row tick, the cell's interval and volume column already
// taken: whether the note retriggers now (at interval 0 whenever the tick is
// counted, retriggersWithoutInterval).
int ft2RetriggersOnRow(const Song* song, Channel* channel, const Cell* cell);
// Whether FT2 counted the row tick of a multi-retrigger beside this volume
// column: its row-tick handlers left a value in the column that the retrigger
// then tested for 0. That is an empty column, a set-volume of 0, a fine slide
// that ends at volume 0 (the channel's volume after it), a vibrato speed or
// set-panning of 0; any other set-volume, set-panning or vibrato speed and
// the slides, vibrato and portamento, which leave the column as it is, keep
// the tick from being counted.
int ft2RowTickCountsRetrigger(const Channel* channel, uint8_t volume);

// Whether Rxy retriggers with no interval yet (Rx0 or R00 before any
// interval was given), as in FT2: its count test (count + 1 below the
// interval) never holds at interval 0, so the note retriggers on every tick
// it counts (ft2RowTickCountsRetrigger says which row ticks are), the volume
// code applied each time. By the system's rule there is no retrigger.
inline int retriggersWithoutInterval(const Song* song) { return playsAsFt2(song); }

// Whether Rxy keeps each nibble's memory on its own, as FT2 did: R0y keeps
// the volume code, Rx0 the interval. By the system's rule R00 repeats both
// and any other parameter sets both.
inline int remembersRetriggerNibbles(const Song* song) { return playsAsFt2(song); }

// The volume after a multi-retrigger with volume code `code`: retriggerVolume
// by the system's rule, where code 6 takes two thirds (rounded down); FT2 took
// a half, an eighth and a sixteenth of the volume, each rounded down, for code
// 6 (11/16: 64 becomes 44, not 42). The other codes agree.
int32_t multiRetriggerVolume(const Song* song, int32_t volume, uint8_t code);

// The frames over which a voice goes from gain `from` to its new gain `to`
// (0: the output's short ramp). FT2's mixer ramped each change of volume or
// panning (envelopes, slides, fade-out) over the whole tick; the ones set
// outright (a new note, an instrument number, a set-volume, set-panning or
// global-volume command, a tremor phase) and a change from or to silence take
// the short ramp. By the system's rule every change takes the short ramp.
inline int32_t gainRampLength(const Song* song, uint8_t updateFlags, int32_t from, int32_t to) {
    if (!playsAsFt2(song) || (updateFlags & (Trigger | Instant)) || from == 0 || to == 0) return 0;
    return song->samplesPerTick;
}

// The left and right gains of a voice at gain (0..255) and panning (0..255):
// all three x 256 (the gain as voiceGain gives it, the sides as the mixer's
// targets); the whole gain shared linearly and each side cut down to a whole
// gain, or by FT2's square-root law at the gain's full precision (each side's
// power follows the panning, so a centred voice is 3 dB louder on each side
// than linearly, and a quiet voice near one side keeps its quiet side).
void ft2PanGains(int32_t gain, int32_t panning, int32_t* left, int32_t* right);
inline void panGains(const Song* song, int32_t gain, int32_t panning, int32_t* left, int32_t* right) {
    if (playsAsFt2(song)) {
        ft2PanGains(gain, panning, left, right);
        return;
    }
    const int32_t whole = gain >> 8;
    *left = ((255 - panning) * whole / 255) << 8;
    *right = (whole * panning / 255) << 8;
}

// A voice's gain x 256 from its exact gain (volume x envelope x fade-out x
// global volume, 0..65535 in units of 1/255): the nearest whole gain x 256, by
// the system's rule, or the gain to the nearest 1/256, as FT2's volume
// arithmetic kept that much more of it, so that a fading note is heard down to
// a gain of 1/512 instead of ending below 1/2.
inline int32_t voiceGain(const Song* song, double gain) {
    return playsAsFt2(song) ? roundToInt(gain * 256) : roundToInt(gain) * 256;
}

// Whether the vibrato lowers the pitch through its first half in Amiga mode,
// as in FT2, which added the vibrato's offset to the period in both modes (a
// period that rises lowers the pitch in both); by the system's rule the Amiga
// vibrato starts upward, the other way from the linear one.
inline int vibratoLowersPitchFirst(const Song* song) { return playsAsFt2(song) && !(song->flags & LinearFrequencies); }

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
// The same before the rounding: the shifted frequency in full, which the
// voice's step is taken from, so that low octaves keep their pitch to the
// step's own resolution (a whole hertz is 3.3 cents at C-0), and 0 below
// FT2's smallest step (0.67 Hz), where its voice stood still.
double ft2LinearFrequencyExact(int32_t period);

// The lowest frequency a voice is stepped at: 100 Hz by the system's rule; in
// FT2 none, so a note slid down to a frequency near 0 comes to a stand (a
// voice at step 0 stays on its frame, which the mixer allows).
inline int32_t lowestSteppedFrequency(const Song* song) { return playsAsFt2(song) ? 0 : 100; }

// Whether an arpeggio note is found from the note nearest the current period,
// as in FT2 (ft2ArpeggioPeriod); by the system's rule it is the base note's
// period moved by the semitones, wherever a portamento left it.
inline int relocatesArpeggio(const Song* song) { return playsAsFt2(song); }
// FT2's period of an arpeggio note `semitones` above the note whose period,
// at the finetune, lies nearest `period` (rounded either way). FT2 limited
// the note in its table of sixteenths of a semitone: from two sixteenths
// below note 96 (0-based, C-8) at finetune 0 up, the note plays one sixteenth
// below C-8 (FT2 meant C-8 and read one entry short). The base note itself
// may lie higher; the arpeggio's notes never do.
int32_t ft2ArpeggioPeriod(const Song* song, int32_t period, int32_t finetune, int32_t semitones);

// The instrument's auto-vibrato on one tick. By the system's rule
// (applyAutoVibrato) the tick reads the waveform at the phase it has reached
// and then moves the phase on, the sweep scales the product as a fraction of
// ticks, and the product, rounded down, moves the period the way a vibrato's
// first half does. FT2 first moved the phase on, so the first tick reads the
// waveform at the rate; its amplitude grew by depth x 256 / sweep (rounded
// down) a tick while the key was down, up to depth x 256 (held after a
// key-off); and it added waveform x amplitude / 16384, rounded down, to the
// period, its sine and square starting downward (the pitch upward) and its
// ramps read from FT2's own integer formulas. Types above 3 play the sine.
void ft2AutoVibrato(const Song* song, Channel* channel, const Instrument* instrument);
inline void stepAutoVibrato(const Song* song, Channel* channel, const Instrument* instrument) {
    if (playsAsFt2(song))
        ft2AutoVibrato(song, channel, instrument);
    else
        applyAutoVibrato(channel, instrument);
}

// A linear period of a note (0-based, relative note applied): 64 a semitone
// from 7680 at C-0, less the finetune's share: by the system's rule finetune
// / 2 (rounded toward 0), in FT2 four times its upper five bits (finetune >>
// 3, rounded down), so FT2 tunes in sixteenths of a semitone.
inline int32_t linearNotePeriod(const Song* song, int32_t realNote, int32_t finetune) {
    int32_t shift = playsAsFt2(song) ? 4 * (finetune >> 3) : finetune / 2;
    return 7680 - 64 * realNote - shift;
}

// Whether Amiga periods come from FT2's table (ft2AmigaPeriod) rather than
// from the system's formula (amigaPeriod: 13.375 x 2^(k / 12) rounded, and a
// straight line between semitones at the finetune's full precision), which
// lies up to a period off it. In linear mode see linearNotePeriod.
inline int readsFt2AmigaTable(const Song* song) { return playsAsFt2(song); }
// FT2's Amiga period of a note (0-based, relative note applied) at a
// finetune: its table of ProTracker's periods in sixteenths of a semitone,
// the finetune's upper five bits choosing the sixteenth; 0 far above the
// notes, where the halving leaves nothing.
int32_t ft2AmigaPeriod(int32_t note, int32_t finetune);
