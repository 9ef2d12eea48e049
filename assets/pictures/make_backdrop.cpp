// Writes the background picture (resource 101): a moonlit winter night with a
// graded sky, an aurora, stars, the moon and its haze, a dark mountain and wood
// on the left, snow-capped mountains, snowy hills and a village with lit windows
// on the right, a fence, bushes, footprints and a snowman in the foreground, and
// snow drifts with tall pines framing the sides. The scene draws the first
// stored row at the top of the screen, so the rows are stored top row first. The
// texts of the intro are added over the picture, so it stays as dark under every
// line as the line's colour needs.
//   make-backdrop OUTPUT.bmp
#include <cmath>
#include <cstdio>

#include "assets/pictures/canvas.h"
#include "assets/pictures/shapes.h"

namespace {

const double pi = 3.14159265358979323846;

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double smooth(double edge0, double edge1, double v) {
    double t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// Heights (picture rows, growing downwards) of the three land layers at column x.
// The left mountain rises high and dark: the wood and the snow below it lie in
// its shadow, where the credits scroll.
double leftShadow(double x, double y) {
    double shade = 0.3 + 0.7 * smooth(140, 195, x);
    return shade + (1 - shade) * smooth(214, 232, y);  // the near bank comes out of it again
}

double mountainRidge(double x) {
    return 140 - 38 * smooth(160, 40, x) - 14 * std::pow(std::fabs(std::sin(x * 0.021 + 0.6)), 1.5) -
           7 * std::sin(x * 0.067 + 1.9) - 2.5 * std::sin(x * 0.23 + 0.3);
}
double hillRidge(double x) { return 180 + 8 * std::sin(x * 0.024 + 2.4) + 4 * std::sin(x * 0.071 + 0.5); }
double bankRidge(double x) { return 216 + 7 * std::sin(x * 0.017 + 0.9) + 2.5 * std::sin(x * 0.09 + 2.0); }

void paintSky(Canvas& canvas) {
    const Colour zenith = {0.06, 0.09, 0.24};
    const Colour middle = {0.1, 0.13, 0.3};
    const Colour horizon = {0.3, 0.29, 0.46};
    for (int y = 0; y < PictureSize; y++) {
        double t = y / 165.0;
        Colour c =
            t < 0.6 ? mixColour(zenith, middle, smooth(0, 0.6, t)) : mixColour(middle, horizon, smooth(0.6, 1, t));
        for (int x = 0; x < PictureSize; x++) pixelAt(canvas, x, y) = c;
    }
    // The moon lights a haze low over the mountains on the right.
    for (int y = 60; y < 180; y++)
        for (int x = 150; x < PictureSize; x++)
            addLight(canvas, x, y, {0.22, 0.22, 0.32}, smooth(170, 225, x) * std::exp(-std::pow((y - 122) / 28.0, 2)));
}

// Curtains of green light high up on the left, fading out towards the moon.
void paintAurora(Canvas& canvas) {
    for (int y = 0; y < 90; y++)
        for (int x = 0; x < PictureSize; x++) {
            double centre = 34 + 10 * std::sin(x * 0.035 + 0.7) + 4 * std::sin(x * 0.11);
            double band =
                std::exp(-std::pow((y - centre) / 9.0, 2)) + 0.5 * std::exp(-std::pow((y - centre - 14) / 16.0, 2));
            double rays = 0.8 + 0.2 * std::sin(x * 0.13 + 2 * std::sin(x * 0.031));
            double fade = smooth(215, 60, x) * smooth(-10, 40, x);
            addLight(canvas, x, y, {0.03, 0.21, 0.12}, band * rays * fade * 1.8);
        }
}

void paintStar(Canvas& canvas, double cx, double cy, double brightness, bool glint) {
    const Colour light = {0.85, 0.9, 1.0};
    for (int y = static_cast<int>(cy) - 3; y <= static_cast<int>(cy) + 3; y++)
        for (int x = static_cast<int>(cx) - 3; x <= static_cast<int>(cx) + 3; x++) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double amount = std::exp(-(dx * dx + dy * dy) / 0.35);
            if (glint)
                amount +=
                    0.35 * (std::exp(-dy * dy / 0.08 - dx * dx / 3.5) + std::exp(-dx * dx / 0.08 - dy * dy / 3.5));
            if (y >= 0 && y < PictureSize) addLight(canvas, x, y, light, amount * brightness);
        }
}

void paintStars(Canvas& canvas) {
    Random random = {0x5eed5a175ull};
    for (int i = 0; i < 230; i++) {
        double x = nextUniform(random) * PictureSize;
        double y = nextUniform(random) * 160;
        double b = nextUniform(random);
        double brightness = 0.15 + 0.55 * b * b * b;
        bool glint = i % 29 == 0;
        if (glint) brightness = 0.75;
        brightness *= smooth(165, 110, y);
        paintStar(canvas, x, y, brightness, glint);
    }
}

void paintMoon(Canvas& canvas) {
    const double cx = 200, cy = 34, radius = 12.5;
    for (int y = 0; y < PictureSize; y++)
        for (int x = 0; x < PictureSize; x++) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d > radius)
                addLight(canvas, x, y, {0.16, 0.17, 0.24},
                         std::exp(-(d - radius) / 11.0) * 0.9 + std::exp(-(d - radius) / 45.0) * 0.9);
        }
    const double craters[][3] = {{-4, -3, 3.2}, {3.5, 2.5, 2.4}, {-1.5, 5, 1.8}, {5, -5, 1.5}, {-6.5, 3, 1.4}};
    auto inside = [&](double x, double y) { return insideDisc(x, y, cx, cy, radius); };
    for (int y = 18; y < 52; y++)
        for (int x = 184; x < 216; x++) {
            double coverage = pixelCoverage(x, y, inside);
            if (coverage == 0) continue;
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            double limb = std::sqrt(clamp01(1 - (dx * dx + dy * dy) / (radius * radius)));
            Colour surface = mixColour({0.68, 0.68, 0.62}, {0.96, 0.95, 0.86}, 0.35 + 0.65 * limb);
            for (const auto& crater : craters)
                if (insideDisc(x + 0.5, y + 0.5, cx + crater[0], cy + crater[1], crater[2]))
                    surface = scaleColour(surface, 0.86);
            blendPixel(canvas, x, y, surface, coverage);
        }
}

