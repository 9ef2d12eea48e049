// The intro shell: process entry, the display (window, full-screen switch, GL
// context), the window procedure and the message loop.
#pragma once
#include <windows.h>
#include <cstdint>

extern uint8_t keyState[256];
extern int32_t windowActive;
extern int32_t fullScreenMode;
extern HINSTANCE appInstance;
extern HWND mainWindow;
extern HDC windowDC;
extern HGLRC glContext;

int32_t introMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int32_t showCommand);
int32_t openDisplay(const char* title, int32_t width, int32_t height, int32_t bits, int32_t fullScreen);
void closeDisplay();
LRESULT CALLBACK introWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int32_t initScene();
