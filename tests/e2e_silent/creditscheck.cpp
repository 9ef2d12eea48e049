// Tells whether a screenshot of the intro's 640x480 client area shows the five
// credit lines: it counts the pixels of their green, (0, 0.7, 0) added to the
// picture, in the band they sway through (x 100 to 340, text heights 60 to
// 312), where nothing else of the show is green. The background's faint
// green sky and the white snow stay far below the threshold.
//
//   credits-check client.rgb
// client.rgb: 640x480 pixels, 8-bit red, green, blue, top row first.
// Prints "credit pixels N" and exits 0 when the lines are there, 1 when not,
// 2 when the file cannot be read.
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

const int width = 640;
const int height = 480;
// Text space is y upwards from the bottom; the lines reach from 130 - 70 to
// 210 + 70 + 16 (the glyph height).
const int left = 96, right = 344;
const int top = height - 312, bottom = height - 56;
// A glyph pixel adds 0.7 x 255 to green alone; a lead of 60 over the background's
// red and blue counts, which no pixel of the picture or the snow reaches. The
// five lines hold about 2,190 such pixels; half of them is enough.
const int greenLead = 60;
const int needed = 1000;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: credits-check client.rgb\n");
        return 2;
    }
    FILE* file = std::fopen(argv[1], "rb");
    std::vector<uint8_t> pixels(width * height * 3);
    if (!file || std::fread(pixels.data(), 1, pixels.size(), file) != pixels.size()) {
        std::fprintf(stderr, "credits-check: cannot read %s\n", argv[1]);
        if (file) std::fclose(file);
        return 2;
    }
    std::fclose(file);
    int count = 0;
    for (int y = top; y < bottom; y++) {
        for (int x = left; x < right; x++) {
            const uint8_t* p = &pixels[(y * width + x) * 3];
            int brighter = p[0] > p[2] ? p[0] : p[2];
            if (p[1] - brighter >= greenLead) count++;
        }
    }
    std::printf("credit pixels %d (the lines need %d)\n", count, needed);
    return count >= needed ? 0 : 1;
}
