// Writes the intro's song: compose OUTPUT.xm. The same program always writes
// the same bytes.
#include <cstdio>

#include "assets/compose/arrangement.h"
#include "assets/compose/instruments.h"
#include "assets/xmwriter/xmwriter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: compose OUTPUT.xm\n");
        return 2;
    }
    XmModule module = makeModule(18);
    arrangeSong(module);
    addInstruments(module);
    if (!saveFile(argv[1], writeXm(module))) {
        std::fprintf(stderr, "compose: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