// Land layer below a ridge: colour from the ridge down, lit at its crest.
template <class Ridge>
void paintLand(Canvas& canvas, const Ridge& ridge, Colour crest, Colour deep, double depth, double sparkle,
               bool shadowed = false) {
    for (int x = 0; x < PictureSize; x++) {
        double top = ridge(x + 0.5);
        double slope = ridge(x + 1.5) - ridge(x - 0.5);  // the moon is up right: slopes rising to the right are lit
        for (int y = static_cast<int>(top) - 1; y < PictureSize; y++) {
            auto inside = [&](double px, double py) { return py >= ridge(px); };
            double coverage = pixelCoverage(x, y, inside);
            if (coverage == 0) continue;
            double down = clamp01((y - top) / depth);
            Colour c = mixColour(crest, deep, smooth(0, 1, down));
            c = scaleColour(c, 1 + 0.5 * clamp01(-slope * 0.6) - 0.2 * clamp01(slope * 0.6));
            c = scaleColour(c, 0.96 + 0.08 * pixelHash(x, y, 11));
            if (pixelHash(x, y, 23) < sparkle) c = addColour(c, {0.25, 0.27, 0.3});
            if (shadowed) c = scaleColour(c, leftShadow(x + 0.5, y + 0.5));
            blendPixel(canvas, x, y, c, coverage);
        }
    }
}

// Moonlit snow on the mountains to the right of the hint, thinning down their flanks.
void paintSnowCaps(Canvas& canvas) {
    for (int x = 0; x < PictureSize; x++) {
        double weight = smooth(172, 200, x + 0.5);
        if (weight == 0) continue;
        double top = mountainRidge(x + 0.5);
        for (int y = static_cast<int>(top) - 1; y < static_cast<int>(top) + 30 && y < PictureSize; y++) {
            auto inside = [&](double px, double py) { return py >= mountainRidge(px); };
            double coverage = pixelCoverage(x, y, inside);
            if (coverage == 0) continue;
            double amount = weight * std::exp(-(y + 0.5 - top) / 9.0) * (0.75 + 0.25 * pixelHash(x, y, 31));
            blendPixel(canvas, x, y, {0.66, 0.7, 0.86}, coverage * amount);
        }
    }
}

