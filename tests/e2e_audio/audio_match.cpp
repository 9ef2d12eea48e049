// audio-match REFERENCE.wav CAPTURE.raw: checks that a capture (raw 16-bit
// stereo frames) is the reference, allowing for frames that the capture path
// drops or repeats. The capture is cut into chunks; every chunk that is not
// silent must appear bit for bit in the reference, later than the chunk before
// it (or overlapping it a little, for repeats). Exit 0 when at least 90% of the
// sounding chunks, and at least 5 seconds of sound, match in order.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/support/frames.h"

namespace {

const size_t ChunkFrames = 512;
const size_t KeyFrames = 8;
const size_t MinimumMatchedFrames = 5 * 44100;

uint64_t keyAt(const Frame* frames) { return frameKey(frames, KeyFrames); }

typedef FrameKeyEntry Entry;

int silent(const Frame* frames) {
    for (size_t i = 0; i < ChunkFrames; i++) {
        if (frames[i]) return 0;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: audio-match REFERENCE.wav CAPTURE.raw\n");
        return 2;
    }
    std::vector<Frame> reference = readFrames(argv[1], 44);
    std::vector<Frame> capture = readFrames(argv[2], 0);
    if (reference.size() < ChunkFrames) {
        std::fprintf(stderr, "audio-match: no reference frames in %s\n", argv[1]);
        return 2;
    }
    std::vector<Entry> index;
    index.reserve(reference.size());
    for (size_t p = 0; p + ChunkFrames <= reference.size(); p++) {
        index.push_back(Entry{keyAt(&reference[p]), static_cast<uint32_t>(p)});
    }
    std::sort(index.begin(), index.end());

    size_t sounding = 0, inOrder = 0, elsewhere = 0;
    int64_t last = -1;
    int64_t first = -1;
    for (size_t c = 0; c + ChunkFrames <= capture.size(); c += ChunkFrames) {
        const Frame* chunk = &capture[c];
        if (silent(chunk)) continue;
        sounding++;
        uint64_t key = keyAt(chunk);
        auto at = std::lower_bound(index.begin(), index.end(), Entry{key, 0});
        int64_t found = -1;
        int any = 0;
        for (; at != index.end() && at->key == key; ++at) {
            if (std::memcmp(&reference[at->position], chunk, ChunkFrames * sizeof(Frame)) != 0) continue;
            any = 1;
            if (last < 0 || at->position + int64_t(2 * ChunkFrames) > last) {
                found = at->position;
                break;
            }
        }
        if (found >= 0) {
            inOrder++;
            last = found;
            if (first < 0) first = found;
        } else if (any) {
            elsewhere++;
        }
    }
    std::printf(
        "capture %zu frames, %zu sounding chunks of %zu frames: %zu in order, %zu out of order, "
        "%zu not in the reference; reference frames %lld..%lld\n",
        capture.size(), sounding, ChunkFrames, inOrder, elsewhere, sounding - inOrder - elsewhere,
        static_cast<long long>(first), static_cast<long long>(last + ChunkFrames));
    int enough = inOrder * ChunkFrames >= MinimumMatchedFrames;
    int mostly = sounding > 0 && inOrder * 10 >= sounding * 9;
    return enough && mostly ? 0 : 1;
}
