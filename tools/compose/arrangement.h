// The song: order table, 11 patterns on 18 channels, built from the carols'
// melodies, chords per half bar and one function per layer of the band.
#pragma once
#include "tools/xmwriter/xmwriter.h"

// Fills the module's header values, order table and patterns (instruments are added separately).
void arrangeSong(XmModule& module);
