/*
 * Decides whether a single point lies in a shape, by arithmetic alone and with no state kept
 * between calls. Rings and round-ended segments come down to the disc test, stars to the polygon
 * test, and snowflakes to one disc and a set of segments. Since y grows downwards, the angle -pi /
 * 2 points up.
 */
#include "assets/pictures/shapes.h"

#include <cmath>

namespace {
const double pi = 3.14159265358979323846;
}

bool insideDisc(double x, double y, double cx, double cy, double radius) {
    double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy <= radius * radius;
}

bool insideEllipse(double x, double y, double cx, double cy, double rx, double ry) {
    double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

bool insideRing(double x, double y, double cx, double cy, double inner, double outer) {
    return insideDisc(x, y, cx, cy, outer) && !insideDisc(x, y, cx, cy, inner);
}

// Left and top edges count as inside, right and bottom do not, so rectangles that share an edge
// neither overlap nor leave a gap.
bool insideRect(double x, double y, double left, double top, double right, double bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

bool insideSegment(double x, double y, double x0, double y0, double x1, double y1, double halfWidth) {
    double dx = x1 - x0, dy = y1 - y0;
    double lengthSquared = dx * dx + dy * dy;
    // t is the place along the segment nearest the point, 0 at the start and 1 at the end.
    // Clamping it gives the round ends, and a segment of no length becomes a disc.
    double t = lengthSquared > 0 ? ((x - x0) * dx + (y - y0) * dy) / lengthSquared : 0;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    return insideDisc(x, y, x0 + t * dx, y0 + t * dy, halfWidth);
}

bool insidePolygon(double x, double y, const double* points, int count) {
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        double xi = points[2 * i], yi = points[2 * i + 1];
        double xj = points[2 * j], yj = points[2 * j + 1];
        // Counts the edges crossed by a ray going right; an odd count means inside. The first test
        // skips horizontal edges, so yj - yi is not zero in the division.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

bool insideTriangle(double x, double y, double apexX, double apexY, double baseY, double halfBase) {
    if (y < apexY || y > baseY) return false;
    double half = halfBase * (y - apexY) / (baseY - apexY);
    return x >= apexX - half && x <= apexX + half;
}

bool insideStar(double x, double y, double cx, double cy, int points, double outer, double inner) {
    // Room for 32 corners. A star uses two per point, outer and inner in turn, so points may be at
    // most 16.
    double corners[2 * 32];
    for (int i = 0; i < 2 * points; i++) {
        double angle = -pi / 2 + i * pi / points;
        double radius = (i % 2) ? inner : outer;
        corners[2 * i] = cx + radius * std::cos(angle);
        corners[2 * i + 1] = cy + radius * std::sin(angle);
    }
    return insidePolygon(x, y, corners, 2 * points);
}

// branchCount may be at most 3, the size of the branch arrays. Branches lean 60 degrees from their
// arm towards the tip, one on either side, and share the arm's half width.
bool insideSnowflake(double x, double y, double cx, double cy, const SnowflakeDesign& design) {
    if (design.centreRadius > 0 && insideDisc(x, y, cx, cy, design.centreRadius)) return true;
    for (int arm = 0; arm < 6; arm++) {
        double angle = -pi / 2 + arm * pi / 3;
        double ux = std::cos(angle), uy = std::sin(angle);
        double tipX = cx + design.armLength * ux, tipY = cy + design.armLength * uy;
        if (insideSegment(x, y, cx, cy, tipX, tipY, design.halfWidth)) return true;
        for (int b = 0; b < design.branchCount; b++) {
            double baseX = cx + design.branchAt[b] * design.armLength * ux;
            double baseY = cy + design.branchAt[b] * design.armLength * uy;
            for (int side = -1; side <= 1; side += 2) {
                double branchAngle = angle + side * pi / 3;
                double endX = baseX + design.branchLength[b] * std::cos(branchAngle);
                double endY = baseY + design.branchLength[b] * std::sin(branchAngle);
                if (insideSegment(x, y, baseX, baseY, endX, endY, design.halfWidth)) return true;
            }
        }
    }
    return false;
}
