// Raw 16-bit stereo frames as the intro's sound is captured from a sound server,
// and the keys by which a capture's frames are found in a render: shared by the
// tools that walk a capture against the render of the same song.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

typedef uint32_t Frame;  // left and right 16-bit values as they lie in the file

// Every whole frame of the file after its first skipBytes bytes (44 for a
// WAV's header, 0 for a raw capture); empty when the file cannot be read.
inline std::vector<Frame> readFrames(const char* path, long skipBytes) {
    std::vector<Frame> frames;
    FILE* file = std::fopen(path, "rb");
    if (!file) return frames;
    std::fseek(file, skipBytes, SEEK_SET);
    Frame chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, sizeof(Frame), 4096, file)) > 0) frames.insert(frames.end(), chunk, chunk + got);
    std::fclose(file);
    return frames;
}

// An FNV-1a hash of count frames from frames: equal runs give equal keys.
inline uint64_t frameKey(const Frame* frames, size_t count) {
    uint64_t hash = 1469598103934665603ull;
    for (size_t i = 0; i < count; i++) hash = (hash ^ frames[i]) * 1099511628211ull;
    return hash;
}

// A render's key at a frame position; a sorted table of them finds a run.
struct FrameKeyEntry {
    uint64_t key;
    uint32_t position;
    bool operator<(const FrameKeyEntry& other) const {
        return key != other.key ? key < other.key : position < other.position;
    }
};
