// The yardstick: figures of twelve well-produced modules of the test corpus
// (full-length songs whose bands from 63 Hz to 8 kHz all lie within 20 dB of
// their strongest), rendered by openmpt123 at 44,100 Hz and measured by
// `songcheck --measure`: the median of each octave band, and the quartiles and
// median of the momentary range and of the onsets. tools/yardstick.sh remakes them.
#include "tools/songcheck/songcheck.h"

const Yardstick yardstick = {
    {-12.9, -5.2, -6.5, -7.9, -11.7, -14.6, -17.3, -18.2, -18.1, -26.9}, 2.34, 2.70, 2.95, 5.86, 7.22, 8.71,
};