struct House {
    double left, width, wall, roof;
    int windows;
    bool chimney;
};

void paintHouse(Canvas& canvas, const House& house) {
    double base = hillRidge(house.left + house.width / 2) + 3;
    double wallTop = base - house.wall;
    double apex = wallTop - house.roof;
    double right = house.left + house.width;
    const Colour wall = {0.09, 0.07, 0.09};
    const Colour roofSnow = {0.36, 0.39, 0.52};
    auto walls = [&](double x, double y) { return insideRect(x, y, house.left, wallTop, right, base + 6); };
    fillShape(canvas, house.left - 2, apex - 8, right + 2, base + 7, wall, walls);
    if (house.chimney) {
        auto chimney = [&](double x, double y) {
            return insideRect(x, y, right - 4.5, apex - 1, right - 2.5, wallTop);
        };
        fillShape(canvas, right - 6, apex - 3, right, wallTop, wall, chimney);
    }
    const double roofPoints[] = {house.left - 1.5, wallTop + 0.5, house.left + house.width / 2, apex,
                                 right + 1.5,      wallTop + 0.5};
    auto roof = [&](double x, double y) { return insidePolygon(x, y, roofPoints, 3); };
    fillShape(canvas, house.left - 2, apex - 1, right + 2, wallTop + 1, roofSnow, roof);
    const Colour lamp = {1.0, 0.72, 0.32};
    for (int w = 0; w < house.windows; w++) {
        double wx = house.left + house.width * (w + 0.5) / house.windows;
        double wy = wallTop + house.wall * 0.42;
        auto window = [&](double x, double y) { return insideRect(x, y, wx - 1.1, wy - 1.2, wx + 1.1, wy + 1.2); };
        fillShape(canvas, wx - 2, wy - 2, wx + 2, wy + 2, lamp, window);
        for (int y = static_cast<int>(wy) - 5; y <= static_cast<int>(wy) + 5; y++)
            for (int x = static_cast<int>(wx) - 5; x <= static_cast<int>(wx) + 5; x++) {
                double d = std::hypot(x + 0.5 - wx, y + 0.5 - wy);
                addLight(canvas, x, y, {0.5, 0.3, 0.1}, 0.22 * std::exp(-d / 1.8));
            }
    }
}

void paintChurch(Canvas& canvas, double left) {
    const double width = 11;
    double base = hillRidge(left + width / 2) + 3;
    const Colour wall = {0.08, 0.065, 0.085};
    auto body = [&](double x, double y) {
        const double spire[] = {left + 1, base - 20, left + 3.5, base - 33, left + 6, base - 20};
        return insideRect(x, y, left, base - 12, left + width, base + 6) ||
               insideRect(x, y, left + 1, base - 20, left + 6, base) || insidePolygon(x, y, spire, 3);
    };
    fillShape(canvas, left - 1, base - 35, left + width + 1, base + 7, wall, body);
    auto snow = [&](double x, double y) {
        const double roof[] = {left + 5.5, base - 12.5, left + 8.5, base - 16, left + width + 1, base - 11.5};
        return insidePolygon(x, y, roof, 3);
    };
    fillShape(canvas, left + 4, base - 17, left + width + 2, base - 11, {0.33, 0.36, 0.48}, snow);
    auto window = [&](double x, double y) {
        return insideEllipse(x, y, left + 3.5, base - 15.5, 0.9, 1.6) ||
               insideRect(x, y, left + 7, base - 8, left + 9, base - 4.5);
    };
    fillShape(canvas, left, base - 18, left + width, base - 3, {1.0, 0.78, 0.4}, window);
}

