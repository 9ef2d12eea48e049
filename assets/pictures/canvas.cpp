/*
 * Keeps a square picture in floating-point colours and turns it into a .bmp file. Blends and added
 * light go through pixelAt, which gives a reference into the canvas, so they take effect in call
 * order. Colours may pass 1 while painting; writeBmp limits them at the end, through toByte, after
 * adding the dither.
 */
#include "assets/pictures/canvas.h"

#include <cmath>
#include <cstdio>

Canvas makeCanvas(Colour fill) {
    Canvas canvas;
    canvas.pixels.assign(PictureSize * PictureSize, fill);
    return canvas;
}

Colour& pixelAt(Canvas& canvas, int x, int y) {
    // The mask wraps because PictureSize is a power of two: -1 becomes 255 and 256 becomes 0.
    x &= PictureSize - 1;
    y &= PictureSize - 1;
    return canvas.pixels[y * PictureSize + x];
}

Colour mixColour(Colour a, Colour b, double amount) {
    return {a.r + (b.r - a.r) * amount, a.g + (b.g - a.g) * amount, a.b + (b.b - a.b) * amount};
}

Colour scaleColour(Colour a, double factor) { return {a.r * factor, a.g * factor, a.b * factor}; }

Colour addColour(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

void blendPixel(Canvas& canvas, int x, int y, Colour colour, double coverage) {
    Colour& pixel = pixelAt(canvas, x, y);
    pixel = mixColour(pixel, colour, coverage);
}

void addLight(Canvas& canvas, int x, int y, Colour colour, double amount) {
    Colour& pixel = pixelAt(canvas, x, y);
    pixel = addColour(pixel, scaleColour(colour, amount));
}

// Seed the state non-zero, since zero stays zero. The top 53 bits fit a double exactly, so the
// quotient never rounds up to 1.
double nextUniform(Random& random) {
    random.state ^= random.state >> 12;
    random.state ^= random.state << 25;
    random.state ^= random.state >> 27;
    uint64_t value = random.state * 2685821657736338717ull;
    return static_cast<double>(value >> 11) / 9007199254740992.0;
}

double pixelHash(int x, int y, uint32_t salt) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + salt * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return h / 4294967296.0;
}

namespace {

void putLittle(std::vector<uint8_t>& bytes, uint32_t value, int count) {
    for (int i = 0; i < count; i++) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The offset is in byte steps: 0.5 with no offset gives 127.5, stored as 128.
uint8_t toByte(double value, double offset) {
    double scaled = value * 255.0 + offset;
    if (scaled < 0) scaled = 0;
    if (scaled > 255) scaled = 255;
    return static_cast<uint8_t>(std::lround(scaled));
}

}  // namespace

int writeBmp(const char* path, const Canvas& canvas, StoredRows order, double dither) {
    const uint32_t imageSize = PictureSize * PictureSize * 3;
    std::vector<uint8_t> bytes;
    bytes.push_back('B');
    bytes.push_back('M');
    putLittle(bytes, 14 + 40 + imageSize, 4);
    putLittle(bytes, 0, 4);
    putLittle(bytes, 14 + 40, 4);
    putLittle(bytes, 40, 4);
    putLittle(bytes, PictureSize, 4);
    putLittle(bytes, PictureSize, 4);
    putLittle(bytes, 1, 2);
    putLittle(bytes, 24, 2);
    putLittle(bytes, 0, 4);  // BI_RGB
    putLittle(bytes, imageSize, 4);
    putLittle(bytes, 2835, 4);  // 72 dots per inch
    putLittle(bytes, 2835, 4);
    putLittle(bytes, 0, 4);
    putLittle(bytes, 0, 4);
    // A row takes 768 bytes, a multiple of four as the format requires, so no padding follows it.
    for (int stored = 0; stored < PictureSize; stored++) {
        // The positive height in the header means bottom row first, so a standard viewer shows a
        // TopFirst file upside down.
        int y = order == StoredRows::TopFirst ? stored : PictureSize - 1 - stored;
        for (int x = 0; x < PictureSize; x++) {
            const Colour& c = canvas.pixels[y * PictureSize + x];
            double offset = dither * (pixelHash(x, y, 7) - 0.5);
            bytes.push_back(toByte(c.b, offset));
            bytes.push_back(toByte(c.g, offset));
            bytes.push_back(toByte(c.r, offset));
        }
    }
    FILE* file = std::fopen(path, "wb");
    if (!file) return 0;
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing comes first, so the file is released even after a short write, and a failed flush
    // also counts. Returns 1 on success.
    return std::fclose(file) == 0 && written == bytes.size();
}
