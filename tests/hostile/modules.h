// Fixture modules for the hostile cases: a small song that uses every part of
// the format (several patterns, instruments with 8- and 16-bit looped samples,
// envelopes, an instrument without samples).
#pragma once
#include <cstdint>
#include <vector>

#include "assets/xmwriter/xmwriter.h"

// Two patterns of 16 and 8 rows over 4 channels; instrument 1 has a forward
// looped 8-bit sample and a ping-pong looped 16-bit one with both envelopes on;
// instrument 2 has no samples; instrument 3 has an unlooped sample.
XmModule richModule();
// One pattern of the given rows over 2 channels and one looped instrument, with
// a note on row 0 of channel 0.
XmModule noteModule(int rows);
// The module that buys the most loop-rule work: 32 channels, each playing a
// 16-bit ping-pong loop of one frame at the top pitch (note 96, relative note
// +127, finetune +127, deepest and fastest vibrato), a note on every row at
// speed 1; one pattern of 64 rows played `orders` times (16 orders: 20.5 s).
XmModule loopFloodModule(int orders);
// The same grid of notes as an ordinary module plays it: 32 channels, a note
// with vibrato on every row at speed 1, a 2000-frame 16-bit forward loop at
// middle pitch; the fair comparison for loopFloodModule.
XmModule denseModule(int orders);
