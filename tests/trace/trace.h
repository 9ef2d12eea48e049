// Per-tick traces of a module as the player plays it: one line per tick with the
// song position and, for every channel whose voice is sounding, the channel's
// pitch, volume and panning and the voice's position and gains. Stored traces
// under tests/trace/stored catch a change of behaviour that both builds share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The first `seconds` of song time from the playback start, each tick recorded
// after the sequencer has run it and before the mixer plays it, the voices then
// mixed for the tick's frames as the output side does. Lines are
//   order row tick bpm globalVolume {channel:period,frequency,volume,panning,position,left,right}
// with the tick the one that ran and the position as it stands after it.
// Empty when the loader refuses the module.
std::string traceModule(const std::vector<uint8_t>& xm, double seconds);

// Where two traces first part: the tick (line) index, the position the stored
// trace gives for it, and the first field that differs with both values.
// Empty when the traces are the same.
std::string firstTraceDifference(const std::string& stored, const std::string& now);
