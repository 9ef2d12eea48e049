// Playback control for the visual half: start or stop the embedded music,
// pause and resume it, and ask which order position is being heard.
#pragma once
#include <cstdint>
#include "player/song/song.h"

extern Song* loadedSong;
extern int32_t paused;

// With a blob: starts the music and returns the song, or null when nothing is
// heard. Without a device the song is still loaded (loadedSong) and follows the
// silent clock, so currentOrder moves on as if it played. With null: stops
// playback, frees the song and the device buffer and closes the device, and
// returns null. Touches loadedSong, the output state and the wave device.
Song* playMusic(const uint8_t* blob);
// Pauses running playback (renderer held, device paused, or the silent clock
// held) or resumes it; returns 1 when now paused, 0 when running or when nothing
// plays. Touches paused, the output thread and the wave device.
int togglePause();
// The order of the block being heard; its row goes to *row when row is not null.
// Reads audibleBlock and the TimeInfo ring with atomics; order 0, row 0 when
// nothing plays. With readsHeardFrame set and a device playing, it also reads
// the device's position and places it inside the block: before the frame at
// which the block's order changed it gives the position before the change.
uint32_t currentOrder(uint32_t* row = nullptr);
// Set by a shell before the music starts: currentOrder follows the heard frame
// within a block, not only the block (0 by default: the block's end).
extern uint8_t readsHeardFrame;
