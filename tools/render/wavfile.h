// A 16-bit stereo PCM WAV file written front to back, to a named file or to
// standard output. The header never claims more than reached the file: it is
// written first with the final sizes when they are known in advance and with
// stream sizes otherwise, and rewritten at close with the sizes of the frames
// that were written, wherever the output can seek.
#pragma once
#include <cstdint>

struct WavFile {
    int fd;        // -1 when not open
    int seekable;  // a regular file: the header can be rewritten at close
    int created;   // a named file this program opened (removed when it cannot be made right)
    const char* path;
    int64_t start;  // where the header begins (standard output may not start at 0)
    int32_t rate;
    uint64_t dataBytes;  // sample bytes that reached the file
    int headerWritten;   // the first header reached the file whole
    int error;           // errno of the first failure; 0 while every call succeeded
    uint8_t* buffer;
    uint32_t buffered;
};

// The most frames one WAV file can describe: its sizes are 32-bit.
enum : uint32_t { MaxWavFrames = (0xFFFFFFFFu - 36) / 4 };

// The results of opening a WAV file for writing.
enum WavOpen { WavOpened = 0, WavExists = 1, WavCannotOpen = 2 };

// Opens path ("-": standard output) and writes the header: for knownFrames
// frames, or with the sizes of a stream of unknown length when knownFrames is 0.
// Without replace, an existing regular file is left alone (WavExists). On
// WavCannotOpen, wav->error holds the reason.
WavOpen openWav(WavFile* wav, const char* path, int32_t rate, uint32_t knownFrames, int replace);
// Appends frames (two 16-bit values each); after a failure nothing more is written.
void appendWav(WavFile* wav, const int16_t* frames, uint32_t count);
// Writes what is buffered, sets the header's sizes to the whole frames that
// reached the file and closes it. After a failed write the file is cut to those
// frames; a named file whose header cannot be made right is removed. Returns 0
// when any write failed (the reason in wav->error).
int closeWav(WavFile* wav);
