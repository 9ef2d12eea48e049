// Playback control for the visual half: start or stop the embedded music,
// pause and resume it, and ask which order position is being heard.
#pragma once
#include <cstdint>
#include "player/song/song.h"

extern Song* loadedSong;
extern int32_t paused;

// With a blob: starts the music and returns the song, or null when nothing is
// heard. Without a device the song is still loaded (loadedSong) and follows the
// silent clock, so currentOrder moves on as if it played. With null: stops.
Song* playMusic(const uint8_t* blob);
int togglePause();
// The order of the block being heard; its row goes to *row when row is not null.
uint32_t currentOrder(uint32_t* row = nullptr);
