// Writes the snow layer (resource 102): soft white flakes at three depths
// (small and dim, medium, large and bright) on black. The layer repeats across and scrolls down the screen, so
// every flake is drawn with wrap-around and the picture tiles without a seam.
//   make-dots OUTPUT.bmp
#include <cmath>
#include <cstdio>
#include <vector>

#include "assets/pictures/canvas.h"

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
    // Three depths of flakes: many small dim ones far away, fewer medium ones and
    // a few large bright ones near by. Each lands at a random spot at least a
    // few pixels from every flake before it (distances measured across the
    // wrap-around), so the field has neither clumps nor a grid.
    struct Depth {
        int count;
        double radius, spread, dim, bright, spacing;
    };
    const Depth depths[] = {
        {230, 0.5, 0.1, 0.3, 0.45, 5}, {80, 1.05, 0.15, 0.55, 0.75, 9}, {22, 1.9, 0.25, 0.85, 1.0, 16}};
    struct Placed {
        double x, y;
    };
    std::vector<Placed> placed;
    Random random = {0xf1a4e5ull};
    for (const Depth& depth : depths)
        for (int i = 0; i < depth.count; i++) {
            double x = 0, y = 0;
            for (int attempt = 0; attempt < 200; attempt++) {
                x = nextUniform(random) * PictureSize, y = nextUniform(random) * PictureSize;
                bool clear = true;
                for (const Placed& other : placed) {
                    double dx = std::fabs(x - other.x), dy = std::fabs(y - other.y);
                    dx = std::fmin(dx, PictureSize - dx), dy = std::fmin(dy, PictureSize - dy);
                    clear = clear && dx * dx + dy * dy >= depth.spacing * depth.spacing;
                }
                if (clear) break;
            }
            placed.push_back({x, y});
            double radius = depth.radius + depth.spread * (2 * nextUniform(random) - 1);
            double brightness = depth.dim + (depth.bright - depth.dim) * nextUniform(random);
            paintFlake(canvas, x, y, radius, brightness);
        }
    clampLight(canvas);
    if (!writeBmp(argv[1], canvas, StoredRows::BottomFirst, 0)) {
        std::fprintf(stderr, "make-dots: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
