// The capture plays the intro's music the way the intro does (playMusic on the
// wave device) and moves the virtual device's play position itself: before
// picture k it goes to sound frame floor(k x 44100 / fps), rendering again the
// blocks it has passed as the output thread would, so that currentOrder reports
// what a listener hears at that picture's time. Each block goes to the sound
// track as the position leaves it, before it is rendered again.
#include "apps/capture/capture.h"
#include "apps/capture/encoder.h"
#include "player/output/control.h"
#include "player/output/output.h"
#include "platform/native/virtualwave.h"
#include "platform/wave.h"
#include "scene/scene.h"
#include <GL/osmesa.h>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

struct Playing {
    Encoder* encoder;
    int64_t position;     // the device's play position in sound frames
    int64_t soundFrames;  // the sound track's length
    PlayPosition device;  // the device's byte count as the output thread keeps it
};

// Appends the sound of global block number block, as far as the track reaches.
int appendBlock(Playing* playing, int64_t block) {
    int64_t start = block * blockFrames;
    int64_t end = start + blockFrames < playing->soundFrames ? start + blockFrames : playing->soundFrames;
    if (end <= start) return 1;
    const int16_t* frames = outputBuffer + (block % blockCount()) * blockFrames * 2;
    return addSound(playing->encoder, frames, static_cast<int32_t>(end - start));
}

// The ring block the device is playing, from its byte position.
int32_t devicePlayingBlock(Playing* playing) {
    uint32_t reading = 0;
    if (waveBytesPlayed(&reading)) notePlayPosition(&playing->device, reading);
    return playingBlockAt(&playing->device);
}

// Moves the play position on to target, at most to the next block boundary at a
// time, so that no block is passed before its sound is taken.
int moveDevice(Playing* playing, int64_t target) {
    while (playing->position < target) {
        int64_t block = playing->position / blockFrames;
        int64_t boundary = (block + 1) * blockFrames;
        int64_t stop = boundary < target ? boundary : target;
        if (stop == boundary && !appendBlock(playing, block)) return 0;
        advanceVirtualWave(static_cast<uint32_t>(stop - playing->position));
        playing->position = stop;
        catchUpTo(devicePlayingBlock(playing));
    }
    return 1;
}

double secondsNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

void showProgress(int64_t done, int64_t total, int32_t fps, double started) {
    double song = static_cast<double>(done) / fps;
    double elapsed = secondsNow() - started;
    std::fprintf(stderr, "\rframe %lld of %lld, %.1f of %.1f s of song, %.2fx real time ", static_cast<long long>(done),
                 static_cast<long long>(total), song, static_cast<double>(total) / fps,
                 elapsed > 0 ? song / elapsed : 0.0);
}

struct Surface {
    OSMesaContext context;
    std::vector<uint8_t> pixels;  // blue, green, red, alpha; top row first
};

int openSurface(Surface* surface, int32_t width, int32_t height) {
    surface->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    surface->context = OSMesaCreateContextExt(OSMESA_BGRA, 16, 0, 0, nullptr);
    if (!surface->context) return 0;
    if (!OSMesaMakeCurrent(surface->context, surface->pixels.data(), GL_UNSIGNED_BYTE, width, height)) return 0;
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    return 1;
}

void closeSurface(Surface* surface) {
    if (!surface->context) return;
    glFinish();
    OSMesaDestroyContext(surface->context);
    surface->context = nullptr;
}

CaptureResult failWith(char* message, size_t size, CaptureResult result, const char* text) {
    std::snprintf(message, size, "%s", text);
    return result;
}

}  // namespace

int64_t pictureCount(int64_t soundFrames, int32_t fps) { return (soundFrames * fps + CaptureRate - 1) / CaptureRate; }

int64_t pictureSample(int64_t k, int32_t fps) { return k * CaptureRate / fps; }

CaptureResult captureIntro(const CaptureRequest* request, char* message, size_t size) {
    Surface surface = {};
    if (!openSurface(&surface, request->width, request->height)) {
        closeSurface(&surface);
        return failWith(message, size, CaptureFailed, "cannot make an off-screen OpenGL context (OSMesa)");
    }
    // The intro's start-up order: view, textures, music, font, fixed state.
    resizeView(request->width, request->height);
    if (!loadTextures()) {
        closeSurface(&surface);
        return failWith(message, size, CaptureFailed, "a picture of the scene is missing from this build");
    }
    if (!playMusic(request->blob)) {
        closeSurface(&surface);
        return failWith(message, size, CaptureRejected, "the loader rejects the module");
    }
    makeFontLists();
    initSceneState();

    Encoder encoder = {};
    if (!openEncoder(&encoder, request->path, request->sidePath, request->lossless, request->width, request->height,
                     request->fps)) {
        playMusic(nullptr);
        closeSurface(&surface);
        return failWith(message, size, CaptureFailed, encoder.error);
    }
    Playing playing = {&encoder, 0, request->soundFrames, PlayPosition{}};
    int64_t pictures = pictureCount(request->soundFrames, request->fps);
    double started = secondsNow();
    double shown = started;
    int written = 1;
    for (int64_t k = 0; k < pictures && written; k++) {
        written = moveDevice(&playing, pictureSample(k, request->fps));
        if (!written) break;
        drawFrame();
        glFinish();
        written = addPicture(&encoder, surface.pixels.data(), request->width * 4);
        if (request->progress && secondsNow() - shown >= 0.25) {
            shown = secondsNow();
            showProgress(k + 1, pictures, request->fps, started);
        }
    }
    // The rest of the sound: every block up to the one holding the last frame.
    int64_t end = (request->soundFrames + blockFrames - 1) / blockFrames * blockFrames;
    written = written && moveDevice(&playing, end);
    playMusic(nullptr);
    closeSurface(&surface);
    if (!written) {
        abandonEncoder(&encoder);
        return failWith(message, size, CaptureFailed, encoder.error);
    }
    if (!closeEncoder(&encoder)) return failWith(message, size, CaptureFailed, encoder.error);
    if (request->progress) {
        showProgress(pictures, pictures, request->fps, started);
        std::fputc('\n', stderr);
    }
    return Captured;
}
