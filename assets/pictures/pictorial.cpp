// Each picture glyph is a white silhouette drawn anti-aliased in the local
// coordinates of its 16 x 16 cell (0..16 across and down, centre 8, 8).
#include "assets/pictures/pictorial.h"

#include "assets/pictures/shapes.h"

namespace {

// A plain function pointer, so that one table can hold the shapes in cell order. A shape gets
// coordinates local to its cell, with y growing downwards, and returns true where there is ink.
typedef bool (*GlyphShape)(double x, double y);

bool snowflakeBranched(double x, double y) {
    return insideSnowflake(x, y, 8, 8, {6.8, 0.55, 2, {0.45, 0.75, 0}, {2.6, 1.6, 0}, 1.2});
}
bool snowflakeTipped(double x, double y) {
    return insideSnowflake(x, y, 8, 8, {6.6, 0.6, 1, {0.8, 0, 0}, {2.0, 0, 0}, 0}) || insideRing(x, y, 8, 8, 1.4, 2.4);
}
// Three branch pairs use up all the slots of branchAt and branchLength.
bool snowflakeFern(double x, double y) {
    return insideSnowflake(x, y, 8, 8, {7.0, 0.45, 3, {0.3, 0.55, 0.8}, {1.8, 2.2, 1.2}, 0});
}
bool snowflakeStubby(double x, double y) {
    return insideSnowflake(x, y, 8, 8, {5.5, 0.9, 1, {0.55, 0, 0}, {2.2, 0, 0}, 2.0});
}
bool snowflakeSmall(double x, double y) {
    return insideSnowflake(x, y, 8, 8, {4.2, 0.5, 1, {0.6, 0, 0}, {1.5, 0, 0}, 0.9});
}
// The dots sit about 6.4 from the centre with radius 1.1, so they begin near 5.3. The arms end at
// 5.2 + 0.5 = 5.7, and this small overlap joins dots and arms. Moving either one means checking
// the other.
bool snowflakeDotted(double x, double y) {
    if (insideSnowflake(x, y, 8, 8, {5.2, 0.5, 0, {0, 0, 0}, {0, 0, 0}, 1.0})) return true;
    const double tips[12] = {8, 1.6, 13.5, 4.8, 13.5, 11.2, 8, 14.4, 2.5, 11.2, 2.5, 4.8};
    for (int i = 0; i < 6; i++)
        if (insideDisc(x, y, tips[2 * i], tips[2 * i + 1], 1.1)) return true;
    return false;
}
// The centre lies below 8 because a five-pointed star reaches further up than down. The top is at
// 8.6 - 7.2 = 1.4 and the lower points at about 8.6 + 5.8 = 14.4, which leaves nearly equal
// margins.
bool starFive(double x, double y) { return insideStar(x, y, 8, 8.6, 5, 7.2, 2.9); }
bool starSmall(double x, double y) { return insideStar(x, y, 8, 8.5, 5, 4.6, 1.9); }
// The points of the four-pointed star cover four of the eight shorter ones, so the result has long
// rays along the axes and short diagonal ones.
bool sparkleEight(double x, double y) {
    return insideStar(x, y, 8, 8, 4, 7.5, 1.2) || insideStar(x, y, 8, 8, 8, 4.2, 1.3);
}
bool sparkleFour(double x, double y) { return insideStar(x, y, 8, 8, 4, 5.5, 1.0); }
bool sparkleCluster(double x, double y) {
    return insideStar(x, y, 6, 9, 4, 5.0, 0.9) || insideStar(x, y, 12, 4.5, 4, 3.0, 0.6) ||
           insideDisc(x, y, 12.5, 12.5, 0.9);
}
// Three tiers overlap: each lower apex lies above the base of the tier before it. At y = 7.5 the
// first tier is 3.2 wide on either side and the second only 4.8 * 2 / 5 = 1.92, and that step
// gives the jagged outline.
bool tree(double x, double y) {
    return insideStar(x, y, 8, 2.2, 5, 2.0, 0.8) || insideTriangle(x, y, 8, 3.5, 7.5, 3.2) ||
           insideTriangle(x, y, 8, 5.5, 10.5, 4.8) || insideTriangle(x, y, 8, 8.0, 13.5, 6.5) ||
           insideRect(x, y, 7, 13.5, 9, 15.5);
}
bool bell(double x, double y) {
    // Nine x, y pairs in order around the outline; the count passed to insidePolygon must match.
    const double body[] = {8, 2.5, 10.5, 3.8, 11.3, 7, 12, 10.5, 14, 12.5, 2, 12.5, 4, 10.5, 4.7, 7, 5.5, 3.8};
    return insidePolygon(x, y, body, 9) || insideDisc(x, y, 8, 13.8, 1.4) || insideRing(x, y, 8, 1.9, 0.6, 1.4);
}
bool candle(double x, double y) {
    // A point within the body is decided here, so the narrow slit is cut from the body alone. The
    // wick and flame are tested just for points outside it.
    if (insideRect(x, y, 5.5, 7, 10.5, 15)) return !insideRect(x, y, 6.6, 8.2, 7.4, 13.5);
    return insideSegment(x, y, 8, 5.6, 8, 7.0, 0.35) || insideEllipse(x, y, 8, 3.6, 1.4, 2.4);
}
bool gift(double x, double y) {
    bool box = insideRect(x, y, 2, 7, 14, 15) || insideRect(x, y, 1.5, 5, 14.5, 7.2);
    // The ribbon is the white strip from 7.4 to 8.6 left between two dark lines. The horizontal
    // gap from 7.2 to 7.8 parts the lid from the box.
    bool ribbonGap =
        insideRect(x, y, 7, 5, 7.4, 15) || insideRect(x, y, 8.6, 5, 9, 15) || insideRect(x, y, 1.5, 7.2, 14.5, 7.8);
    bool bow = insideRing(x, y, 5.6, 3.4, 0.7, 1.7) || insideRing(x, y, 10.4, 3.4, 0.7, 1.7);
    return (box && !ribbonGap) || bow;
}
// The ellipse cuts a highlight and the band a dark stripe out of the ball. The cap reaches down to
// 4.2, past the ball's top at 9.5 - 5.6 = 3.9, so the two stay joined.
bool bauble(double x, double y) {
    bool ball = insideDisc(x, y, 8, 9.5, 5.6) && !insideEllipse(x, y, 6.0, 7.6, 1.3, 1.8);
    bool band = insideRect(x, y, 2, 9.2, 14, 10.0);
    return (ball && !band) || insideRect(x, y, 6.8, 2.6, 9.2, 4.2) || insideRing(x, y, 8, 1.7, 0.5, 1.2);
}
bool candyCane(double x, double y) {
    // The upper part of a ring forms the hook. Its right side runs from 8 + 2.3 = 10.3 to 8 + 4.2
    // = 12.2, exactly the stem's edges, so a change to the ring must be carried over to the stem.
    bool hook = insideRing(x, y, 8, 5, 2.3, 4.2) && y <= 5.2;
    bool stem = insideRect(x, y, 10.3, 5, 12.2, 15);
    // Diagonal stripes, each 1 / 0.8 = 1.25 wide in x + y, are white where the truncated number is
    // even. A sum of 16 gives 12.8, so 12 and white; 16.5 gives 13.2, so 13 and dark.
    bool stripe = static_cast<int>((x + y) * 0.8) % 2 == 0;
    return (hook || stem) && stripe;
}
// The leaves mirror each other about x = 8, so matching x values add up to 16; edit them in pairs.
// The berry centres are about 3 apart with radius 1.6, so the berries just merge.
bool holly(double x, double y) {
    const double left[] = {1, 7, 3, 5, 4, 6.5, 6, 4.5, 7.5, 7.8, 5.5, 9.5, 3.5, 8.5, 2, 10};
    const double right[] = {15, 7, 13, 5, 12, 6.5, 10, 4.5, 8.5, 7.8, 10.5, 9.5, 12.5, 8.5, 14, 10};
    return insidePolygon(x, y, left, 8) || insidePolygon(x, y, right, 8) || insideDisc(x, y, 6.5, 11, 1.6) ||
           insideDisc(x, y, 9.5, 11, 1.6) || insideDisc(x, y, 8, 13.6, 1.6);
}
bool snowman(double x, double y) {
    bool body = insideDisc(x, y, 8, 11.3, 4.2) || insideDisc(x, y, 8, 5.6, 2.9);
    bool eyes = insideDisc(x, y, 7, 5.2, 0.5) || insideDisc(x, y, 9, 5.2, 0.5);
    bool buttons = insideDisc(x, y, 8, 10, 0.55) || insideDisc(x, y, 8, 12.3, 0.55);
    bool hat = insideRect(x, y, 5.5, 2.6, 10.5, 3.2) || insideRect(x, y, 6.6, 0.4, 9.4, 2.7);
    // Eyes and buttons are holes in the body. The hat is joined on afterwards, so no hole can cut
    // it.
    return (body && !eyes && !buttons) || hat;
}
// The second disc lies up and to the right and passes the edge of the first there, which leaves
// the crescent open on that side and thickest at the lower left.
bool crescent(double x, double y) { return insideDisc(x, y, 8, 8, 6.2) && !insideDisc(x, y, 10.6, 6.4, 5.2); }
bool heart(double x, double y) {
    const double point[] = {1.6, 7.2, 14.4, 7.2, 8, 14.5};
    return insideDisc(x, y, 5.1, 5.6, 3.5) || insideDisc(x, y, 10.9, 5.6, 3.5) || insidePolygon(x, y, point, 3);
}
bool house(double x, double y) {
    const double roof[] = {8, 1.5, 15, 7.5, 1, 7.5};
    bool walls = insideRect(x, y, 2.5, 7.5, 13.5, 15);
    bool window = insideRect(x, y, 4.3, 9, 6.9, 11.6);
    bool door = insideRect(x, y, 9, 10, 11.5, 15);
    // The chimney's lower edge at 5.5 lies within the roof across its whole width, so no gap
    // shows. Window and door are cut from the walls alone.
    return insidePolygon(x, y, roof, 3) || insideRect(x, y, 10.8, 2.5, 12.4, 5.5) || (walls && !window && !door);
}
// The leg starts at 4.5 and the cuff ends at 4.0; the dark line between them sets the cuff apart.
bool stocking(double x, double y) {
    const double leg[] = {5, 4.5, 10, 4.5, 10, 11, 8, 14.5, 3.2, 14.5, 2.2, 12.6, 3.2, 11, 5, 10};
    return insidePolygon(x, y, leg, 8) || insideRect(x, y, 4.2, 1.5, 10.8, 4.0);
}
bool wreath(double x, double y) {
    // Points in the ring are settled before the bow is looked at. The bow's tip at (8, 13) falls
    // on the lowest dark dot and would fill it if the two tests were simply joined. The dots lie
    // about 5 from the centre, midway through the ring's band.
    if (insideRing(x, y, 8, 8, 3.6, 6.4)) {
        for (int i = 0; i < 8; i++) {
            const double dots[16] = {8, 3, 11.5, 4.5, 13, 8, 11.5, 11.5, 8, 13, 4.5, 11.5, 3, 8, 4.5, 4.5};
            if (insideDisc(x, y, dots[2 * i], dots[2 * i + 1], 0.7)) return false;
        }
        return true;
    }
    const double bow[] = {8, 13, 5.5, 15.5, 10.5, 15.5};
    return insidePolygon(x, y, bow, 3);
}
bool angel(double x, double y) {
    const double robe[] = {8, 6, 12, 15, 4, 15};
    const double wingLeft[] = {6.8, 7.5, 1.5, 4.5, 2.5, 10};
    const double wingRight[] = {9.2, 7.5, 14.5, 4.5, 13.5, 10};
    return insidePolygon(x, y, robe, 3) || insidePolygon(x, y, wingLeft, 3) || insidePolygon(x, y, wingRight, 3) ||
           insideDisc(x, y, 8, 4.6, 1.9) || insideRing(x, y, 8, 1.5, 1.4, 2.0);
}
// The dark strip is cut from the whole union, because the hand's ellipse reaches down to 12.5 and
// would fill a strip cut from the cuff alone.
bool mitten(double x, double y) {
    return (insideEllipse(x, y, 8.5, 7, 4, 5.5) || insideEllipse(x, y, 3.8, 8, 1.6, 2.8) ||
            insideRect(x, y, 4.8, 10.5, 12.2, 15)) &&
           !insideRect(x, y, 4.8, 11.8, 12.2, 12.5);
}
bool sleigh(double x, double y) {
    const double body[] = {3, 6, 12, 6, 14, 3.5, 15, 4, 13, 10, 4, 10};
    // The ring gives the runner its curl. It would reach 14 + 2.4 = 16.4, past the cell, so the
    // return line trims it at 15.5 and drops its upper right quarter.
    bool runner = insideRect(x, y, 1, 13, 14, 14.2) || insideRing(x, y, 14, 11.6, 1.2, 2.4);
    bool struts = insideRect(x, y, 5, 10, 6, 13) || insideRect(x, y, 10.5, 10, 11.5, 13);
    return insidePolygon(x, y, body, 6) || (runner && x < 15.5 && !(x > 14 && y < 11.6)) || struts;
}
bool lantern(double x, double y) {
    bool frame = insideRect(x, y, 4.5, 4, 11.5, 14) && !insideRect(x, y, 5.7, 5.2, 10.3, 12.8);
    bool flame = insideEllipse(x, y, 8, 9.5, 1.3, 2.3);
    return frame || flame || insideRing(x, y, 8, 2.5, 0.8, 1.6) || insideRect(x, y, 3.8, 14, 12.2, 15);
}
bool flakeRing(double x, double y) {
    return insideSnowflake(x, y, 8, 8, {7.0, 0.4, 2, {0.35, 0.7, 0}, {1.5, 2.2, 0}, 0}) ||
           insideRing(x, y, 8, 8, 2.8, 3.4);
}
// The branches start at 0.5 * 6.2 = 3.1 and are 3.1 long. At 60 degrees to the arm, this makes
// branches of neighbouring arms end at the same point, which closes the outline between them. Arm
// length, fraction and branch length must change together to keep that.
bool flakeHex(double x, double y) {
    return insideSnowflake(x, y, 8, 8, {6.2, 0.5, 1, {0.5, 0, 0}, {3.1, 0, 0}, 0}) && !insideDisc(x, y, 8, 8, 1.0);
}
bool flakeCrossed(double x, double y) {
    return insideSnowflake(x, y, 8, 8, {6.8, 0.45, 2, {0.5, 0.85, 0}, {1.0, 1.0, 0}, 1.5}) ||
           insideStar(x, y, 8, 8, 6, 3.4, 1.6);
}
bool flakeTiny(double x, double y) { return insideSnowflake(x, y, 8, 8, {3.0, 0.45, 0, {0, 0, 0}, {0, 0, 0}, 0.6}); }
bool threeFlakes(double x, double y) {
    return insideSnowflake(x, y, 5.5, 5.5, {3.8, 0.4, 1, {0.55, 0, 0}, {1.2, 0, 0}, 0}) ||
           insideSnowflake(x, y, 12, 8, {2.6, 0.4, 0, {0, 0, 0}, {0, 0, 0}, 0}) ||
           insideSnowflake(x, y, 7, 12.5, {2.2, 0.4, 0, {0, 0, 0}, {0, 0, 0}, 0});
}

// Cell 95 (code 127), then the 32 cells of rows 6 and 7.
const GlyphShape shapes[33] = {
    flakeTiny,      snowflakeBranched,
    starFive,       tree,
    bell,           candle,
    gift,           bauble,
    candyCane,      holly,
    snowman,        crescent,
    heart,          house,
    stocking,       wreath,
    angel,          snowflakeTipped,
    snowflakeFern,  snowflakeStubby,
    snowflakeSmall, snowflakeDotted,
    starSmall,      sparkleEight,
    sparkleFour,    sparkleCluster,
    mitten,         sleigh,
    lantern,        flakeRing,
    flakeHex,       flakeCrossed,
    threeFlakes,
};

// Turns a cell number into its corner on the canvas and moves the shape there. Cell 95 is column
// 15 of row 5, so its corner is (240, 80), and canvas point (248, 88) reaches the shape as (8, 8).
void drawPictorial(Canvas& canvas, int cell, GlyphShape shape) {
    int left = (cell % 16) * 16, top = (cell / 16) * 16;
    auto inside = [&](double x, double y) { return shape(x - left, y - top); };
    fillShape(canvas, left, top, left + 16, top + 16, {1, 1, 1}, inside);
}

}  // namespace

// Table entry i goes to cell 95 + i, so entry 1 opens row 6 and entry 32 ends row 7; reordering
// the table changes which code shows which picture. The font generator must call this before it
// copies the upper half down, or the lower half would lack these glyphs.
void drawPictorialGlyphs(Canvas& canvas) {
    drawPictorial(canvas, 95, shapes[0]);
    for (int i = 1; i < 33; i++) drawPictorial(canvas, 95 + i, shapes[i]);
}
