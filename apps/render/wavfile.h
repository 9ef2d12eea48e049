// A 16-bit stereo PCM (or 32-bit float) WAV file written front to back, to a named file or to
// standard output. The header never claims more than reached the file: it is
// written first with the final sizes when they are known in advance and with
// stream sizes otherwise, and rewritten at close with the sizes of the frames
// that were written, wherever the output can seek. A named regular file is
// written under a temporary name beside it and renamed at close, so that a file
// under the name is always one render's, whole or settled.
#pragma once
#include <cstdint>
#include <string>

struct WavFile {
    int fd;        // -1 when not open
    int seekable;  // a regular file: the header can be rewritten at close
    int created;   // written into `temporary`, which takes the name `target` at close
    int replace;   // the rename may replace a file of that name
    int floats;    // 32-bit float frames (format 3) instead of 16-bit PCM
    int discard;   // set before closing: the temporary file is removed instead of taking its name
    const char* path;
    std::string target;     // the file path names (through a symbolic link)
    std::string temporary;  // the file being written, beside target
    int64_t start;          // where the header begins (standard output may not start at 0)
    int32_t rate;
    uint64_t dataBytes;  // sample bytes that reached the file
    int headerWritten;   // the first header reached the file whole
    int error;           // errno of the first failure; 0 while every call succeeded
    uint8_t* buffer;
    uint32_t buffered;
};

// The most frames one WAV file can describe: its sizes are 32-bit.
enum : uint32_t { MaxWavFrames = (0xFFFFFFFFu - 36) / 4, MaxFloatWavFrames = (0xFFFFFFFFu - 50) / 8 };

// The results of opening a WAV file for writing.
enum WavOpen { WavOpened = 0, WavExists = 1, WavCannotOpen = 2 };

// Opens path ("-": standard output) and writes the header: for knownFrames
// frames, or with the sizes of a stream of unknown length when knownFrames is 0.
// Without replace, an existing regular file is left alone (WavExists). On
// WavCannotOpen, wav->error holds the reason. floats: the frames are two 32-bit
// floats each (1.0 is full scale).
WavOpen openWav(WavFile* wav, const char* path, int32_t rate, uint32_t knownFrames, int replace, int floats = 0);
// Appends frames (two 16-bit values each, or two floats); after a failure
// nothing more is written.
void appendWav(WavFile* wav, const void* frames, uint32_t count);
// Writes what is buffered, sets the header's sizes to the whole frames that
// reached the file and closes it; a temporary file then takes its name. After a
// failed write the file is cut to those frames; a file whose header cannot be
// made right is removed (never a file of the name that was there before).
// Returns 0 when any write failed (the reason in wav->error).
int closeWav(WavFile* wav);
