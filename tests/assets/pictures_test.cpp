// The three pictures: the committed files are what the generators make, their
// headers are what the bitmap resources need, and each picture is laid out the
// way the scene reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/assets/bitmap_file.h"

namespace {

// The file name is used twice: to find the committed picture and to name the generator's temporary
// output.
struct PictureCase {
    const char* file;
    const char* generator;
};

const PictureCase pictures[] = {
    {"font.bmp", MAKE_FONT},
    {"backdrop.bmp", MAKE_BACKDROP},
    {"dots.bmp", MAKE_DOTS},
};

// A missing file gives an empty vector, which the size assertions in the tests then catch.
std::vector<uint8_t> committed(const char* file) { return readWholeFile(std::string(ASSETS_DIR) + "/" + file); }

TEST(Pictures, CommittedFilesAreWhatTheGeneratorsMake) {
    for (const PictureCase& picture : pictures) {
        std::vector<uint8_t> made = generatedBytes(picture.generator, picture.file);
        // Stops here because an empty result would compare equal to a missing committed file,
        // which also reads as empty.
        ASSERT_FALSE(made.empty()) << picture.generator;
        // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of both vectors.
        EXPECT_TRUE(made == committed(picture.file)) << picture.file << " differs: regenerate it";
        EXPECT_TRUE(made == generatedBytes(picture.generator, picture.file)) << picture.file << " is not repeatable";
    }
}

TEST(Pictures, HeadersDescribe256By256UncompressedBottomUp24Bit) {
    struct Field {
        size_t offset;
        int size;
        uint32_t value;
    };
    const Field fields[] = {
        {0, 2, 'B' | 'M' << 8}, {2, 4, 196662}, {10, 4, 54}, {14, 4, 40}, {18, 4, 256},
        {22, 4, 256},           {26, 2, 1},     {28, 2, 24}, {30, 4, 0},  {34, 4, 196608},
    };
    for (const PictureCase& picture : pictures) {
        std::vector<uint8_t> bytes = committed(picture.file);
        ASSERT_EQ(bytes.size(), 196662u) << picture.file;
        for (const Field& field : fields)
            EXPECT_EQ(littleValue(bytes, field.offset, field.size), field.value)
                << picture.file << " at " << field.offset;
    }
}

// Glyph i lies in column i % 16 and row i / 16 counted from the picture's top,
// whose rows are stored last.
int glyphPixel(BitmapView font, int glyph, int x, int y) {
    // For 'T', glyph 84 - 32 = 52, the cell is row 3, column 4; its top line y = 0 is stored row
    // 255 - 48 = 207, starting at column 64. Only green is read, which is enough for white ink.
    int storedRow = 255 - ((glyph / 16) * 16 + y);
    return storedChannel(font, (glyph % 16) * 16 + x, storedRow, 1);
}

// Bounds of the inked pixels inside one 16 by 16 cell, all inclusive.
struct InkBox {
    int count, left, right, top, bottom;
};

InkBox inkOf(BitmapView font, int glyph) {
    // The bounds start outside the cell so that the first inked pixel replaces them all. A blank
    // cell keeps count 0 and right -1, so a check on the bounds alone would accept it.
    InkBox box = {0, 16, -1, 16, -1};
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            if (glyphPixel(font, glyph, x, y) > 0) {
                box.count++;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST(FontSheet, LowerHalfRepeatsUpperHalf) {
    std::vector<uint8_t> bytes = committed("font.bmp");
    // The fixed pixel offsets below are valid only at this size, so the test must stop here on any
    // other.
    ASSERT_EQ(bytes.size(), 196662u);
    // Stored rows 0 to 127 are the lower half of the picture and 128 to 255 the upper half, so
    // glyph i and glyph i + 128 must be identical.
    for (int row = 0; row < 128; row++)
        ASSERT_TRUE(std::equal(bytes.begin() + 54 + row * 768, bytes.begin() + 54 + (row + 1) * 768,
                               bytes.begin() + 54 + (row + 128) * 768))
            << "stored row " << row;
}

TEST(FontSheet, TextGlyphsAreWhiteInkInsideTheAdvance) {
    std::vector<uint8_t> bytes = committed("font.bmp");
    ASSERT_EQ(bytes.size(), 196662u);
    BitmapView font = {&bytes};
    EXPECT_EQ(inkOf(font, 0).count, 0) << "the space is blank";
    // Glyphs 1 to 94 are character codes 33 to 126. Text lines step 10 pixels per character, so
    // ink must stay in columns 0 to 9 of the 16-wide cell or it would run into the next letter.
    for (int glyph = 1; glyph < 95; glyph++) {
        InkBox box = inkOf(font, glyph);
        EXPECT_GT(box.count, 0) << "code " << glyph + 32;
        EXPECT_LT(box.right, 10) << "code " << glyph + 32 << " reaches past the advance";
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                // The same cell mapping as glyphPixel, written out because all three channels are
                // needed here. Each pixel must be pure black or pure white, with no grey edges.
                int storedRow = 255 - ((glyph / 16) * 16 + y), column = (glyph % 16) * 16 + x;
                int blue = storedChannel(font, column, storedRow, 0);
                ASSERT_TRUE(blue == 0 || blue == 255) << "code " << glyph + 32;
                ASSERT_EQ(storedChannel(font, column, storedRow, 1), blue);
                ASSERT_EQ(storedChannel(font, column, storedRow, 2), blue);
            }
    }
}

TEST(FontSheet, GlyphsStandUprightFromThePicturesTop) {
    std::vector<uint8_t> bytes = committed("font.bmp");
    ASSERT_EQ(bytes.size(), 196662u);
    BitmapView font = {&bytes};
    // Three shapes that reveal a flipped cell: the caret has ink only in the upper half, the
    // underscore only in the lower half, and the T is wider at its top inked row than at its
    // bottom one.
    InkBox caret = inkOf(font, '^' - 32), underscore = inkOf(font, '_' - 32), letterT = inkOf(font, 'T' - 32);
    EXPECT_LT(caret.bottom, 8);
    EXPECT_GE(underscore.top, 8);
    int topWidth = 0, bottomWidth = 0;
    for (int x = 0; x < 16; x++) {
        // The comparison adds 0 or 1, so this counts inked pixels in the row.
        topWidth += glyphPixel(font, 'T' - 32, x, letterT.top) > 0;
        bottomWidth += glyphPixel(font, 'T' - 32, x, letterT.bottom) > 0;
    }
    EXPECT_GT(topWidth, bottomWidth) << "the bar of T is at the top of its cell";
}

TEST(FontSheet, PictureRowsHoldAGlyphInEveryCell) {
    std::vector<uint8_t> bytes = committed("font.bmp");
    ASSERT_EQ(bytes.size(), 196662u);
    BitmapView font = {&bytes};
    // Cells 95 to 127 lie beyond the text glyphs; each must hold at least 11 inked pixels, so none
    // is left empty.
    for (int glyph = 95; glyph < 128; glyph++) EXPECT_GT(inkOf(font, glyph).count, 10) << "cell " << glyph;
}

// Mean luminance of the backdrop under a text line: the background quad spans
// the middle 79 % of the width and a little more than the full height.
double meanUnderText(BitmapView backdrop, int x, int y, int characters, int height) {
    const double halfHeight = 2.3 * std::tan(22.5 * 3.14159265358979 / 180), halfWidth = halfHeight * 4 / 3;
    auto column = [&](double sx) { return ((sx / 320 - 1) * halfWidth + 1) / 2 * 256; };
    auto storedRow = [&](double sy) { return (1 - (sy / 240 - 1) * halfHeight) / 2 * 256; };
    int left = static_cast<int>(column(x)), right = static_cast<int>(column(x + 10 * characters + 6));
    int top = static_cast<int>(storedRow(y + height)), bottom = static_cast<int>(storedRow(y));
    double sum = 0;
    int count = 0;
    for (int row = std::max(top, 0); row <= std::min(bottom, 255); row++)
        for (int c = std::max(left, 0); c <= std::min(right, 255); c++, count++)
            sum += storedLuminance(backdrop, c, row);
    return sum / count;
}

TEST(Backdrop, StaysDarkWhereTheTextsGo) {
    std::vector<uint8_t> bytes = committed("backdrop.bmp");
    ASSERT_EQ(bytes.size(), 196662u);
    BitmapView backdrop = {&bytes};
    struct Line {
        int x, y, characters, height;
    };
    const Line lines[] = {
        {200, 1, 22, 16},   {150, 20, 33, 16},  {260, 368, 11, 16}, {170, 348, 28, 16},
        {100, 60, 24, 236}, {150, 328, 31, 16}, {180, 308, 25, 16}, {165, 190, 22, 16},
    };
    for (const Line& line : lines)
        EXPECT_LT(meanUnderText(backdrop, line.x, line.y, line.characters, line.height), 0.3) << "line at y " << line.y;
}

// Where a text line lies on the backdrop: the background quad spans the middle
// 79 % of the width and a little more than the full height.
struct TextBox {
    int left, right, top, bottom;  // picture columns and stored rows, inclusive
};

// Uses the same mapping as meanUnderText but returns the clamped box; a change to the projection
// has to be made in both.
TextBox boxUnderText(int x, int y, int characters, int height) {
    const double halfHeight = 2.3 * std::tan(22.5 * 3.14159265358979 / 180), halfWidth = halfHeight * 4 / 3;
    auto column = [&](double sx) { return ((sx / 320 - 1) * halfWidth + 1) / 2 * 256; };
    auto storedRow = [&](double sy) { return (1 - (sy / 240 - 1) * halfHeight) / 2 * 256; };
    return {std::max(static_cast<int>(column(x)), 0), std::min(static_cast<int>(column(x + 10 * characters + 6)), 255),
            std::max(static_cast<int>(storedRow(y + height)), 0), std::min(static_cast<int>(storedRow(y)), 255)};
}

double linear(double srgb) { return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4); }
double relativeLuminance(double r, double g, double b) {
    // Text is added to the backdrop, so a channel sum can pass 1; it is cut to 1 as the frame
    // buffer would do.
    return 0.2126 * linear(std::min(r, 1.0)) + 0.7152 * linear(std::min(g, 1.0)) + 0.0722 * linear(std::min(b, 1.0));
}

// Contrast (WCAG's ratio) of a text colour added onto the backdrop, against the
// backdrop, under a line: the figure for its brightest tenth of backdrop pixels.
double contrastUnderText(BitmapView backdrop, TextBox box, const double colour[3]) {
    std::vector<double> ratios;
    for (int row = box.top; row <= box.bottom; row++)
        for (int c = box.left; c <= box.right; c++) {
            double bg[3];
            // Stored order is blue, green, red; 2 - k turns it into red, green, blue to match the
            // colour array.
            for (int k = 0; k < 3; k++) bg[k] = storedChannel(backdrop, c, row, 2 - k) / 255.0;
            double under = relativeLuminance(bg[0], bg[1], bg[2]);
            // Adding the colours repeats the scene's additive blending, where source alpha is 1
            // and the destination is kept whole.
            double text = relativeLuminance(bg[0] + colour[0], bg[1] + colour[1], bg[2] + colour[2]);
            ratios.push_back((text + 0.05) / (under + 0.05));
        }
    // Sorted upwards, the entry a tenth of the way in is a ratio that about nine pixels in ten
    // reach. For the 115 by 9 box of the first line, 1035 ratios, that is index 103. Using the
    // minimum would let a single bright pixel decide. The box must not be empty.
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 10];
}

