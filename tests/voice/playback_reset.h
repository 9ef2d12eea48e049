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

// A song ready to be ticked: the voice table as a freshly opened device leaves
// it, then the resets of a playback start.
void startTicking(Song* song);

// One tick as the output side runs it: the song's tick callback.
// Returns 1 when this tick was a row tick (tick was 0 before the call).
int runTick(Song* song);
