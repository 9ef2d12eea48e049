// The wave output device: one 16-bit stereo PCM stream on the default device,
// fed through a single buffer that the device plays in an endless loop.
#pragma once
#include <cstdint>

// Opens the default device for 16-bit stereo at rate frames per second; 1 when
// open. A failed open changes nothing.
int openWaveDevice(int32_t rate);
// Describes data as the one looping buffer (endless loops) and prepares it for
// the device; 1 on success.
int prepareWaveBuffer(void* data, uint32_t bytes);
// Hands the prepared buffer to the device: playback starts at its first byte.
int writeWaveBuffer();
// Reads the play position: the bytes played since the buffer was written, a
// 32-bit count that wraps to 0 after 2^32 bytes (6.76 hours at 44100 Hz).
// Returns 1 with the count in *bytes, 0 (and *bytes unchanged) when the device
// cannot tell it, so that a failed reading is never taken for a position.
int waveBytesPlayed(uint32_t* bytes);
// Holds playback; the play position stays where it is.
void pauseWaveDevice();
// Continues held playback.
void restartWaveDevice();
// Stops playback; the device hands the buffer back and its position returns to 0.
void resetWaveDevice();
// Undoes prepareWaveBuffer; the buffer's data pointer stays recorded.
void unprepareWaveBuffer();
// The data pointer of the buffer description, null when none is recorded.
void* waveBufferData();
// Clears the recorded data pointer (after its memory has been given back).
void forgetWaveBuffer();
// Closes the device; nothing happens when it is not open.
void closeWaveDevice();
