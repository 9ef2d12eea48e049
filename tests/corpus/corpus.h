// The corpus of real modules: the files that tests/corpus/MANIFEST lists, read
// from the corpus folder (CORPUS_DIR). The names are fixed when the tests are
// built (CORPUS_MODULES, taken from the manifest by CMake), so that the test
// cases named after the modules do not depend on what the folder held then.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

// The full paths of the manifest's modules, sorted by name.
inline std::vector<std::string> corpusPaths() {
    std::vector<std::string> paths;
    std::string names = CORPUS_MODULES;
    size_t at = 0;
    while (at < names.size()) {
        size_t end = names.find(',', at);
        if (end == std::string::npos) end = names.size();
        if (end > at) paths.push_back(std::string(CORPUS_DIR) + "/" + names.substr(at, end - at));
        at = end + 1;
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}
