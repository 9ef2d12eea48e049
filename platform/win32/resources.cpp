// The executable's bitmap resources through GDI: LoadImageA as a DIB section
// keeps the resource's 24-bit pixels and bottom-up row order, and GetObjectA
// tells the size and the pixel address.
#include <windows.h>
#include "platform/resources.h"

// The executable's module handle, owned by the shell.
extern HINSTANCE appInstance;

int loadBitmapResource(int32_t id, BitmapPixels* bitmap) {
    *bitmap = BitmapPixels{};
    HANDLE image = LoadImageA(appInstance, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (!image) return 0;
    BITMAP description = {};
    GetObjectA(image, sizeof(BITMAP), &description);
    bitmap->width = description.bmWidth;
    bitmap->height = description.bmHeight;
    bitmap->pixels = description.bmBits;
    bitmap->handle = image;
    return 1;
}

void releaseBitmapResource(BitmapPixels* bitmap) {
    if (bitmap->handle) DeleteObject(static_cast<HGDIOBJ>(bitmap->handle));
    *bitmap = BitmapPixels{};
}