// A pine: stacked drooping tiers with snow on their upper edges.
void paintPine(Canvas& canvas, double cx, double base, double height, double shade) {
    const int tiers = height > 30 ? 5 : height > 15 ? 4 : 3;
    const double halfWidth = height * 0.33;
    const Colour needles = scaleColour({0.02, 0.07, 0.06}, shade);
    const Colour snow = scaleColour({0.42, 0.46, 0.6}, shade);
    const double trunk = height * 0.1;
    auto tierAt = [&](int i, double& apex, double& bottom, double& half) {
        double spanTop = base - height, spanBottom = base - trunk;
        double step = (spanBottom - spanTop) / (tiers + 1);
        apex = spanTop + i * step * 0.95;
        bottom = apex + step * 2.1;
        half = halfWidth * (0.4 + 0.6 * (i + 1) / tiers);
    };
    auto inside = [&](double x, double y) {
        if (insideRect(x, y, cx - height * 0.04 - 0.4, base - trunk - 1, cx + height * 0.04 + 0.4, base)) return true;
        for (int i = 0; i < tiers; i++) {
            double apex, bottom, half;
            tierAt(i, apex, bottom, half);
            double droop = 0.12 * (bottom - apex) * std::pow(std::fabs(x - cx) / half, 2);
            if (insideTriangle(x, y - droop, cx, apex, bottom, half)) return true;
        }
        return false;
    };
    auto snowy = [&](double x, double y) {
        if (!inside(x, y)) return false;
        for (int i = 0; i < tiers; i++) {
            double apex, bottom, half;
            tierAt(i, apex, bottom, half);
            double droop = 0.12 * (bottom - apex) * std::pow(std::fabs(x - cx) / half, 2);
            double edge = apex + (bottom - apex) * std::fabs(x - cx) / half + droop;
            double sag = 0.08 * (bottom - apex);
            if (y >= edge && y < edge + 0.9 + sag && std::fabs(x - cx) < half) return true;
        }
        return false;
    };
    int left = static_cast<int>(cx - halfWidth) - 2, right = static_cast<int>(cx + halfWidth) + 3;
    int top = static_cast<int>(base - height) - 2, bottom = static_cast<int>(base) + 1;
    fillShape(canvas, left, top, right, bottom, needles, inside);
    fillShape(canvas, left, top, right, bottom, snow, snowy);
}

void paintTreeRow(Canvas& canvas, uint64_t seed, int count, double left, double right, double minHeight,
                  double maxHeight, double shade, double (*ground)(double)) {
    Random random = {seed};
    for (int i = 0; i < count; i++) {
        double x = left + (right - left) * (i + nextUniform(random)) / count;
        double height = minHeight + (maxHeight - minHeight) * nextUniform(random);
        paintPine(canvas, x, ground(x) + 2.5, height, shade);
    }
}

void paintVillage(Canvas& canvas) {
    const House houses[] = {
        {128, 14, 8, 6, 2, true}, {146, 11, 7, 5, 1, false}, {176, 16, 9, 7, 2, true},
        {197, 12, 7, 6, 1, true}, {214, 15, 8, 6, 2, false}, {233, 10, 6, 5, 1, true},
    };
    paintChurch(canvas, 161);
    for (const House& house : houses) paintHouse(canvas, house);
}

// Soft blue-white haze along the mountains' feet.
void paintMist(Canvas& canvas) {
    for (int y = 130; y < 200; y++)
        for (int x = 0; x < PictureSize; x++) {
            double centre = hillRidge(x) - 4;
            addLight(canvas, x, y, {0.09, 0.1, 0.16},
                     std::exp(-std::pow((y - centre) / 7.0, 2)) * 0.3 * smooth(110, 170, x));
        }
}

// Snow drifts rising at both sides, so the picture's edges are framed by snow
// and the tall pines standing in it rather than faded out.
double driftRidge(double x) {
    double fromEdge = std::fmin(x, PictureSize - x);
    return 256 - 44 * std::exp(-fromEdge / 34.0) - 4 * std::sin(x * 0.11);
}

