// The festive picture glyphs of the glyph sheet: cell 95 and rows 6 and 7.
#pragma once
#include "assets/pictures/canvas.h"

void drawPictorialGlyphs(Canvas& canvas);
