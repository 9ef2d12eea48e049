#include "tests/sequencer/playback.h"
