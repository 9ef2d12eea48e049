// Native stand-in for the executable's bitmap resources: the .bmp files of
// assets/ are built into the binary (a table generated at configure time, null
// where a file did not exist), and tests may install their own pictures.
#include "platform/resources.h"

// The .bmp files for ids 100, 101 and 102, each from its 14-byte file header on.
extern const uint8_t* const builtinBitmapFiles[3];

int32_t bitmapsHeld;

namespace {

const int32_t firstBitmapId = 100;
const int32_t bitmapCount = 3;

struct TestBitmap {
    int32_t installed;
    int32_t width;
    int32_t height;
    const void* pixels;
};

TestBitmap testBitmaps[bitmapCount];

int32_t readLittle32(const uint8_t* bytes) {
    return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// A .bmp file: "BM", the pixel offset at byte 10, width and height at 18 and 22.
int readBuiltinBitmap(const uint8_t* file, BitmapPixels* bitmap) {
    if (!file || file[0] != 'B' || file[1] != 'M') return 0;
    bitmap->width = readLittle32(file + 18);
    bitmap->height = readLittle32(file + 22);
    bitmap->pixels = file + readLittle32(file + 10);
    return 1;
}

int readTestBitmap(const TestBitmap* test, BitmapPixels* bitmap) {
    if (!test->pixels) return 0;
    bitmap->width = test->width;
    bitmap->height = test->height;
    bitmap->pixels = test->pixels;
    return 1;
}

}  // namespace

int loadBitmapResource(int32_t id, BitmapPixels* bitmap) {
    *bitmap = BitmapPixels{};
    int32_t index = id - firstBitmapId;
    if (index < 0 || index >= bitmapCount) return 0;
    const TestBitmap* test = &testBitmaps[index];
    int found = test->installed ? readTestBitmap(test, bitmap) : readBuiltinBitmap(builtinBitmapFiles[index], bitmap);
    if (!found) return 0;
    bitmap->handle = bitmap;  // any non-null token: there is no object to free
    bitmapsHeld++;
    return 1;
}

void releaseBitmapResource(BitmapPixels* bitmap) {
    if (!bitmap->handle) return;
    bitmapsHeld--;
    *bitmap = BitmapPixels{};
}

void installTestBitmap(int32_t id, int32_t width, int32_t height, const void* pixels) {
    int32_t index = id - firstBitmapId;
    if (index < 0 || index >= bitmapCount) return;
    testBitmaps[index] = TestBitmap{1, width, height, pixels};
}

void removeTestBitmaps() {
    for (TestBitmap& test : testBitmaps) test = TestBitmap{};
}
