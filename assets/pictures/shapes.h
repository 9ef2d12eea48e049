// Point-in-shape tests on continuous picture coordinates, combined by the
// generators into inside(x, y) predicates for fillShape.
#pragma once

bool insideDisc(double x, double y, double cx, double cy, double radius);
bool insideEllipse(double x, double y, double cx, double cy, double rx, double ry);
bool insideRing(double x, double y, double cx, double cy, double inner, double outer);
bool insideRect(double x, double y, double left, double top, double right, double bottom);
// A segment with round ends and the given half width.
bool insideSegment(double x, double y, double x0, double y0, double x1, double y1, double halfWidth);
// A polygon of count points (x, y pairs), even-odd rule.
bool insidePolygon(double x, double y, const double* points, int count);
// A triangle with its apex at (apexX, apexY) and a horizontal base below it.
bool insideTriangle(double x, double y, double apexX, double apexY, double baseY, double halfBase);
// A star of the given number of points, outer and inner radius, first point upwards.
bool insideStar(double x, double y, double cx, double cy, int points, double outer, double inner);
// A six-armed snowflake: arms of the given length and half width, a pair of side
// branches at each of the fractions branchAt[0..branchCount) with lengths branchLength[].
struct SnowflakeDesign {
    double armLength, halfWidth;
    int branchCount;
    double branchAt[3], branchLength[3];
    double centreRadius;
};
bool insideSnowflake(double x, double y, double cx, double cy, const SnowflakeDesign& design);
