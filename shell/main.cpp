// Process entry and the main loop: draw a frame whenever the message queue is
// empty, handle one message otherwise, until Escape or a quit message.
#include "shell/shell.h"
#include "scene/scene.h"

uint8_t keyState[256];
int32_t windowActive;
int32_t fullScreenMode;
HINSTANCE appInstance;

int32_t introMain(HINSTANCE, HINSTANCE, LPSTR, int32_t) {
    fullScreenMode = 1;
    if (!openDisplay("Frostlumen v1.0", 640, 480, 16, fullScreenMode)) return 0;

    MSG message = {};
    int32_t ending = 0;
    while (!ending) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                ending = 1;
            } else {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        } else {
            int32_t status = drawFrame();
            if ((windowActive && status == 0) || keyState[VK_ESCAPE]) {
                ending = 1;
            } else {
                SwapBuffers(windowDC);
            }
        }
    }
    closeDisplay();
    return static_cast<int32_t>(message.wParam);
}

// The executable's entry point: no C runtime start-up runs before it.
extern "C" void introEntry() {
    appInstance = GetModuleHandleA(nullptr);
    ExitProcess(static_cast<UINT>(introMain(appInstance, nullptr, nullptr, 0)));
}
