// audio-gaps [--list] REFERENCE.wav CAPTURE.raw: walks a capture of the intro's sound
// (raw 16-bit stereo frames at 44100 Hz) frame by frame against the render of
// the same song and says how it differs:
// - gaps: runs of silent frames in the capture where the render has sound (the
//   sink played nothing from the stream for a while);
// - jumps: places where the capture goes on elsewhere in the render (frames
//   skipped or heard twice, such as a stale block of the ring);
// - frames found nowhere in the render;
// - the render's 20 ms blocks (884 frames, as the intro's ring cuts them) inside
//   the captured stretch that were not heard whole: a frame of theirs missing.
// Silence before the first frame found in the render is not counted. Prints one
// "name: value" line per figure; exit 0 when the capture could be placed at
// all, 1 when not, 2 on bad input. --list also prints each gap, jump and unknown frame.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/support/frames.h"

namespace {

const size_t KeyFrames = 32;
const size_t BlockFrames = 884;
const double Rate = 44100.0;

uint64_t keyAt(const Frame* frames) { return frameKey(frames, KeyFrames); }

typedef FrameKeyEntry Entry;

struct Walk {
    const std::vector<Frame>& reference;
    const std::vector<Frame>& capture;
    std::vector<Entry> index;
    std::vector<uint8_t> heard;  // per reference frame: matched in order at least once
    size_t gaps = 0, gapFrames = 0, longestGap = 0;
    size_t jumps = 0, skippedFrames = 0, repeatedFrames = 0;
    size_t unknownFrames = 0, leadingFrames = 0, matchedFrames = 0;
    int64_t firstReference = -1, lastReference = -1;
    int list = 0;  // print each gap and jump as it is found
};

// The place in the reference, nearest to near (or the first when near < 0),
// where the capture's next KeyFrames frames from c lie; -1 when nowhere.
int64_t findNear(const Walk& walk, size_t c, int64_t near) {
    if (c + KeyFrames > walk.capture.size()) return -1;
    uint64_t key = keyAt(&walk.capture[c]);
    auto at = std::lower_bound(walk.index.begin(), walk.index.end(), Entry{key, 0});
    int64_t best = -1;
    for (; at != walk.index.end() && at->key == key; ++at) {
        if (std::memcmp(&walk.reference[at->position], &walk.capture[c], KeyFrames * sizeof(Frame)) != 0) continue;
        int64_t p = at->position;
        if (best < 0 || (near >= 0 && std::llabs(p - near) < std::llabs(best - near))) best = p;
        if (near < 0) break;
    }
    return best;
}

void noteJump(Walk* walk, size_t c, int64_t from, int64_t to) {
    if (walk->list) {
        std::printf("jump at capture frame %zu: render frame %lld to %lld (%+lld)\n", c, static_cast<long long>(from),
                    static_cast<long long>(to), static_cast<long long>(to - from));
    }
    walk->jumps++;
    if (to > from) walk->skippedFrames += size_t(to - from);
    if (to < from) walk->repeatedFrames += size_t(from - to);
}

void run(Walk* walk) {
    const std::vector<Frame>& capture = walk->capture;
    const std::vector<Frame>& reference = walk->reference;
    size_t c = 0;
    int64_t r = -1;
    for (; c < capture.size(); c++) {
        if (!capture[c]) continue;
        r = findNear(*walk, c, -1);
        if (r >= 0) break;
    }
    walk->leadingFrames = c;
    if (r < 0) return;
    while (c < capture.size()) {
        if (size_t(r) < reference.size() && capture[c] == reference[r]) {
            walk->heard[r] = 1;
            if (walk->firstReference < 0) walk->firstReference = r;
            walk->lastReference = r;
            walk->matchedFrames++;
            c++;
            r++;
            continue;
        }
        // Silence where the render has sound is a gap, however the capture goes
        // on after it: where it goes on elsewhere in the render, that is a jump.
        if (capture[c] == 0) {
            size_t silent = 0;
            while (c + silent < capture.size() && capture[c + silent] == 0) silent++;
            if (c + silent >= capture.size()) break;  // the capture ends in it: not known to be a gap
            if (walk->list) {
                std::printf("gap at capture frame %zu: %zu frames before render frame %lld\n", c, silent,
                            static_cast<long long>(r));
            }
            walk->gaps++;
            walk->gapFrames += silent;
            walk->longestGap = std::max(walk->longestGap, silent);
            c += silent;
            continue;
        }
        int64_t next = findNear(*walk, c, r);
        if (next >= 0) {
            noteJump(walk, c, r, next);
            r = next;
            continue;
        }
        // A frame found nowhere: taken as one frame in place of the expected one.
        if (walk->list) {
            std::printf("unknown frame at capture frame %zu: %08x where render frame %lld is %08x\n", c, capture[c],
                        static_cast<long long>(r), size_t(r) < reference.size() ? reference[r] : 0u);
        }
        walk->unknownFrames++;
        c++;
        r++;
    }
}

double milliseconds(size_t frames) { return frames * 1000.0 / Rate; }

}  // namespace

