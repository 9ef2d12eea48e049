// The playback profile's rules. Where FastTracker 2 played a module otherwise
// than this system's own rules say, the difference is one function here, and
// the code consults it at the one place where the behaviour forks: the song's
// profile picks the system's rule or FT2's.
#pragma once
#include <cstdint>
#include "player/song/song.h"

inline int playsAsFt2(const Song* song) { return song->profile == Ft2Profile; }

// Frames of one tick at bpm (1 or more) and rate frames per second: the
// nearest whole number, or, as FT2 counted, the whole part of rate x 2.5 / bpm.
int32_t tickFrames(const Song* song, int32_t bpm, int32_t rate);

// The arpeggio's note on the song's current later tick: 0 the base note, 1 the
// base plus x semitones, 2 plus y. The system's rule is tick mod 3; FT2 read a
// 16-entry table with a tick counter that runs down from the speed, so it plays
// base, y, x at speed 3, and past 16 ticks it read on into its vibrato table.
int32_t arpeggioStep(const Song* song);

// The tick of its row on which Kxx releases the key: the row tick, or tick xx
// as FT2 did (never, when xx is not below the row's length).
int32_t keyOffTick(const Song* song, uint8_t parameter);

// The left and right gains of a voice at gain (0..255) and panning (0..255):
// shared linearly, or by FT2's square-root law (each side's power follows the
// panning, so a centred voice is 3 dB louder on each side than linearly).
void panGains(const Song* song, int32_t gain, int32_t panning, int32_t* left, int32_t* right);
