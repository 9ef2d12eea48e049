// libFuzzer target: the input bytes become the XM data of a length-prefixed
// blob, which is loaded and played for about four seconds (startPlayback's
// two-second buffer and one more) on the virtual device, then stopped and
// released. A broken playback rule counts as a crash, like a sanitizer report.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/hostile/playcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF - 4) return 0;
    // An exact-size heap copy, so that a read past the blob's end is reported.
    uint8_t* blob = static_cast<uint8_t*>(std::malloc(size + 4));
    uint32_t count = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; i++) blob[i] = static_cast<uint8_t>(count >> (8 * i));
    if (size) std::memcpy(blob + 4, data, size);
    PlayCheck check = playBlob(blob, 1);
    std::free(blob);
    if (check.faults) {
        std::fprintf(stderr, "frostlumen playback rule broken (%d times): %s\n", check.faults, check.firstFault);
        std::abort();
    }
    return 0;
}
