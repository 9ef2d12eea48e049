// The skeletons of the text glyphs (codes 32 to 126) as designed pixels.
#pragma once

enum { FirstLetter = 32, LetterCount = 95, LetterRows = 12, LetterColumns = 7 };

// 1 where the skeleton of a character has ink at (row, column) counted from its
// top-left corner, 0 elsewhere and for codes without a design.
int letterInk(int code, int row, int column);
