// Checks a screenshot of the intro's 640x480 client area during the opening
// (order positions below 6) against a model of the frame built from the two
// pictures: the background quad at depth 2.3 under the 45-degree projection,
// sampled bilinearly, plus the six opening lines drawn with the glyph sheet
// and added in their colours. It finds the slide offset that fits best and
// checks the whole frame and every line's band against the model at that
// offset.
//
//   scene-shot-check backdrop.bmp font.bmp client.rgb
// client.rgb: 640x480 pixels, 8-bit red, green, blue, top row first.
// Prints "slide N" and the differences; exits 0 when the shot fits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "tools/support/playback.h"

namespace {

const int width = 640;
const int height = 480;

struct Bitmap {
    std::vector<uint8_t> bytes;
    const uint8_t* pixels = nullptr;  // blue, green, red; first stored row first
};

bool readBitmap(const char* path, Bitmap* bitmap) {
    bitmap->bytes = readFile(path);
    if (bitmap->bytes.size() != 54 + 196608) return false;
    bitmap->pixels = bitmap->bytes.data() + 54;
    return true;
}

double texel(const Bitmap& bitmap, int column, int row, int channel) {
    column &= 255;
    row &= 255;
    return bitmap.pixels[(row * 256 + column) * 3 + (2 - channel)];
}

// Linear filtering with repeat wrap at texture coordinates (s, t).
double sampleLinear(const Bitmap& bitmap, double s, double t, int channel) {
    double u = s * 256 - 0.5, v = t * 256 - 0.5;
    int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
    double fu = u - u0, fv = v - v0;
    double top = texel(bitmap, u0, v0, channel) * (1 - fu) + texel(bitmap, u0 + 1, v0, channel) * fu;
    double bottom = texel(bitmap, u0, v0 + 1, channel) * (1 - fu) + texel(bitmap, u0 + 1, v0 + 1, channel) * fu;
    return top * (1 - fv) + bottom * fv;
}

struct Image {
    std::vector<double> values = std::vector<double>(width * height * 3);
    double& at(int x, int glY, int channel) { return values[((height - 1 - glY) * width + x) * 3 + channel]; }
};

// The background quad: half size 1 at depth 2.3, t = 0 on its top edge.
void drawBackground(const Bitmap& backdrop, Image* image) {
    double halfHeight = 2.3 * (std::sqrt(2.0) - 1), halfWidth = halfHeight * 4 / 3;
    for (int glY = 0; glY < height; glY++) {
        double objectY = ((glY + 0.5) / 240 - 1) * halfHeight;
        for (int x = 0; x < width; x++) {
            double objectX = ((x + 0.5) / 320 - 1) * halfWidth;
            if (std::fabs(objectX) > 1 || std::fabs(objectY) > 1) continue;
            for (int c = 0; c < 3; c++)
                image->at(x, glY, c) = sampleLinear(backdrop, (objectX + 1) / 2, (1 - objectY) / 2, c);
        }
    }
}

struct Line {
    const char* text;
    int stop;  // -1: does not slide
    int x, y;
    bool ownColour;  // false: takes the colour of the line before
};

const Line openingLines[] = {
    {"At Glint Party 2003 :]", 200, 0, 1, true},
    {"And to all of you who contributed", 150, 0, 20, true},
    {"Presents...", -1, 260, 368, false},
    {"A X-Mas intro to greet you..", 170, 0, 348, false},
    {"Hollin - Mirel - Quorak - Belsk", 150, 0, 328, true},
    {"Merry X-Mas & Happy 2004!", 180, 0, 308, true},
};

int lineX(const Line& line, int slide) { return line.stop < 0 ? line.x : std::min(slide, line.stop); }

void lineColour(int index, int slide, double colour[3]) {
    if (index == 4 || index == 5) {
        colour[0] = 0;
    } else {
        int stop = index == 0 ? 200 : 150;  // rows 3 and 4 share the colour of row 2
        colour[0] = slide <= stop ? 0.1 : 0.02;
    }
    colour[1] = colour[2] = 1;
}

// Glyph quads one texel per pixel: quad pixel (i, j) shows texel (16 col + i, 16 (15 - row) + j).
void drawText(const Bitmap& font, const char* text, int x, int y, const double colour[3], Image* image) {
    for (int k = 0; text[k]; k++) {
        int glyph = text[k] - 32, column = glyph % 16, row = glyph / 16;
        for (int j = 0; j < 16; j++) {
            for (int i = 0; i < 16; i++) {
                int px = x + 10 * k + i, py = y + j;
                if (px < 0 || px >= width || py < 0 || py >= height) continue;
                for (int c = 0; c < 3; c++)
                    image->at(px, py, c) += texel(font, 16 * column + i, 16 * (15 - row) + j, c) * colour[c];
            }
        }
    }
}

Image modelFrame(const Image& background, const Bitmap& font, int slide) {
    Image image = background;
    for (int index = 0; index < 6; index++) {
        double colour[3];
        lineColour(index, slide, colour);
        const Line& line = openingLines[index];
        drawText(font, line.text, lineX(line, slide), line.y, colour, &image);
    }
    return image;
}

// Mean absolute difference per channel over the rows [bottom, top) of GL y.
double difference(const std::vector<uint8_t>& shot, Image& model, int bottom, int top) {
    double sum = 0;
    for (int glY = bottom; glY < top; glY++) {
        for (int x = 0; x < width; x++) {
            for (int c = 0; c < 3; c++) {
                double want = std::min(255.0, model.at(x, glY, c));
                sum += std::fabs(shot[((height - 1 - glY) * width + x) * 3 + c] - want);
            }
        }
    }
    return sum / ((top - bottom) * width * 3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: scene-shot-check backdrop.bmp font.bmp client.rgb\n");
        return 2;
    }
    Bitmap backdrop, font;
    if (!readBitmap(argv[1], &backdrop) || !readBitmap(argv[2], &font)) {
        std::fprintf(stderr, "cannot read the pictures\n");
        return 2;
    }
    std::vector<uint8_t> shot = readFile(argv[3]);
    if (shot.size() != static_cast<size_t>(width * height * 3)) {
        std::fprintf(stderr, "the shot is not 640x480 RGB\n");
        return 2;
    }
    Image background;
    drawBackground(backdrop, &background);

    int bestSlide = 0;
    double best = 1e9;
    for (int slide = 0; slide <= 260; slide++) {
        Image model = modelFrame(background, font, slide);
        double d = difference(shot, model, 0, height);
        if (d < best) best = d, bestSlide = slide;
    }
    Image model = modelFrame(background, font, bestSlide);
    double withoutText = difference(shot, background, 0, height);
    std::printf("slide %d\nframe difference %.2f (background alone %.2f)\n", bestSlide, best, withoutText);

    int failures = 0;
    if (best > 4) std::printf("FAIL: the frame differs from the model by %.2f on average\n", best), failures++;
    for (int index = 0; index < 6; index++) {
        const Line& line = openingLines[index];
        double fit = difference(shot, model, line.y, line.y + 16);
        double bare = difference(shot, background, line.y, line.y + 16);
        std::printf("\"%s\" at (%d, %d): difference %.2f, without it %.2f\n", line.text, lineX(line, bestSlide), line.y,
                    fit, bare);
        if (fit > 6 || fit * 3 > bare)
            std::printf("FAIL: line %d is not where and how the model draws it\n", index), failures++;
    }
    return failures ? 1 : 0;
}
