/*
 * Supplies the peer comparison with its modules, each a name paired with a function that produces
 * XM bytes. The corpus half reads files from disk; the other half builds tiny modules in memory,
 * starting from a common base and placing a few effects in chosen cells. Nothing is read or built
 * until a test calls the function. The names of the built modules are keys into the table of known
 * differences in peer_test.cpp, whose row tick numbers depend on the rows chosen here.
 */
#include <algorithm>
#include <filesystem>
#include "tests/corpus/corpus.h"
#include "tests/peer/peer_modules.h"
#include "tools/xmptrace/rowtrace.h"
#include "assets/xmwriter/xmwriter.h"

std::vector<PeerModule> corpusModules() {
    std::vector<PeerModule> modules;
    // The path is captured by copy because the function runs long after this loop has ended. File
    // stems must stay distinct once testName has replaced punctuation, as gtest rejects duplicate
    // test names.
    for (const std::string& path : corpusPaths())
        modules.push_back({std::filesystem::path(path).stem().string(), [path] { return readFile(path); }});
    return modules;
}

namespace {

// Two channels at speed 3, the given order table, patterns of 16 rows and one
// looped instrument that plays a note on row 0 of every pattern.
XmModule positionBase(std::vector<uint8_t> orders, int patterns, int restart = 0) {
    XmModule module = makeModule(2);
    module.speed = 3;
    module.orders = std::move(orders);
    module.restartPosition = static_cast<uint16_t>(restart);
    std::vector<int16_t> frames(64);
    // A ramp from -64 to 56 that fits signed 8 bits and repeats every 16 frames, so the 64 looped
    // frames hold four whole periods and join without a jump.
    for (size_t i = 0; i < frames.size(); i++) frames[i] = static_cast<int16_t>((i % 16) * 8 - 64);
    addInstrument(module, makeSample8(frames, XmLoop::Forward, 0, 64));
    for (int p = 0; p < patterns; p++) {
        addPattern(module, 16);
        cell(module, p, 0, 0) = {49, 1, 0, 0, 0};
    }
    return module;
}

// Leaves the note and instrument of the cell alone. A cell holds one effect, so a second call on
// it replaces the first; two effects on one row need two channels.
void effect(XmModule& module, int pattern, int row, int channel, uint8_t type, uint8_t param) {
    XmCell& c = cell(module, pattern, row, channel);
    c.effect = type;
    c.effectParam = param;
}

PeerModule written(const std::string& name, std::function<XmModule()> build) {
    return {name, [build] { return writeXm(build()); }};
}

}  // namespace

std::vector<PeerModule> positionModules() {
    return {
        written("pattern_loop",
                [] {
                    XmModule m = positionBase({0}, 1);
                    effect(m, 0, 2, 0, EffectExtended, extendedParameter(ExtendedPatternLoop, 0));
                    effect(m, 0, 5, 0, EffectExtended, extendedParameter(ExtendedPatternLoop, 2));
                    return m;
                }),
        written("loops_on_two_channels",
                [] {
                    XmModule m = positionBase({0}, 1);
                    effect(m, 0, 1, 0, EffectExtended, extendedParameter(ExtendedPatternLoop, 0));
                    effect(m, 0, 3, 0, EffectExtended, extendedParameter(ExtendedPatternLoop, 1));
                    effect(m, 0, 6, 1, EffectExtended, extendedParameter(ExtendedPatternLoop, 0));
                    effect(m, 0, 8, 1, EffectExtended, extendedParameter(ExtendedPatternLoop, 2));
                    return m;
                }),
        written("loop_with_break",
                [] {
                    XmModule m = positionBase({0, 1}, 2);
                    effect(m, 0, 2, 0, EffectExtended, extendedParameter(ExtendedPatternLoop, 0));
                    effect(m, 0, 5, 0, EffectExtended, extendedParameter(ExtendedPatternLoop, 2));
                    effect(m, 0, 5, 1, EffectPatternBreak, 0x00);
                    return m;
                }),
        written("loop_with_pattern_delay",
                [] {
                    XmModule m = positionBase({0}, 1);
                    effect(m, 0, 2, 0, EffectExtended, extendedParameter(ExtendedPatternLoop, 0));
                    effect(m, 0, 4, 0, EffectExtended, extendedParameter(ExtendedPatternLoop, 1));
                    effect(m, 0, 4, 1, EffectExtended, extendedParameter(ExtendedPatternDelay, 1));
                    return m;
                }),
        written("jump_then_break",
                [] {
                    // This module and the next differ only in which channel holds which effect, so
                    // a result that depends on channel order shows up.
                    XmModule m = positionBase({0, 1, 2}, 3);
                    effect(m, 0, 3, 0, EffectPositionJump, 0x02);
                    effect(m, 0, 3, 1, EffectPatternBreak, 0x05);
                    return m;
                }),
        written("break_then_jump",
                [] {
                    XmModule m = positionBase({0, 1, 2}, 3);
                    effect(m, 0, 3, 0, EffectPatternBreak, 0x05);
                    effect(m, 0, 3, 1, EffectPositionJump, 0x02);
                    return m;
                }),
        written("break_decimal_row",
                [] {
                    XmModule m = positionBase({0, 1}, 2);
                    // The parameter is read as two decimal digits: 0x12 means row 12, which exists
                    // in a 16-row pattern, while 18 would not.
                    effect(m, 0, 3, 0, EffectPatternBreak, 0x12);
                    return m;
                }),
        written("break_row_64",
                [] {
                    XmModule m = positionBase({0, 1}, 2);
                    // Digits 6 and 4 give row 64, beyond the pattern's 16 rows.
                    effect(m, 0, 3, 0, EffectPatternBreak, 0x64);
                    return m;
                }),
        written("jump_beyond_song_length",
                [] {
                    XmModule m = positionBase({0, 1, 2}, 3, 1);
                    // Orders 0 and 1 take 32 row ticks, so this row is row tick 35 and the jump
                    // shows at 36. The restart position of 1 keeps a return there distinct from
                    // one to order 0.
                    effect(m, 2, 3, 0, EffectPositionJump, 0x07);
                    return m;
                }),
        written("wrap_to_restart",
                [] {
                    return positionBase({0, 1, 2}, 3, 1);
                }),
        written("pattern_delay",
                [] {
                    XmModule m = positionBase({0}, 1);
                    // At speed 3, a delay of 2 holds the row for 3 * 3 = 9 ticks, so row 3 falls
                    // on tick 15.
                    effect(m, 0, 2, 1, EffectExtended, extendedParameter(ExtendedPatternDelay, 2));
                    return m;
                }),
        written("speed_and_tempo_changes",
                [] {
                    XmModule m = positionBase({0, 1}, 2);
                    // Parameters below 0x20 set the speed, the others the tempo: here speed 5,
                    // tempo 80, speed 2, tempo 255.
                    effect(m, 0, 1, 0, EffectSpeedTempo, 0x05);
                    effect(m, 0, 4, 1, EffectSpeedTempo, 0x50);
                    effect(m, 1, 2, 0, EffectSpeedTempo, 0x02);
                    effect(m, 1, 6, 1, EffectSpeedTempo, 0xFF);
                    return m;
                }),
        written("speed_zero",
                [] {
                    XmModule m = positionBase({0}, 1);
                    effect(m, 0, 4, 0, EffectSpeedTempo, 0x00);
                    return m;
                }),
    };
}
