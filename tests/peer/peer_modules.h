// The modules of the peer comparison: the corpus files, and small modules
// written here that exercise the position effects and the tick driver.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct PeerModule {
    std::string name;
    std::function<std::vector<uint8_t>()> bytes;
};

inline void PrintTo(const PeerModule& module, std::ostream* out) { *out << module.name; }

std::vector<PeerModule> corpusModules();
std::vector<PeerModule> positionModules();