// Every text colour stands out from the backdrop where its line sits: 4.5:1, or
// for the pure blue hint (whose ratio even on black is 2.44:1) 80 % of what black would give.
TEST(Backdrop, TextColoursKeepTheirContrast) {
    std::vector<uint8_t> bytes = committed("backdrop.bmp");
    ASSERT_EQ(bytes.size(), 196662u);
    BitmapView backdrop = {&bytes};
    struct Line {
        const char* name;
        int x, y, characters, height;
        double colour[3];
    };
    const Line lines[] = {
        {"party", 200, 1, 22, 16, {0.02, 1, 1}},      {"contributed", 150, 20, 33, 16, {0.02, 1, 1}},
        {"presents", 260, 368, 11, 16, {0.02, 1, 1}}, {"greet", 170, 348, 28, 16, {0.02, 1, 1}},
        {"credits", 100, 60, 24, 236, {0, 0.7, 0}},   {"greetings", 150, 328, 31, 16, {0, 1, 1}},
        {"season", 180, 308, 25, 16, {0, 1, 1}},      {"escape", 165, 190, 22, 16, {0, 0, 1}},
    };
    for (const Line& line : lines) {
        double onBlack = (relativeLuminance(line.colour[0], line.colour[1], line.colour[2]) + 0.05) / 0.05;
        double wanted = std::min(4.5, 0.8 * onBlack);
        double ratio =
            contrastUnderText(backdrop, boxUnderText(line.x, line.y, line.characters, line.height), line.colour);
        std::printf("contrast %-12s %5.2f:1 (at least %.2f)\n", line.name, ratio, wanted);
        EXPECT_GE(ratio, wanted) << line.name;
    }
}

