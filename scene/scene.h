// The intro's presentation: the three textures, the bitmap font, the per-frame
// scene and the fixed GL state it relies on. Everything here needs the
// rendering context current on the calling (main) thread.
#pragma once
#include <cstdint>

// Texture names made by loadTextures, indexed by the entries below.
extern uint32_t textureNames[3];
constexpr int fontTexture = 0;      // resource 100, the glyph sheet
constexpr int backdropTexture = 1;  // resource 101, the background picture
constexpr int scrollTexture = 2;    // resource 102, the scrolling dotted layer

// Makes the three textures from bitmap resources 100, 101 and 102; returns 1,
// or 0 as soon as a bitmap is missing (the textures made so far stay).
int loadTextures();

// First of the 256 display lists of the font; list fontListBase + i draws glyph i.
extern uint32_t fontListBase;
// Compiles the 256 glyph lists from the font texture.
void makeFontLists();
// Prints text with its lower-left corner at (x, y) of the 640x480 text space in
// the current colour; glyphSet 0 or 1 (larger values mean 1). Leaves depth
// testing enabled and both matrices as they were, the model-view one selected.
void printText(int32_t x, int32_t y, const char* text, uint32_t glyphSet);
// Deletes the 256 glyph lists.
void freeFontLists();
// Bytes before the terminating zero.
uint32_t textLength(const char* text);

// Frame clock (advances 0.0081 per frame) and the scrolling layer's t range.
extern float sceneClock;
extern float scrollTop;
extern float scrollBottom;
// Draws one frame of the scene for the order position being heard; returns 1.
int32_t drawFrame();

// Viewport and 45-degree perspective projection for a client area; a height of
// 0 counts as 1. Leaves the model-view matrix selected and reset.
void resizeView(int32_t width, int32_t height);
// The fixed GL state of the scene: black clear colour, depth function, additive
// blend function, smooth shading and 2D texturing.
void initSceneState();