// The lower third: a path of footprints through the snow, a fence along the
// bank, snowy bushes and a snowman on the right, sparkle on the drifts.
void paintForeground(Canvas& canvas) {
    const Colour post = {0.16, 0.12, 0.12}, cap = {0.7, 0.74, 0.86};
    for (int i = 0; i < 15; i++) {
        double x = 150 + i * 7.5, base = bankRidge(x) + 10 + 0.02 * (x - 150) * (x - 150) / 10;
        auto stake = [&](double px, double py) { return insideRect(px, py, x - 0.8, base - 9, x + 0.8, base); };
        fillShape(canvas, static_cast<int>(x) - 2, static_cast<int>(base) - 11, static_cast<int>(x) + 3,
                  static_cast<int>(base) + 1, post, stake);
        auto snowCap = [&](double px, double py) { return insideEllipse(px, py, x, base - 9.2, 1.6, 0.9); };
        fillShape(canvas, static_cast<int>(x) - 3, static_cast<int>(base) - 12, static_cast<int>(x) + 4,
                  static_cast<int>(base) - 7, cap, snowCap);
        if (i + 1 < 15) {
            double next = 150 + (i + 1) * 7.5,
                   nextBase = bankRidge(next) + 10 + 0.02 * (next - 150) * (next - 150) / 10;
            auto rail = [&](double px, double py) {
                return insideSegment(px, py, x, base - 6, next, nextBase - 6, 0.45);
            };
            fillShape(canvas, static_cast<int>(x), static_cast<int>(std::fmin(base, nextBase)) - 8,
                      static_cast<int>(next) + 1, static_cast<int>(std::fmax(base, nextBase)) - 4, post, rail);
        }
    }
    // A snowman: three balls, a hat, coal eyes and a scarf.
    const double sx = 232, ground = driftRidge(232) - 22;
    const Colour snow = {0.78, 0.82, 0.94}, shade = {0.5, 0.55, 0.72};
    const double balls[3][3] = {{0, 0, 9}, {0, -13, 6.5}, {0, -23, 4.5}};
    for (const auto& ball : balls) {
        double cx = sx + ball[0], cy = ground + ball[1], r = ball[2];
        for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; y++)
            for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; x++) {
                auto inside = [&](double px, double py) { return insideDisc(px, py, cx, cy, r); };
                double coverage = pixelCoverage(x, y, inside);
                if (coverage == 0) continue;
                double lit =
                    clamp01(0.6 + 0.5 * ((x + 0.5 - cx) - (y + 0.5 - cy)) / r);  // moonlight from the upper right
                blendPixel(canvas, x, y, mixColour(shade, snow, lit), coverage);
            }
    }
    auto hat = [&](double px, double py) {
        return insideRect(px, py, sx - 3, ground - 33, sx + 3, ground - 26.5) ||
               insideRect(px, py, sx - 5, ground - 27, sx + 5, ground - 25.8);
    };
    fillShape(canvas, static_cast<int>(sx) - 6, static_cast<int>(ground) - 34, static_cast<int>(sx) + 7,
              static_cast<int>(ground) - 24, {0.05, 0.04, 0.06}, hat);
    auto scarf = [&](double px, double py) {
        return insideRect(px, py, sx - 5, ground - 19.5, sx + 5, ground - 17.5) ||
               insideRect(px, py, sx + 2, ground - 18, sx + 4, ground - 12);
    };
    fillShape(canvas, static_cast<int>(sx) - 6, static_cast<int>(ground) - 21, static_cast<int>(sx) + 6,
              static_cast<int>(ground) - 11, {0.75, 0.12, 0.1}, scarf);
    for (double eye : {-1.7, 1.7}) {
        auto coal = [&](double px, double py) { return insideDisc(px, py, sx + eye, ground - 24, 0.7); };
        fillShape(canvas, static_cast<int>(sx + eye) - 2, static_cast<int>(ground) - 26, static_cast<int>(sx + eye) + 2,
                  static_cast<int>(ground) - 22, {0.03, 0.03, 0.04}, coal);
    }
    // Footprints winding from the bottom edge up towards the village.
    Random random = {0xf007ull};
    for (int i = 0; i < 26; i++) {
        double t = i / 26.0, y = 254 - t * 34, x = 200 + 24 * std::sin(t * 4.2) + (i % 2 ? 2.2 : -2.2);
        auto print = [&](double px, double py) { return insideEllipse(px, py, x, y, 0.9 - 0.3 * t, 1.4 - 0.5 * t); };
        fillShape(canvas, static_cast<int>(x) - 2, static_cast<int>(y) - 2, static_cast<int>(x) + 3,
                  static_cast<int>(y) + 3, {0.3, 0.33, 0.48}, print);
        (void)nextUniform(random);
    }
    // Snowy bushes along the bank's foot on the right.
    for (int i = 0; i < 5; i++) {
        double cx = 170 + i * 15 + 4 * std::sin(i * 2.1), cy = bankRidge(cx) + 6;
        auto bush = [&](double px, double py) {
            return insideEllipse(px, py, cx, cy, 5 + i % 2, 3) || insideEllipse(px, py, cx + 3, cy - 2, 3, 2.2);
        };
        fillShape(canvas, static_cast<int>(cx) - 7, static_cast<int>(cy) - 6, static_cast<int>(cx) + 8,
                  static_cast<int>(cy) + 4, {0.06, 0.12, 0.1}, bush);
        auto cover = [&](double px, double py) {
            return insideEllipse(px, py, cx + 0.5, cy - 1.6, 4.5 + i % 2, 1.6) ||
                   insideEllipse(px, py, cx + 3, cy - 3.4, 2.6, 1.1);
        };
        fillShape(canvas, static_cast<int>(cx) - 7, static_cast<int>(cy) - 6, static_cast<int>(cx) + 8,
                  static_cast<int>(cy) + 2, {0.62, 0.66, 0.8}, cover);
    }
}

