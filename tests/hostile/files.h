// Reading module files for the corpus and regression tests.
#pragma once
#include <string>
#include <vector>

// The regular files of a directory whose names end in suffix (any when empty),
// sorted by name; empty when the directory does not exist.
std::vector<std::string> filesIn(const std::string& directory, const std::string& suffix);
std::vector<uint8_t> readFileBytes(const std::string& path);