int main(int argc, char** argv) {
    int list = argc == 4 && std::strcmp(argv[1], "--list") == 0;
    if (argc != 3 + list) {
        std::fprintf(stderr, "usage: audio-gaps [--list] REFERENCE.wav CAPTURE.raw\n");
        return 2;
    }
    std::vector<Frame> reference = readFrames(argv[1 + list], 44);
    std::vector<Frame> capture = readFrames(argv[2 + list], 0);
    if (reference.size() < KeyFrames) {
        std::fprintf(stderr, "audio-gaps: no reference frames in %s\n", argv[1]);
        return 2;
    }
    Walk walk{reference, capture, {}, std::vector<uint8_t>(reference.size(), 0)};
    walk.list = list;
    walk.index.reserve(reference.size());
    for (size_t p = 0; p + KeyFrames <= reference.size(); p++) {
        walk.index.push_back(Entry{keyAt(&reference[p]), static_cast<uint32_t>(p)});
    }
    std::sort(walk.index.begin(), walk.index.end());
    run(&walk);

    size_t blocks = 0, broken = 0;
    if (walk.firstReference >= 0) {
        size_t first = (size_t(walk.firstReference) + BlockFrames - 1) / BlockFrames;
        size_t end = (size_t(walk.lastReference) + 1) / BlockFrames;
        for (size_t b = first; b < end; b++) {
            blocks++;
            const uint8_t* heard = &walk.heard[b * BlockFrames];
            if (std::find(heard, heard + BlockFrames, uint8_t(0)) != heard + BlockFrames) broken++;
        }
    }
    std::printf("captured_s: %.2f\n", capture.size() / Rate);
    std::printf("leading_silence_s: %.2f\n", walk.leadingFrames / Rate);
    std::printf("matched_s: %.2f\n", walk.matchedFrames / Rate);
    std::printf("render_span_s: %.2f .. %.2f\n", walk.firstReference / Rate, (walk.lastReference + 1) / Rate);
    std::printf("gaps: %zu\n", walk.gaps);
    std::printf("gap_total_ms: %.1f\n", milliseconds(walk.gapFrames));
    std::printf("gap_longest_ms: %.1f\n", milliseconds(walk.longestGap));
    std::printf("jumps: %zu\n", walk.jumps);
    std::printf("skipped_ms: %.1f\n", milliseconds(walk.skippedFrames));
    std::printf("repeated_ms: %.1f\n", milliseconds(walk.repeatedFrames));
    std::printf("unknown_frames: %zu\n", walk.unknownFrames);
    std::printf("blocks: %zu\n", blocks);
    std::printf("blocks_not_whole: %zu\n", broken);
    return walk.firstReference >= 0 ? 0 : 1;
}
