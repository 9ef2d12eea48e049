// The shared stand-ins for a missing sample or instrument: all zero, never freed.
#include "player/song/song.h"

Sample emptySample;
Instrument emptyInstrument;
