// Writes the glyph sheet (resource 100): 16 x 16 cells of 16 x 16 pixels, white
// on black. Cells 0 to 94 hold the text characters 32 to 126, cell 95 (code 127)
// and rows 6 and 7 festive pictures; rows 8 to 15 repeat rows 0 to 7 exactly.
// Glyph row 0 is the top of the picture, which is the last row stored.
//   make-font OUTPUT.bmp
#include <cstdio>

#include "assets/pictures/canvas.h"
#include "assets/pictures/pictorial.h"
#include "assets/pictures/letters.h"

namespace {

const int cellSize = 16;
const int letterLeft = 1;  // ink columns 1..8 of the cell, inside the 10-unit advance
const int letterTop = 2;   // rows 2..13 of the cell
const Colour white = {1, 1, 1};

// Skeleton ink, emboldened: a pixel is inked when it or its left neighbour is.
int boldInk(int code, int row, int column) { return letterInk(code, row, column) || letterInk(code, row, column - 1); }

void drawLetter(Canvas& canvas, int code) {
    int cell = code - FirstLetter;
    int left = (cell % 16) * cellSize + letterLeft;
    int top = (cell / 16) * cellSize + letterTop;
    for (int row = 0; row < LetterRows; row++)
        for (int column = 0; column <= LetterColumns; column++)
            if (boldInk(code, row, column)) pixelAt(canvas, left + column, top + row) = white;
}

void copyUpperHalf(Canvas& canvas) {
    for (int y = 0; y < PictureSize / 2; y++)
        for (int x = 0; x < PictureSize; x++) pixelAt(canvas, x, y + PictureSize / 2) = pixelAt(canvas, x, y);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-font OUTPUT.bmp\n");
        return 2;
    }
    Canvas canvas = makeCanvas({0, 0, 0});
    for (int code = FirstLetter; code < FirstLetter + LetterCount; code++) drawLetter(canvas, code);
    drawPictorialGlyphs(canvas);
    copyUpperHalf(canvas);
    if (!writeBmp(argv[1], canvas, StoredRows::BottomFirst, 0)) {
        std::fprintf(stderr, "make-font: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
