// What tests, tools and benchmarks share to drive the real replayer without a
// sound device: files read whole, modules loaded through loadSong, the
// playback reset of a start, tick-by-tick stepping, note names and a looped
// sample maker.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "player/sequencer/sequencer.h"
#include "assets/xmwriter/xmwriter.h"

// Note numbers as a module stores them (1 = C-0); 97 is a key-off.
enum { NoteC0 = 1, NoteC4 = 49, NoteD4 = 51, NoteE4 = 53, NoteC5 = 61, KeyOff = 97 };

// The whole file's bytes; empty when it cannot be read.
std::vector<uint8_t> readFile(const std::string& path);
// Loads XM bytes (without the length prefix) through loadSong with the
// sequencer's tick; null when the loader refuses them.
Song* loadModuleBytes(const std::vector<uint8_t>& xm);
// Loads a module written by the XM writer; null when the loader rejects it.
Song* loadModule(const XmModule& module);

// A song ready to be ticked: the voice table as a freshly opened (native,
// virtual) device leaves it, then the resets of a playback start.
void startTicking(Song* song);
// One tick as the output side runs it: the song's tick callback. Returns 1 when
// this tick was a row tick (tick was 0 before the call).
int runTick(Song* song);
// Runs count ticks.
void runTicks(Song* song, int count);

// A looped 8-bit sample of `frames` frames (a rising ramp, the loop over all of
// them) with the given volume, panning, relative note and finetune.
XmSample loopedSample(uint8_t volume = 64, int8_t relativeNote = 0, int8_t finetune = 0, int frames = 64,
                      uint8_t panning = 128);
