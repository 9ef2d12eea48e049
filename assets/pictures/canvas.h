// A 256x256 picture of double-precision colours, the drawing helpers that the
// three picture generators share, and the writer of the .bmp files.
// Row 0 of a canvas is the top row of the picture as one looks at it.
#pragma once
#include <cstdint>
#include <vector>

const int PictureSize = 256;
const int Supersampling = 4;

struct Colour {
    double r, g, b;
};

struct Canvas {
    std::vector<Colour> pixels;  // PictureSize x PictureSize, row by row from the top
};

// Which picture row the .bmp stores first.
enum class StoredRows { BottomFirst, TopFirst };

Canvas makeCanvas(Colour fill);
Colour& pixelAt(Canvas& canvas, int x, int y);
Colour mixColour(Colour a, Colour b, double amount);
Colour scaleColour(Colour a, double factor);
Colour addColour(Colour a, Colour b);

// Blends a colour over a pixel by the given coverage (0..1); coordinates wrap around.
void blendPixel(Canvas& canvas, int x, int y, Colour colour, double coverage);
// Adds light to a pixel; coordinates wrap around.
void addLight(Canvas& canvas, int x, int y, Colour colour, double amount);

// Fraction of a pixel's Supersampling x Supersampling sample points for which inside(x, y) holds.
template <class Inside>
double pixelCoverage(int x, int y, const Inside& inside) {
    int hits = 0;
    for (int j = 0; j < Supersampling; j++)
        for (int i = 0; i < Supersampling; i++)
            if (inside(x + (i + 0.5) / Supersampling, y + (j + 0.5) / Supersampling)) hits++;
    return static_cast<double>(hits) / (Supersampling * Supersampling);
}

// Paints the anti-aliased shape given by inside(x, y) over the pixels of a box.
template <class Inside>
void fillShape(Canvas& canvas, int left, int top, int right, int bottom, Colour colour, const Inside& inside) {
    for (int y = top; y < bottom; y++)
        for (int x = left; x < right; x++) {
            double coverage = pixelCoverage(x, y, inside);
            if (coverage > 0) blendPixel(canvas, x, y, colour, coverage);
        }
}

// Deterministic pseudo-random numbers (xorshift64*), so every run draws the same picture.
struct Random {
    uint64_t state;
};
double nextUniform(Random& random);  // [0, 1)
// A repeatable value in [0, 1) for a pixel, used for dithering and texture.
double pixelHash(int x, int y, uint32_t salt);

// Writes a 24-bit uncompressed .bmp: 14-byte file header, 40-byte info header
// (256 x +256, 1 plane, BI_RGB, image size 196608), then BGR rows. Colours are
// clamped to 0..1 and rounded; dither adds up to +-0.5 of a step per pixel.
int writeBmp(const char* path, const Canvas& canvas, StoredRows order, double dither);
