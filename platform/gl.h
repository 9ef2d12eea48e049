// OpenGL 1.1 and GLU, for both builds. On Windows the GL headers need the
// calling-convention and export macros of windows.h, so it comes first.
#pragma once
#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glu.h>

// Pixel uploads in blue, green, red order (the byte order of 24-bit bitmaps).
#ifndef GL_BGR_EXT
#define GL_BGR_EXT 0x80E0
#endif
