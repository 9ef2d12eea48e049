// The bitmap resources of the executable: 256x256 pictures, 24 bits per pixel,
// blue-green-red, rows bottom-up with no padding. On Windows they come from the
// module's RT_BITMAP resources; natively from the same pictures built into the
// binary, or from test pictures installed per id.
#pragma once
#include <cstdint>

struct BitmapPixels {
    int32_t width;
    int32_t height;
    const void* pixels;  // the first stored (bottom) row first
    void* handle;        // the platform's bitmap object, given back by releaseBitmapResource
};

// Fills *bitmap with the picture of resource id and returns 1, or returns 0 when
// there is no such picture.
int loadBitmapResource(int32_t id, BitmapPixels* bitmap);
// Gives the platform's bitmap object back; the pixels are gone afterwards.
void releaseBitmapResource(BitmapPixels* bitmap);

#ifndef _WIN32
// Native test hooks. A test picture replaces the built-in picture of its id
// (100, 101 or 102) until removeTestBitmaps; null pixels make the id missing.
void installTestBitmap(int32_t id, int32_t width, int32_t height, const void* pixels);
void removeTestBitmaps();
// Pictures loaded and not yet released.
extern int32_t bitmapsHeld;
#endif
