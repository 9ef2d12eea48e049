// The song's 26 instruments, synthesised by the composer, numbered as the
// arrangement uses them.
#pragma once
#include "assets/xmwriter/xmwriter.h"

enum Instrument {
    Kick = 1,
    Snare,
    ClosedHat,
    OpenHat,
    Crash,
    SleighBells,
    Bass,
    FmBass,
    SawLead,
    SquareLead,
    Glockenspiel,
    ChurchBell,
    Strings,
    Choir,
    Pluck,
    ChipArp,
    MusicBox,
    Flute,
    Brass,
    Tom,
    Clap,
    Triangle,
    Organ,
    Harp,
    WarmPad,
    Wind,
    InstrumentCount = Wind
};

// Appends the instruments to the module in their numbered order.
void addInstruments(XmModule& module);
