// Opening and closing the display: window class, full-screen mode switch with a
// windowed fallback, window, pixel format and GL context, then the scene's
// start-up. Every failure after registration tears down what was built before
// the message is shown.
#include "shell/shell.h"
#include "scene/scene.h"
#include "player/output/control.h"
#include "player/output/embedded.h"

// These three handles are filled in order by openDisplay. A null one means that stage was not
// reached, which lets closeDisplay undo a half-built display.
HWND mainWindow;
HDC windowDC;
HGLRC glContext;

static const char className[] = "Code: Zorvak";

static void showFailure(const char* text) { MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONEXCLAMATION); }

// Tears down first, so the message box appears after the desktop mode and cursor are back. The 0
// lets openDisplay return this call directly.
static int32_t failDisplay(const char* text) {
    closeDisplay();
    showFailure(text);
    return 0;
}

static int32_t registerIntroClass() {
    WNDCLASSA windowClass = {};
    // CS_OWNDC gives the window one device context for its whole life, so the pixel format and GL
    // context stay tied to the DC that is drawn to.
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = introWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = appInstance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    return RegisterClassA(&windowClass) != 0;
}

static void switchToFullScreen(int32_t width, int32_t height, int32_t bits) {
    DEVMODEA mode = {};
    mode.dmSize = 148;  // the record without its two panning fields
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bits);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    // Clearing the flag on failure is what selects the windowed fallback: openDisplay then picks a
    // framed style and closeDisplay leaves the mode and cursor alone.
    if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) fullScreenMode = 0;
}

static void fillPixelFormat(PIXELFORMATDESCRIPTOR* format) {
    *format = PIXELFORMATDESCRIPTOR{};
    format->nSize = 40;
    format->nVersion = 1;
    // Double buffering is what gives the main loop's SwapBuffers a back buffer to show.
    format->dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format->iPixelType = PFD_TYPE_RGBA;
    format->cColorBits = 16;
    format->cDepthBits = 16;
    format->iLayerType = PFD_MAIN_PLANE;
}

int32_t openDisplay(const char* title, int32_t width, int32_t height, int32_t bits, int32_t fullScreen) {
    RECT client = {0, 0, width, height};
    fullScreenMode = fullScreen;
    appInstance = GetModuleHandleA(nullptr);
    if (!registerIntroClass()) {
        showFailure("Failed to registed window class");
        return 0;
    }
    // Must run before the styles are chosen, since it may clear fullScreenMode.
    if (fullScreenMode) switchToFullScreen(width, height, bits);

    DWORD extendedStyle = WS_EX_APPWINDOW;
    DWORD style = WS_POPUP;
    if (fullScreenMode) {
        ShowCursor(FALSE);
    } else {
        extendedStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
        style = WS_OVERLAPPEDWINDOW;
    }
    // Grows the client rectangle to the outer window size. A popup stays 640x480; with an 8-pixel
    // side frame, left becomes -8 and right 648, so the width passed on is 656.
    AdjustWindowRectEx(&client, style, FALSE, extendedStyle);

    mainWindow =
        CreateWindowExA(extendedStyle, className, title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                        client.right - client.left, client.bottom - client.top, nullptr, nullptr, appInstance, nullptr);
    if (!mainWindow) return failDisplay("Window creation error");

    PIXELFORMATDESCRIPTOR format;
    fillPixelFormat(&format);
    windowDC = GetDC(mainWindow);
    if (!windowDC) return failDisplay("Failed to create a GL device context");
    int pixelFormat = ChoosePixelFormat(windowDC, &format);
    if (pixelFormat == 0) return failDisplay("Failed to find suitable PixelFormat");
    // The format has to be set before wglCreateContext, and Windows accepts it only once per
    // window.
    if (!SetPixelFormat(windowDC, pixelFormat, &format)) return failDisplay("Failed to set PixelFormat");
    glContext = wglCreateContext(windowDC);
    if (!glContext) return failDisplay("Failed to create a GL rendering context");
    if (!wglMakeCurrent(windowDC, glContext)) return failDisplay("Failed to activate GL rendering context");

    // Showing the window can send WM_SIZE straight to introWindowProc, which calls resizeView, so
    // the GL context is made current first.
    ShowWindow(mainWindow, SW_SHOW);
    SetForegroundWindow(mainWindow);
    SetFocus(mainWindow);
    resizeView(width, height);
    if (!initScene()) return failDisplay("Initialisation failed");
    return 1;
}

void closeDisplay() {
    // True only if the mode switch succeeded. Null settings restore the desktop mode, and
    // ShowCursor(TRUE) balances the counter lowered in openDisplay.
    if (fullScreenMode) {
        ChangeDisplaySettingsA(nullptr, 0);
        ShowCursor(TRUE);
    }
    if (glContext) {
        // Display lists belong to the context, so they are deleted while it still exists.
        freeFontLists();
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(glContext);
        glContext = nullptr;
    }
    if (windowDC) {
        ReleaseDC(mainWindow, windowDC);
        windowDC = nullptr;
    }
    if (mainWindow) {
        DestroyWindow(mainWindow);
        mainWindow = nullptr;
    }
    // Windows refuses to unregister a class that still has a window, hence this comes after
    // DestroyWindow.
    UnregisterClassA(className, appInstance);
    appInstance = nullptr;
}

// Needs a current GL context. Only a missing texture makes it fail, and makeFontLists must follow
// loadTextures because it binds the font texture by name.
int32_t initScene() {
    if (!loadTextures()) return 0;
    // The switch comes on the frame of the block at which the order changes
    // (the device's position read inside the block), not at the block.
    readsHeardFrame = 1;
    playMusic(embeddedModule);  // the intro runs on, silent, when the music cannot start
    makeFontLists();
    initSceneState();
    return 1;
}
