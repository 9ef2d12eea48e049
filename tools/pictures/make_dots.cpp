// Writes the snow layer (resource 102): soft white flakes of varied size and
// brightness on black. The layer repeats across and scrolls down the screen, so
// every flake is drawn with wrap-around and the picture tiles without a seam.
//   make-dots OUTPUT.bmp
#include <cmath>
#include <cstdio>

#include "tools/pictures/canvas.h"

namespace {

// A soft disc: full light inside radius - 0.5, fading to nothing at radius + 0.5.
void paintFlake(Canvas& canvas, double cx, double cy, double radius, double brightness) {
    const Colour white = {1, 1, 1};
    int reach = static_cast<int>(radius + 2);
    int left = static_cast<int>(std::floor(cx)), top = static_cast<int>(std::floor(cy));
    for (int y = top - reach; y <= top + reach; y++)
        for (int x = left - reach; x <= left + reach; x++) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            double core = d < radius - 0.5 ? 1 : d > radius + 0.5 ? 0 : radius + 0.5 - d;
            double halo = 0.18 * std::exp(-d * d / (radius * radius + 1.0));
            addLight(canvas, x, y, white, (core + halo) * brightness);  // coordinates wrap
        }
}

void clampLight(Canvas& canvas) {
    for (Colour& c : canvas.pixels) {
        c.r = c.r > 1 ? 1 : c.r;
        c.g = c.g > 1 ? 1 : c.g;
        c.b = c.b > 1 ? 1 : c.b;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-dots OUTPUT.bmp\n");
        return 2;
    }
    Canvas canvas = makeCanvas({0, 0, 0});
    Random random = {0xf1a4e5ull};
    for (int i = 0; i < 300; i++) {
        double x = nextUniform(random) * PictureSize;
        double y = nextUniform(random) * PictureSize;
        double size = nextUniform(random);
        double radius = 0.45 + 1.9 * size * size * size;  // mostly small flakes, a few large ones
        double brightness = 0.35 + 0.65 * nextUniform(random);
        paintFlake(canvas, x, y, radius, brightness);
    }
    clampLight(canvas);
    if (!writeBmp(argv[1], canvas, StoredRows::BottomFirst, 0)) {
        std::fprintf(stderr, "make-dots: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
