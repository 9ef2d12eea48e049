// The backdrop and the snow layer as the screen shows them: the background quad
// (half size 1 at depth 2.3 under the 45-degree projection) covers the middle
// 79 % of the 640 columns and a little more than the 480 rows; the snow layer
// (half size 2 at depth 3.8, the texture twice across and twice down) is added
// over everything from order 6 on, one tile every 305 pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/assets/bitmap_file.h"

namespace {

const int ScreenWidth = 640, ScreenHeight = 480;
const double tanHalf = std::tan(22.5 * 3.14159265358979 / 180);

std::vector<uint8_t> committed(const char* file) { return readWholeFile(std::string(ASSETS_DIR) + "/" + file); }

double linear(double srgb) { return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4); }
double relativeLuminance(double r, double g, double b) {
    return 0.2126 * linear(std::min(r, 1.0)) + 0.7152 * linear(std::min(g, 1.0)) + 0.0722 * linear(std::min(b, 1.0));
}

struct Rgb {
    double r, g, b;
};

Rgb texel(BitmapView picture, int column, int storedRow) {
    return {storedChannel(picture, column, storedRow, 2) / 255.0, storedChannel(picture, column, storedRow, 1) / 255.0,
            storedChannel(picture, column, storedRow, 0) / 255.0};
}

// The backdrop's texel under a screen pixel (sy counted from the bottom), or black outside the quad.
Rgb backdropAt(BitmapView backdrop, int sx, int sy) {
    const double halfHeight = 2.3 * tanHalf, halfWidth = halfHeight * 4 / 3;
    double column = (((sx + 0.5) / 320 - 1) * halfWidth + 1) / 2 * 256;
    double row = (1 - ((sy + 0.5) / 240 - 1) * halfHeight) / 2 * 256;  // stored top row first
    if (column < 0 || column >= 256 || row < 0 || row >= 256) return {0, 0, 0};
    return texel(backdrop, static_cast<int>(column), static_cast<int>(row));
}

// The snow layer's texel under a screen pixel when the layer has scrolled by `scroll` tiles.
Rgb snowAt(BitmapView dots, int sx, int sy, double scroll) {
    const double half = 3.8 * tanHalf, halfWidth = half * 4 / 3;
    double x = ((sx + 0.5) / 320 - 1) * halfWidth, y = ((sy + 0.5) / 240 - 1) * half;
    if (std::fabs(x) > 2 || std::fabs(y) > 2) return {0, 0, 0};
    double u = (x + 2) / 2, v = scroll + (y + 2) / 2;
    int column = static_cast<int>(std::floor(u * 256)) & 255, row = static_cast<int>(std::floor(v * 256)) & 255;
    return texel(dots, column, row);
}

double backdropLuminance(BitmapView backdrop, int sx, int sy) {
    Rgb c = backdropAt(backdrop, sx, sy);
    return relativeLuminance(c.r, c.g, c.b);
}

struct Pictures {
    std::vector<uint8_t> backdrop = committed("backdrop.bmp"), dots = committed("dots.bmp");
    BitmapView backdropView() const { return {&backdrop}; }
    BitmapView dotsView() const { return {&dots}; }
};

// Columns of the screen lit at half the centre's brightness or more: the whole
// width of the quad, framed by trees and snow rather than faded out.
TEST(BackdropOnScreen, LitAcrossTheQuad) {
    Pictures p;
    ASSERT_EQ(p.backdrop.size(), 196662u);
    std::vector<double> columns(ScreenWidth, 0.0);
    for (int sx = 0; sx < ScreenWidth; sx++)
        for (int sy = 0; sy < ScreenHeight; sy++) columns[sx] += backdropLuminance(p.backdropView(), sx, sy);
    double centre = 0;
    for (int sx = 288; sx < 352; sx++) centre += columns[sx] / 64;
    int lit = 0, covered = 0;
    for (int sx = 0; sx < ScreenWidth; sx++) {
        lit += columns[sx] >= centre / 2;
        covered += std::fabs((sx + 0.5) / 320 - 1) * 2.3 * tanHalf * 4 / 3 < 1;  // inside the quad
    }
    std::printf("lit columns %d of the %d the quad covers\n", lit, covered);
    EXPECT_GE(lit, covered - 4);
}

// A mean luminance for a projector, measured over the screen (the black sides included).
TEST(BackdropOnScreen, MeanLuminance) {
    Pictures p;
    ASSERT_EQ(p.backdrop.size(), 196662u);
    double sum = 0;
    for (int sx = 0; sx < ScreenWidth; sx++)
        for (int sy = 0; sy < ScreenHeight; sy++) sum += backdropLuminance(p.backdropView(), sx, sy);
    double mean = sum / (ScreenWidth * ScreenHeight);
    std::printf("mean luminance %.3f\n", mean);
    EXPECT_GE(mean, 0.05);
    EXPECT_LE(mean, 0.08);
}

// Detail in the snow at the bottom, away from the framing trees at the sides:
// in the lowest 80 rows' middle half, at least 8 % of the pixels step clearly
// (0.02 in linear terms) from a neighbour two pixels away (a plain snowfield
// with sparkle has half that).
TEST(BackdropOnScreen, DetailInTheLowerThird) {
    Pictures p;
    ASSERT_EQ(p.backdrop.size(), 196662u);
    auto detail = [&](int from, int to) {
        int steps = 0, count = 0;
        for (int sy = from; sy < to; sy++)
            for (int sx = 160; sx < 480; sx++, count++) {
                double here = backdropLuminance(p.backdropView(), sx, sy);
                steps += std::fabs(here - backdropLuminance(p.backdropView(), sx + 2, sy)) > 0.02 ||
                         std::fabs(here - backdropLuminance(p.backdropView(), sx, sy + 2)) > 0.02;
            }
        return static_cast<double>(steps) / count;
    };
    double lower = detail(0, 80);
    std::printf("detail at the bottom %.3f\n", lower);
    EXPECT_GE(lower, 0.08);
}

// The Escape hint (pure blue, added) reads as well over the picture and the
// falling snow as blue can: its worst tenth at 80 % or more of its ratio on black.
TEST(BackdropOnScreen, HintReadsWithTheSnowOn) {
    Pictures p;
    ASSERT_EQ(p.backdrop.size(), 196662u);
    ASSERT_EQ(p.dots.size(), 196662u);
    std::vector<double> ratios;
    for (int step = 0; step < 16; step++)
        for (int sy = 190; sy < 206; sy++)
            for (int sx = 165; sx < 165 + 22 * 10; sx++) {
                Rgb b = backdropAt(p.backdropView(), sx, sy), s = snowAt(p.dotsView(), sx, sy, step / 16.0);
                Rgb under = {b.r + s.r, b.g + s.g, b.b + s.b};
                double below = relativeLuminance(under.r, under.g, under.b);
                double text = relativeLuminance(under.r, under.g, under.b + 1);
                ratios.push_back((text + 0.05) / (below + 0.05));
            }
    std::sort(ratios.begin(), ratios.end());
    double worstTenth = ratios[ratios.size() / 10], onBlack = (relativeLuminance(0, 0, 1) + 0.05) / 0.05;
    std::printf("hint %.2f:1 at its worst tenth with the snow on (%.2f:1 on black)\n", worstTenth, onBlack);
    EXPECT_GE(worstTenth, 0.8 * onBlack);
}

}  // namespace