// Where the intro's texts stand the picture is kept as dark as each text
// colour needs: a soft-edged limit on the luminance under every line (green
// credits need the darkest ground of the cyan lines, the blue hint darker still).
struct TextArea {
    double left, top, right, bottom;  // picture columns and rows
    double limit;                     // highest luminance (0..1 of the stored value's luma) allowed
};

void keepTextsReadable(Canvas& canvas) {
    const TextArea areas[] = {
        {38, 49, 220, 82, 0.3},     // the opening's upper lines and the season line
        {14, 97, 144, 223, 0.17},   // the credits, moving up and down
        {46, 143, 168, 156, 0.05},  // the Escape hint
        {38, 229, 220, 256, 0.28},  // the opening's two lines at the bottom
    };
    const double feather = 14;
    for (int y = 0; y < PictureSize; y++)
        for (int x = 0; x < PictureSize; x++) {
            Colour& c = pixelAt(canvas, x, y);
            double luma = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b, scale = 1;
            for (const TextArea& a : areas) {
                double inside = smooth(a.left - feather, a.left, x + 0.5) *
                                smooth(a.right + feather, a.right, x + 0.5) * smooth(a.top - feather, a.top, y + 0.5) *
                                smooth(a.bottom + feather, a.bottom, y + 0.5);
                if (inside > 0 && luma > a.limit) scale = std::fmin(scale, 1 - inside * (1 - a.limit / luma));
            }
            c = scaleColour(c, scale);
        }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-backdrop OUTPUT.bmp\n");
        return 2;
    }
    Canvas canvas = makeCanvas({0, 0, 0});
    paintSky(canvas);
    paintAurora(canvas);
    paintStars(canvas);
    paintMoon(canvas);
    paintLand(canvas, mountainRidge, {0.08, 0.09, 0.16}, {0.04, 0.05, 0.11}, 22, 0);
    paintSnowCaps(canvas);
    paintTreeRow(canvas, 0xa11ce, 40, 0, 256, 5, 9, 0.5, mountainRidge);
    paintMist(canvas);
    paintLand(canvas, hillRidge, {0.74, 0.78, 0.92}, {0.52, 0.56, 0.72}, 30, 0.004, true);
    paintTreeRow(canvas, 0xb0b, 30, 0, 150, 16, 34, 0.5, hillRidge);  // a dark wood on the left, where the credits pass
    paintVillage(canvas);
    paintLand(canvas, bankRidge, {0.62, 0.66, 0.82}, {0.4, 0.44, 0.6}, 34, 0.006, true);
    paintLand(canvas, driftRidge, {0.8, 0.84, 0.96}, {0.62, 0.66, 0.82}, 30, 0.01);
    paintPine(canvas, 8, driftRidge(8) + 4, 96, 1.6);
    paintPine(canvas, 30, bankRidge(30) + 4, 58, 1.4);
    paintPine(canvas, 250, driftRidge(250) + 4, 90, 1.6);
    paintPine(canvas, 228, bankRidge(228) + 4, 44, 1.4);
    paintForeground(canvas);
    keepTextsReadable(canvas);
    if (!writeBmp(argv[1], canvas, StoredRows::TopFirst, 1.0)) {
        std::fprintf(stderr, "make-backdrop: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
