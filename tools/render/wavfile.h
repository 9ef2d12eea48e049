// A 16-bit stereo PCM WAV file written front to back; the sizes in its header
// are filled in when it is closed.
#pragma once
#include <cstdint>
#include <cstdio>

struct WavFile {
    FILE* file;
    int32_t rate;
    uint32_t frames;
    int failed;
};

// Creates the file with a header for the given rate; 0 when it cannot be written.
int openWav(WavFile* wav, const char* path, int32_t rate);
// Appends frames (two 16-bit values each).
void appendWav(WavFile* wav, const int16_t* frames, uint32_t count);
// Writes the sizes and closes the file; 0 when any write failed.
int closeWav(WavFile* wav);
