// The song that the program carries: a 32-bit little-endian byte count followed
// by that many bytes of an XM module.
#pragma once
#include <cstdint>

extern const uint8_t embeddedModule[];
