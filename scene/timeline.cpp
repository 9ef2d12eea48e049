// One frame of the show: the background picture, the text lines chosen by the
// order position being heard (asked anew for every group, so a frame at an
// order change may mix two positions), and from order 6 on the scrolling layer.
// Motion follows sceneClock, which advances by a fixed step per drawn frame.
#include <cmath>
#include "scene/scene.h"
#include "platform/gl.h"
#include "player/common.h"
#include "player/output/control.h"

float sceneClock;
float scrollTop;
float scrollBottom;

namespace {

struct CreditLine {
    const char* text;
    int32_t baseY;
};

const CreditLine creditLines[] = {
    {"Frostlumen Party Version", 210}, {"A Intro in Snowcode", 190}, {"Code: Zorvak", 170}, {"Music: Drumol", 150},
    {"GFX: Pelomant - Skarvel", 130},
};

// A sliding line enters at x = slide and halts at its stop value.
int32_t slideX(int32_t slide, int32_t stop) { return slide <= stop ? slide : stop; }

// Sliding lines turn from (0.1, 1, 1) to (0.02, 1, 1) once they have halted.
void slideColour(int32_t slide, int32_t stop) { glColor3f(slide <= stop ? 0.1f : 0.02f, 1, 1); }

void drawBackground() {
    glBindTexture(GL_TEXTURE_2D, textureNames[backdropTexture]);
    glTranslatef(0, 0, -2.3f);
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2i(0, 0);  // texture row t = 0 at the top edge
    glVertex2i(-1, 1);
    glTexCoord2i(1, 0);
    glVertex2i(1, 1);
    glTexCoord2i(1, 1);
    glVertex2i(1, -1);
    glTexCoord2i(0, 1);
    glVertex2i(-1, -1);
    glEnd();
    glEnable(GL_BLEND);
    glLoadIdentity();
}

void drawOpeningLines(int32_t slide) {
    slideColour(slide, 200);
    printText(slideX(slide, 200), 1, "At Glint Party 2003 :]", 0);
    slideColour(slide, 150);
    printText(slideX(slide, 150), 20, "And to all of you who contributed", 0);
    printText(260, 368, "Presents...", 0);
    printText(slideX(slide, 170), 348, "A X-Mas intro to greet you..", 0);
}

void drawCredits(double sineOffset) {
    glColor3f(0, 0.7f, 0);
    for (const CreditLine& line : creditLines) printText(100, roundToInt(line.baseY + sineOffset), line.text, 0);
}

void drawGreetings(int32_t slide) {
    glColor3f(0, 1, 1);
    printText(slideX(slide, 150), 328, "Hollin - Mirel - Quorak - Belsk", 0);
}

void drawSeasonLine(int32_t slide) {
    glColor3f(0, 1, 1);
    printText(slideX(slide, 180), 308, "Merry X-Mas & Happy 2004!", 0);
}

void drawEscapeHint() {
    glColor3f(0, 0, 1);
    printText(165, 190, "You may press ESC Now!", 0);
}

// The dotted layer, added over everything; it spans two texture heights and
// moves down by 0.001 per frame (the texture repeats).
void drawScrollLayer() {
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, textureNames[scrollTexture]);
    glTranslatef(0, 0, -3.8f);
    glEnable(GL_BLEND);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, scrollBottom);
    glVertex2i(-2, -2);
    glTexCoord2f(0, scrollTop);
    glVertex2i(-2, 2);
    glTexCoord2f(2, scrollTop);
    glVertex2i(2, 2);
    glTexCoord2f(2, scrollBottom);
    glVertex2i(2, -2);
    glEnd();
    scrollTop += 0.001f;
    scrollBottom = scrollTop - 2;
}

}  // namespace

int32_t drawFrame() {
    int32_t slide = roundToInt(static_cast<double>(sceneClock) * 10);
    double sineOffset = 70 * std::sin(static_cast<double>(sceneClock));

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    drawBackground();
    if (currentOrder() < 6) drawOpeningLines(slide);
    uint32_t order = currentOrder();
    if (order >= 9 && order <= 12) drawCredits(sineOffset);
    if (currentOrder() < 6) drawGreetings(slide);
    drawSeasonLine(slide);
    if (currentOrder() >= 13) drawEscapeHint();
    sceneClock += 0.0081f;
    if (currentOrder() < 6) return 1;
    drawScrollLayer();
    return 1;
}