// The sides are framed by snow and pines, not faded out: the outermost columns
// keep at least half the light of the columns inside them, and their lowest
// rows are snow.
TEST(Backdrop, OuterColumnsAreFramedNotFaded) {
    std::vector<uint8_t> bytes = committed("backdrop.bmp");
    ASSERT_EQ(bytes.size(), 196662u);
    BitmapView backdrop = {&bytes};
    double edge = 0, inner = 0, edgeSnow = 0;
    for (int row = 0; row < 256; row++) {
        edge += storedLuminance(backdrop, 0, row) + storedLuminance(backdrop, 255, row);
        inner += storedLuminance(backdrop, 40, row) + storedLuminance(backdrop, 215, row);
        if (row >= 240) edgeSnow += storedLuminance(backdrop, 0, row) + storedLuminance(backdrop, 255, row);
    }
    EXPECT_GT(edge, 0.5 * inner);
    EXPECT_GT(edgeSnow / 32, 0.5);
}

// The aurora is plain to see: high in the sky on the left it is clearly green.
TEST(Backdrop, AuroraShows) {
    std::vector<uint8_t> bytes = committed("backdrop.bmp");
    ASSERT_EQ(bytes.size(), 196662u);
    BitmapView backdrop = {&bytes};
    int greenest = 0;
    for (int row = 10; row < 80; row++)
        for (int x = 30; x < 150; x++)
            greenest = std::max(
                greenest, storedChannel(backdrop, x, row, 1) -
                              std::max(storedChannel(backdrop, x, row, 2), storedChannel(backdrop, x, row, 0) / 2));
    EXPECT_GT(greenest, 40);
}

