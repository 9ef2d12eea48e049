// The window procedure: key state, the active flag, resizes, close, and the
// monitor power-down command swallowed.
#include "shell/shell.h"
#include "scene/scene.h"

static void setKey(WPARAM key, uint8_t down) {
    // Virtual-key codes are below 256; anything larger is not a key we track.
    if (key < sizeof keyState) keyState[key] = down;
}

LRESULT CALLBACK introWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE: windowActive = HIWORD(wParam) == 0 ? 1 : 0; return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_MONITORPOWER) return 0;
        break;
    case WM_CLOSE: PostQuitMessage(0); return 0;
    case WM_KEYDOWN: setKey(wParam, 1); return 0;
    case WM_KEYUP: setKey(wParam, 0); return 0;
    case WM_SIZE: resizeView(LOWORD(lParam), HIWORD(lParam)); return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
