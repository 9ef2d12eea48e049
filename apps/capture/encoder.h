// Encoding and muxing of a capture through FFmpeg's libraries: pictures in
// 8-bit blue, green, red, unused byte order, top row first, and 16-bit stereo
// sound at 44,100 Hz.
//   .mp4: H.264 (libx264, yuv420p, constant quality) and AAC, the index at the
//         front so that a browser can start playing at once; the lossless sound
//         goes to a FLAC file beside it.
//   .mkv: FFV1 (the pictures exactly) and FLAC.
#pragma once
#include <cstdint>
#include <vector>

struct AVFormatContext;
struct AVStream;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

enum { CaptureRate = 44100, AacBitRate = 256000, H264Quality = 18 };

// One encoded stream of one file.
struct EncodedStream {
    AVFormatContext* file;
    AVStream* stream;
    AVCodecContext* codec;
    AVFrame* frame;
    int64_t nextPts;
};

struct Encoder {
    int lossless;  // .mkv
    int32_t width;
    int32_t height;
    AVFormatContext* file;      // the capture
    AVFormatContext* sideFile;  // the FLAC file beside an .mp4, else null
    EncodedStream video;
    EncodedStream sound;      // AAC in .mp4, FLAC in .mkv
    EncodedStream sideSound;  // FLAC beside an .mp4
    SwsContext* scaler;       // to yuv420p for H.264
    AVPacket* packet;
    std::vector<int16_t> pending;  // sound frames waiting for a whole codec frame
    int64_t pendingFrames;
    char error[512];  // what went wrong, for the message
    int ioError;      // 1: the error was a file's (the system's reason is in error)
};

// Opens the capture (and, for .mp4, sidePath) for writing at fps pictures per
// second; 1 on success, else 0 with encoder->error set and nothing left open.
int openEncoder(Encoder* encoder, const char* path, const char* sidePath, int lossless, int32_t width, int32_t height,
                int32_t fps);
// Adds the next picture: width x height pixels, 4 bytes each, rows stride bytes apart.
int addPicture(Encoder* encoder, const uint8_t* pixels, int32_t stride);
// Adds count sound frames (two 16-bit values each).
int addSound(Encoder* encoder, const int16_t* frames, int32_t count);
// Flushes the encoders and finishes the files; 1 when everything was written.
int closeEncoder(Encoder* encoder);
// Frees everything without finishing the files.
void abandonEncoder(Encoder* encoder);
