// Test helpers for driving the sequencer without the output device: a song
// loaded from module bytes, the playback reset that the output side performs
// at start, and one tick as the output side runs it.
#pragma once
#include <cstdint>
#include <vector>
#include "player/sequencer/sequencer.h"

// Loads XM bytes (without the length prefix) through loadSong; null when the
// loader refuses them.
Song* loadModuleBytes(const std::vector<uint8_t>& xm);

// The voice table as a freshly opened device leaves it: all zero, each index
// its own number, each step 1.
void resetVoiceTable();

// The playback start: position, speed, global volume and tick counters reset,
// the tempo set from the song's default, the song's channels zeroed and
// channel i bound to voice i. The voice table is reset too.
void resetPlayback(Song* song);

// One tick as the output side runs it: the song's tick callback.
// Returns 1 when this tick was a row tick (tick was 0 before the call).
int runTick(Song* song);
