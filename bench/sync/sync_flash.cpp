// sync-flash LOG.txt [COUNT]: the calibration of the sync measurement. It
// opens a black 640x480 window (SDL2, GL) and a playback stream on the sound
// server that it keeps fed in 5 ms pieces, and COUNT times (default 10), half
// a second apart, turns the window white for 100 ms and starts a 100 ms tone
// in the next piece it writes. For each it writes "SHOWN HEARD" to LOG.txt on
// the monotonic clock in microseconds: SHOWN when the white frame's swap has
// returned (after glFinish), HEARD when the tone's first frame is due to be
// heard (the moment it was written plus the stream's latency then). The
// measurement finds the flash in its screen readings and the tone in its
// recording, and so learns how late each of its two paths sees what happens.
#include <SDL.h>
#include <SDL_opengl.h>
#include <pulse/simple.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long nowMicroseconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

enum { Rate = 44100, Piece = 220, ToneFrames = Rate / 10 };

void paint(SDL_Window* window, float level) {
    glClearColor(level, level, level, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: sync-flash LOG.txt [COUNT]\n");
        return 2;
    }
    int count = argc == 3 ? std::atoi(argv[2]) : 10;
    FILE* log = std::fopen(argv[1], "w");
    if (!log || SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window =
        SDL_CreateWindow("sync-flash", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480, SDL_WINDOW_OPENGL);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return 1;
    SDL_GL_SetSwapInterval(0);
    pa_sample_spec format = {PA_SAMPLE_S16LE, Rate, 2};
    pa_buffer_attr buffer = {static_cast<uint32_t>(-1), 4 * Rate / 50, static_cast<uint32_t>(-1), 4 * Piece,
                             static_cast<uint32_t>(-1)};
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, "sync-flash", PA_STREAM_PLAYBACK, nullptr, "calibration", &format,
                                      nullptr, &buffer, &error);
    if (!stream) {
        std::fprintf(stderr, "sync-flash: no sound server (%d)\n", error);
        return 1;
    }
    int16_t piece[Piece * 2];
    long long written = 0;       // frames written so far
    long long toneStart = -1;    // frame at which the current tone began
    long long nextFlash = Rate;  // a second of silence first
    int flashes = 0;
    int white = 0;
    paint(window, 0);
    while (flashes < count || toneStart >= 0) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        if (flashes < count && toneStart < 0 && written >= nextFlash) {
            paint(window, 1);
            long long shown = nowMicroseconds();
            pa_usec_t latency = pa_simple_get_latency(stream, &error);
            long long heard = nowMicroseconds() + static_cast<long long>(latency);
            std::fprintf(log, "%lld %lld\n", shown, heard);
            toneStart = written;
            white = 1;
            flashes++;
            nextFlash = written + Rate / 2;
        }
        for (int i = 0; i < Piece; i++) {
            long long at = written + i - toneStart;
            int16_t value = 0;
            if (toneStart >= 0 && at < ToneFrames)
                value = int16_t(12000 * std::sin(2 * M_PI * 1000 * double(at) / double(Rate)));
            piece[2 * i] = piece[2 * i + 1] = value;
        }
        if (pa_simple_write(stream, piece, sizeof piece, &error) < 0) return 1;
        written += Piece;
        if (toneStart >= 0 && written - toneStart >= ToneFrames) {
            toneStart = -1;
            if (white) paint(window, 0);
            white = 0;
        }
    }
    // Silence until the last tone has been heard.
    for (int i = 0; i < Piece * 2; i++) piece[i] = 0;
    for (int i = 0; i < 40; i++) pa_simple_write(stream, piece, sizeof piece, &error);
    pa_simple_drain(stream, &error);
    pa_simple_free(stream);
    std::fclose(log);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
