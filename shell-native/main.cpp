// The native intro: the window, GL 1.1 context and input come from SDL2, the
// rest is the intro's own: the same scene, textures, font and song, and the
// same ending (Escape ends it with 27, a closed window with 0). It asks for
// full screen at 640x480 and takes a window of that client size where the
// display has no such mode. A start-up failure says what failed on standard
// error and, where the desktop offers one, in a dialog, and ends with 0.
#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include "scene/scene.h"
#include "player/output/control.h"
#include "player/output/embedded.h"
#include "platform/gl.h"

namespace {

const char title[] = "Frostlumen v1.0";
enum { Width = 640, Height = 480, EscapeCode = 27 };

SDL_Window* window;
SDL_GLContext context;
int fullScreen;

void showFailure(const char* text) {
    std::fprintf(stderr, "frostlumen: %s\n", text);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, nullptr);
}

void closeDisplay() {
    if (context) {
        freeFontLists();
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (fullScreen) SDL_ShowCursor(SDL_ENABLE);
}

int failDisplay(const char* text) {
    closeDisplay();
    showFailure(text);
    return 0;
}

// Full screen only where the display has the intro's own mode; otherwise a
// window of that client size.
int hasIntroMode() {
    SDL_DisplayMode wanted = {};
    wanted.w = Width;
    wanted.h = Height;
    SDL_DisplayMode closest = {};
    return SDL_GetClosestDisplayMode(0, &wanted, &closest) && closest.w == Width && closest.h == Height;
}

int initScene() {
    if (!loadTextures()) return 0;
    // The sound server tells the frame being heard, so the picture switches on
    // the frame of the block at which the order changes, not at the block.
    readsHeardFrame = 1;
    playMusic(embeddedModule);  // the intro runs on, silent, when the music cannot start
    makeFontLists();
    initSceneState();
    return 1;
}

int openDisplay() {
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    fullScreen = hasIntroMode();
    Uint32 flags = SDL_WINDOW_OPENGL | (fullScreen ? SDL_WINDOW_FULLSCREEN : 0);
    window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, Width, Height, flags);
    if (!window && fullScreen) {
        fullScreen = 0;
        window =
            SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, Width, Height, SDL_WINDOW_OPENGL);
    }
    if (!window) return failDisplay("Window creation error");
    if (fullScreen) SDL_ShowCursor(SDL_DISABLE);
    context = SDL_GL_CreateContext(window);
    if (!context) return failDisplay("Failed to create a GL rendering context");
    if (SDL_GL_MakeCurrent(window, context) != 0) return failDisplay("Failed to activate GL rendering context");
    SDL_GL_SetSwapInterval(1);
    SDL_RaiseWindow(window);
    int width = Width, height = Height;
    SDL_GL_GetDrawableSize(window, &width, &height);
    resizeView(width, height);
    if (!initScene()) return failDisplay("Initialisation failed");
    return 1;
}

// For the tests only (FROSTLUMEN_FREEZE set): SIGUSR2 asks the intro to stop
// right after its next frame, first telling on standard error what that frame
// was drawn from, so that a screenshot can be set beside the same frame drawn
// off screen.
volatile std::sig_atomic_t freezeAsked;

extern "C" void askFreeze(int) { freezeAsked = 1; }

struct FrameState {
    float clock;
    float top;
    float bottom;
    uint32_t order;
};

// For the sync measurement only (FROSTLUMEN_ORDER_LOG names a file): the
// monotonic time, in microseconds, at which each frame showing a new order was
// handed to the display, one "TIME ORDER" line per change.
FILE* orderLog;
uint32_t loggedOrder = 0xFFFFFFFF;

void logOrder(uint32_t order) {
    if (!orderLog || order == loggedOrder) return;
    loggedOrder = order;
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(orderLog, "%lld %u\n", static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000, order);
    std::fflush(orderLog);
}

void freezeAfter(const FrameState& state) {
    if (!freezeAsked) return;
    freezeAsked = 0;
    std::fprintf(stderr, "frame clock %a top %a bottom %a order %u\n", double(state.clock), double(state.top),
                 double(state.bottom), state.order);
    std::fflush(stderr);
    raise(SIGSTOP);
}

}  // namespace

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        showFailure("Window creation error");
        return 0;
    }
    if (SDL_getenv("FROSTLUMEN_FREEZE")) std::signal(SIGUSR2, askFreeze);
    if (const char* path = SDL_getenv("FROSTLUMEN_ORDER_LOG")) orderLog = std::fopen(path, "w");
    if (!openDisplay()) {
        SDL_Quit();
        return 0;
    }
    int32_t active = 1;
    int code = 0;
    int ending = 0;
    while (!ending) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                ending = 1;
            } else if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) {
                code = EscapeCode;
                ending = 1;
            } else if (event.type == SDL_WINDOWEVENT) {
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) active = 1;
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) active = 0;
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    resizeView(event.window.data1, event.window.data2);
            }
            continue;
        }
        FrameState state = {sceneClock, scrollTop, scrollBottom, currentOrder()};
        int32_t status = drawFrame();
        if (active && status == 0) break;
        SDL_GL_SwapWindow(window);
        logOrder(state.order);
        freezeAfter(state);
    }
    playMusic(nullptr);
    closeDisplay();
    SDL_Quit();
    if (orderLog) std::fclose(orderLog);
    return code;
}
