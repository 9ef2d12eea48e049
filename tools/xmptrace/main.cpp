// xmptrace: plays a module's first minutes through this player's sequencer and
// through libxmp and prints where their row sequences part, with the rows
// around that point, or the number of rows over which they agree.
//   xmptrace MODULE [SECONDS] [CONTEXT]
#include <cstdio>
#include <cstdlib>
#include "tools/xmptrace/rowtrace.h"

static void printRows(const char* who, const RowTrace& trace, int64_t from, int64_t to) {
    std::printf("%s:", who);
    for (int64_t i = from; i < to && i < static_cast<int64_t>(trace.rows.size()); i++)
        std::printf(" %d:%d@%lld", trace.rows[i].order, trace.rows[i].row, static_cast<long long>(trace.ticks[i]));
    std::printf("\n");
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: xmptrace MODULE [SECONDS] [CONTEXT]\n");
        return 2;
    }
    int64_t seconds = argc > 2 ? std::atoll(argv[2]) : 180;
    int64_t context = argc > 3 ? std::atoll(argv[3]) : 8;
    std::vector<uint8_t> xm = readFile(argv[1]);
    RowTrace ours = playerTrace(xm, seconds * OutputRate);
    if (!ours.loaded) {
        std::fprintf(stderr, "xmptrace: the player refused %s\n", argv[1]);
        return 1;
    }
    RowTrace theirs = libxmpTrace(xm, ours.rows.size(), 4 * seconds * OutputRate);
    if (!theirs.loaded) {
        std::fprintf(stderr, "xmptrace: libxmp refused %s\n", argv[1]);
        return 1;
    }
    int64_t at = firstDifference(ours, theirs);
    if (at < 0) {
        std::printf("identical for %zu rows (%lld ticks)\n", ours.rows.size(), static_cast<long long>(ours.tickCount));
        return 0;
    }
    std::printf("first difference at row tick %lld of %zu", static_cast<long long>(at), ours.rows.size());
    std::printf(" (our tick %lld", static_cast<long long>(ours.ticks[at]));
    if (at < static_cast<int64_t>(theirs.rows.size()))
        std::printf(", libxmp tick %lld", static_cast<long long>(theirs.ticks[at]));
    std::printf(")\n");
    int64_t from = at > context ? at - context : 0;
    printRows("ours  ", ours, from, at + context);
    printRows("libxmp", theirs, from, at + context);
    return 0;
}