// Checks the orientation: the backdrop's first stored rows are its top, the opposite of the font
// sheet. Doubling the sky mean demands that rows 64 to 95 are less than half as bright as rows 232
// to 255; the divisors differ because the bands have 32 and 24 rows.
TEST(Backdrop, FirstStoredRowsAreTheSkyAtTheTop) {
    std::vector<uint8_t> bytes = committed("backdrop.bmp");
    ASSERT_EQ(bytes.size(), 196662u);
    BitmapView backdrop = {&bytes};
    double sky = 0, snow = 0;
    for (int x = 0; x < 256; x++) {
        for (int row = 64; row < 96; row++) sky += storedLuminance(backdrop, x, row);
        for (int row = 232; row < 256; row++) snow += storedLuminance(backdrop, x, row);
    }
    EXPECT_LT(sky / (256 * 32) * 2, snow / (256 * 24));
}

TEST(SnowLayer, ScatteredLightDotsOnBlackThatTileWithoutASeam) {
    std::vector<uint8_t> bytes = committed("dots.bmp");
    ASSERT_EQ(bytes.size(), 196662u);
    BitmapView dots = {&bytes};
    double mean = 0;
    int bright = 0;
    for (int row = 0; row < 256; row++)
        for (int x = 0; x < 256; x++) {
            double value = storedLuminance(dots, x, row);
            mean += value;
            bright += value > 0.9;
        }
    // The two limits work together: a low mean keeps the layer mostly black, and more than 50
    // near-white pixels prove that there are flakes on it.
    EXPECT_LT(mean / 65536, 0.1);
    EXPECT_GT(bright, 50);
    // Light continues across the wrap-around edges as it does between inner neighbours:
    // a flake cut at an edge would leave the pixels across the seam uncorrelated.
    double inner = 0, seam = 0;
    // Multiplies the luminance of neighbouring pixels, across and down. Such a product is large
    // only when both are lit, so a flake cut off at an edge adds almost nothing to seam.
    for (int i = 0; i < 256; i++) {
        for (int k = 0; k < 255; k++)
            inner += storedLuminance(dots, k, i) * storedLuminance(dots, k + 1, i) +
                     storedLuminance(dots, i, k) * storedLuminance(dots, i, k + 1);
        seam += storedLuminance(dots, 255, i) * storedLuminance(dots, 0, i) +
                storedLuminance(dots, i, 255) * storedLuminance(dots, i, 0);
    }
    // There are 255 inner neighbour positions per line but one seam, so inner is divided by 255 to
    // compare like with like. The factor 0.4 allows for chance in how many flakes happen to cross
    // the edge.
    EXPECT_GT(seam, 0.4 * inner / 255) << "inner mean " << inner / 255;
}

