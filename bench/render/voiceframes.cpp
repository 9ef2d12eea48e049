// How much mixing a module asks for: the voice-frames of the first S seconds
// at 44100 Hz, counted tick by tick (every voice that is heard at the end of a
// tick's voice update, or still ramping, counts the tick's frames; a voice that
// ends inside a tick counts the whole tick). The render benchmark divides the
// whole render's CPU time by this count, and picks the densest modules by it.
//   render-voiceframes [--profile intro|ft2] MODULE.xm SECONDS
// Prints "VOICE_FRAMES FRAMES" (the frames of the S seconds); exit 1 when the
// module cannot be read or loaded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "player/output/mixer.h"
#include "player/output/output.h"
#include "player/sequencer/sequencer.h"
#include "player/song/loader.h"
#include "platform/native/virtualwave.h"
#include "tools/support/playback.h"

namespace {

int64_t tickFrame, endFrame, voiceFrames;

int heard(const Voice& voice) {
    return voice.sample && (voice.rampFramesLeft > 0 || voice.leftVolume || voice.rightVolume || voice.currentLeft ||
                            voice.currentRight);
}

void countingTick(Song* song) {
    sequencerTick(song);
    const int64_t frames = song->samplesPerTick > 0 ? song->samplesPerTick : 1;
    const int64_t counted = tickFrame + frames > endFrame ? endFrame - tickFrame : frames;
    if (counted > 0)
        for (int32_t i = 0; i < MixedVoiceCount; i++)
            if (heard(voices[i])) voiceFrames += counted;
    tickFrame += frames;
}

}  // namespace

int main(int argc, char** argv) {
    uint8_t profile = IntroProfile;
    int arg = 1;
    if (argc > 2 && std::strcmp(argv[1], "--profile") == 0) {
        profile = std::strcmp(argv[2], "ft2") == 0 ? Ft2Profile : IntroProfile;
        arg = 3;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: render-voiceframes [--profile intro|ft2] MODULE.xm SECONDS\n");
        return 1;
    }
    const std::vector<uint8_t> xm = readFile(argv[arg]);
    if (xm.empty()) {
        std::fprintf(stderr, "render-voiceframes: cannot read %s\n", argv[arg]);
        return 1;
    }
    const std::vector<uint8_t> blob = wrapBlob(xm);
    resetVirtualWave();
    Song* song = loadSongFor(blob.data(), countingTick, profile);
    if (!song || !openOutput(44100)) {
        std::fprintf(stderr, "render-voiceframes: %s does not load\n", argv[arg]);
        return 1;
    }
    endFrame = static_cast<int64_t>(std::atof(argv[arg + 1]) * 44100);
    if (!startPlayback(song)) return 1;
    while (tickFrame < endFrame) renderBlock();
    stopPlayback(song);
    releaseSong(song);
    std::printf("%lld %lld\n", static_cast<long long>(voiceFrames), static_cast<long long>(endFrame));
    return 0;
}
