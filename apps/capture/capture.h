// A capture of the intro: every frame drawn by the scene through Mesa's
// off-screen renderer, for the order position heard at that frame's time, and
// the sound of the same playback.
#pragma once
#include <cstdint>
#include <cstdio>

struct CaptureRequest {
    const uint8_t* blob;   // length-prefixed module
    const char* path;      // .mp4 or .mkv
    const char* sidePath;  // the FLAC file beside an .mp4
    int lossless;          // .mkv
    int32_t width;
    int32_t height;
    int32_t fps;
    int64_t soundFrames;  // the capture's length in sound frames (44,100 a second)
    int progress;         // a progress line on stderr
};

enum CaptureResult { Captured = 0, CaptureFailed = 1, CaptureRejected = 2 };

// Frames in a capture of soundFrames at fps: every k with k / fps before the end.
int64_t pictureCount(int64_t soundFrames, int32_t fps);
// The sound frame whose block sets the order position of picture k.
int64_t pictureSample(int64_t k, int32_t fps);
// Writes the capture; on failure the reason goes to message.
CaptureResult captureIntro(const CaptureRequest* request, char* message, size_t size);