// Flakes found as groups of lit pixels (8-neighbour, across the wrap-around).
struct Flake {
    int pixels;
    double peak;
};

std::vector<Flake> flakesOf(BitmapView dots) {
    std::vector<int> seen(65536, 0);
    std::vector<Flake> flakes;
    for (int start = 0; start < 65536; start++) {
        if (seen[start] || storedLuminance(dots, start % 256, start / 256) <= 0.15) continue;
        Flake flake = {0, 0};
        std::vector<int> stack = {start};
        seen[start] = 1;
        while (!stack.empty()) {
            int at = stack.back();
            stack.pop_back();
            double value = storedLuminance(dots, at % 256, at / 256);
            flake.pixels++;
            flake.peak = std::max(flake.peak, value);
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int next = ((at / 256 + dy) & 255) * 256 + ((at % 256 + dx) & 255);
                    if (!seen[next] && storedLuminance(dots, next % 256, next / 256) > 0.15)
                        seen[next] = 1, stack.push_back(next);
                }
        }
        flakes.push_back(flake);
    }
    return flakes;
}

// Three depths of flakes: small, medium and large ones, each in numbers, and
// the larger the brighter (the near ones catch more light).
TEST(SnowLayer, FlakesOfThreeSizes) {
    std::vector<uint8_t> bytes = committed("dots.bmp");
    ASSERT_EQ(bytes.size(), 196662u);
    struct Size {
        int fewest, most, count;
        double peak;
    };
    Size sizes[3] = {{1, 3, 0, 0}, {4, 9, 0, 0}, {10, 60, 0, 0}};
    for (const Flake& f : flakesOf({&bytes}))
        for (Size& size : sizes)
            if (f.pixels >= size.fewest && f.pixels <= size.most) size.count++, size.peak += f.peak;
    for (int k = 0; k < 3; k++) {
        std::printf("flakes of %d-%d pixels: %d, mean peak %.2f\n", sizes[k].fewest, sizes[k].most, sizes[k].count,
                    sizes[k].count ? sizes[k].peak / sizes[k].count : 0);
        EXPECT_GE(sizes[k].count, 12) << "size " << k;
    }
    EXPECT_LT(sizes[0].peak / sizes[0].count, sizes[1].peak / sizes[1].count);
    EXPECT_LT(sizes[1].peak / sizes[1].count, sizes[2].peak / sizes[2].count);
}

// No grid and no repeat inside the tile: the light, in blocks of 4 x 4 pixels,
// matches itself at no shift across the tile (beyond a flake's own reach).
TEST(SnowLayer, NoGridAndNoRepeatInsideTheTile) {
    std::vector<uint8_t> bytes = committed("dots.bmp");
    ASSERT_EQ(bytes.size(), 196662u);
    BitmapView dots = {&bytes};
    const int n = 64;
    std::vector<double> blocks(n * n, 0.0);
    for (int row = 0; row < 256; row++)
        for (int x = 0; x < 256; x++) blocks[(row / 4) * n + x / 4] += storedLuminance(dots, x, row);
    double mean = 0;
    for (double b : blocks) mean += b / (n * n);
    double variance = 0;
    for (double& b : blocks) b -= mean, variance += b * b;
    double worst = 0;
    for (int dy = 0; dy < n; dy++)
        for (int dx = 0; dx < n; dx++) {
            int ry = std::min(dy, n - dy), rx = std::min(dx, n - dx);
            if (rx <= 1 && ry <= 1) continue;
            double sum = 0;
            for (int y = 0; y < n; y++)
                for (int x = 0; x < n; x++) sum += blocks[y * n + x] * blocks[((y + dy) % n) * n + (x + dx) % n];
            worst = std::max(worst, sum / variance);
        }
    std::printf("largest self-match inside the tile %.2f\n", worst);
    EXPECT_LT(worst, 0.3);
}

}  // namespace
