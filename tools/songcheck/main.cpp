// songcheck: composes the song as the composer does, renders it and one solo
// render per channel through the intro's output path, and prints the figures
// and the rules they must meet. songcheck; exits 1 when a rule fails.
#include <cstdio>

#include "tools/compose/arrangement.h"
#include "tools/compose/instruments.h"
#include "tools/songcheck/songcheck.h"

int main(int argc, char**) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: songcheck\n");
        return 2;
    }
    XmModule module = makeModule(18);
    arrangeSong(module);
    addInstruments(module);
    Report report;
    if (!checkSong(module, songMarks(module), leadChannel(), echoChannel(), &report)) {
        std::fprintf(stderr, "songcheck: the song cannot be rendered\n");
        return 1;
    }
    printReport(report, channelNames(), stdout);
    printInstruments(instrumentFigures(module), stdout);
    for (const RuleResult& rule : checkRules(report))
        if (!rule.held) return 1;
    return 0;
}
