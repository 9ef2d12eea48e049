// libFuzzer target: the input bytes become the XM data of a length-prefixed
// blob, which is loaded and played for about four seconds (startPlayback's
// two-second buffer and one more) on the virtual device, then stopped and
// released. A broken playback rule counts as a crash, like a sanitizer report.
#include <cstdio>
#include <cstdlib>

#include "tests/hostile/playcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PlayCheck check = playXm(data, size, 1);
    if (check.faults) {
        std::fprintf(stderr, "frostlumen playback rule broken (%d times): %s\n", check.faults, check.firstFault);
        std::abort();
    }
    return 0;
}
