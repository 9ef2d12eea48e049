// The stored per-tick traces: fixture modules of the fuzz seed generator (each
// effect with a spread of parameters, the volume column, envelopes with both
// frequency tables, an arrangement of orders, 32 channels and a restart, a
// sparse module) and three corpus modules play now as they played when their
// traces were stored. FROSTLUMEN_TRACE_UPDATE=1 rewrites the stored traces
// instead of comparing; a change to the seed generator's modules needs that too.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/trace/trace.h"

namespace {

enum Source { Seed, Corpus };

struct TraceCase {
    const char* name;  // the stored trace's name
    Source source;
    const char* file;  // seed or corpus file name
    double seconds;
};

// The effect seeds play one pattern of 32 rows at speed 4 (2.56 s): 2.6 s take
// it and the wrap to its first row. The volume column and the envelopes get
// 3 s (half their pattern, with notes, key-offs and loops); the arrangement 2 s
// (orders 0 and 1 of 32 channels, and the jump from order 2 back to 1); the
// sparse module both passes of its 8 rows. The corpus modules give their
// openings: FastTracker 2 with the linear and with the Amiga table, and a
// DigiBooster module with the Amiga table.
const TraceCase cases[] = {
    {"arpeggio", Seed, "effect-00.xm", 2.6},
    {"porta-up", Seed, "effect-01.xm", 2.6},
    {"tone-porta", Seed, "effect-03.xm", 2.6},
    {"vibrato", Seed, "effect-04.xm", 2.6},
    {"tremolo", Seed, "effect-07.xm", 2.6},
    {"sample-offset", Seed, "effect-09.xm", 2.6},
    {"volume-slide", Seed, "effect-0a.xm", 2.6},
    {"extended", Seed, "effect-0e.xm", 2.6},
    {"speed-tempo", Seed, "effect-0f.xm", 2.6},
    {"global-volume-slide", Seed, "effect-11.xm", 2.6},
    {"key-off", Seed, "effect-14.xm", 2.6},
    {"envelope-position", Seed, "effect-15.xm", 2.6},
    {"panning-slide", Seed, "effect-19.xm", 2.6},
    {"multi-retrig", Seed, "effect-1b.xm", 2.6},
    {"tremor", Seed, "effect-1d.xm", 2.6},
    {"volume-column", Seed, "volume-column.xm", 3},
    {"envelopes-linear", Seed, "envelopes-linear.xm", 3},
    {"envelopes-amiga", Seed, "envelopes-amiga.xm", 3},
    {"arrangement", Seed, "arrangement.xm", 2},
    {"sparse", Seed, "sparse.xm", 2},
    {"corpus-heroes01", Corpus, "heroes-sound-tracks__heroes01.xm", 4},
    {"corpus-heroes02", Corpus, "heroes-sound-tracks__heroes02.xm", 4},
    {"corpus-slice-me-nice", Corpus, "bomberclone-data__slice_me_nice.xm", 4},
};

void PrintTo(const TraceCase& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The seed generator writes its modules once per run of the test program, into
// a folder of this process's own (CTest runs the cases in parallel processes),
// removed when the program ends.
struct SeedsFolder {
    std::string path;
    ~SeedsFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

const std::string& seedsDirectory() {
    static SeedsFolder folder;
    if (folder.path.empty()) {
        std::string path =
            (std::filesystem::temp_directory_path() / ("frostlumen-trace-seeds-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(path);
        std::string command = std::string("\"") + SEEDS_TOOL + "\" \"" + path + "\" > /dev/null";
        if (std::system(command.c_str()) == 0)
            folder.path = path;
        else
            std::filesystem::remove_all(path);
    }
    return folder.path;
}

bool updating() {
    const char* value = std::getenv("FROSTLUMEN_TRACE_UPDATE");
    return value && std::string(value) == "1";
}

std::string header(const TraceCase& c) {
    std::ostringstream out;
    out << "# " << c.file << ", the first " << c.seconds << " s; FROSTLUMEN_TRACE_UPDATE=1 rewrites this file\n"
        << "# order row tick bpm globalVolume {channel:period,frequency,volume,panning,position,left,right}\n";
    return out.str();
}

class StoredTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(StoredTrace, PlaysAsStored) {
    const TraceCase& c = GetParam();
    std::string module;
    if (c.source == Seed) {
        ASSERT_FALSE(seedsDirectory().empty()) << "the seed generator failed: " << SEEDS_TOOL;
        module = seedsDirectory() + "/" + c.file;
    } else {
        module = std::string(CORPUS_DIR) + "/" + c.file;
    }
    std::vector<uint8_t> xm = readBytes(module);
    ASSERT_FALSE(xm.empty()) << module;
    std::string now = traceModule(xm, c.seconds);
    ASSERT_FALSE(now.empty()) << "the loader refused " << module;
    std::string path = std::string(TRACE_DIR) + "/" + c.name + ".trace";
    std::string stored = readText(path);
    if (updating()) {
        if (firstTraceDifference(stored, now).empty() && !stored.empty()) return;
        std::ofstream(path, std::ios::binary) << header(c) << now;
        std::printf("rewrote %s\n", path.c_str());
        return;
    }
    ASSERT_FALSE(stored.empty()) << "no stored trace " << path << "; FROSTLUMEN_TRACE_UPDATE=1 writes it";
    std::string difference = firstTraceDifference(stored, now);
    EXPECT_TRUE(difference.empty()) << c.name << ": " << difference;
}

std::string caseName(const testing::TestParamInfo<TraceCase>& info) {
    std::string name;
    bool upper = true;
    for (const char* p = info.param.name; *p; p++) {
        if (*p == '-') {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
        upper = false;
    }
    return name;
}

std::vector<TraceCase> casesFrom(Source source) {
    std::vector<TraceCase> chosen;
    for (const TraceCase& c : cases)
        if (c.source == source) chosen.push_back(c);
    return chosen;
}

// The corpus cases carry "Corpus" in their names, so that CTest runs them only
// once the test modules are there.
INSTANTIATE_TEST_SUITE_P(Modules, StoredTrace, testing::ValuesIn(casesFrom(Seed)), caseName);
INSTANTIATE_TEST_SUITE_P(CorpusModules, StoredTrace, testing::ValuesIn(casesFrom(Corpus)), caseName);

// The report names the first tick that differs and its first differing field.
TEST(TraceDifference, NamesTheFirstDifferingTickAndField) {
    const std::string stored =
        "# comment\n"
        "0 0 0 125 64 1:4608,8363,64,128,0,127,127\n"
        "0 0 1 125 64 1:4608,8363,64,128,190,127,127\n"
        "0 0 2 125 64 1:4608,8363,64,128,380,127,127 2:4000,9000,32,0,0,64,0\n";
    struct Case {
        const char* name;
        std::string now;
        std::string expected;
    };
    const Case cases[] = {
        {"same but the comment", stored.substr(stored.find('\n') + 1), ""},
        {"position field", "0 0 0 125 64 1:4608,8363,64,128,0,127,127\n0 0 1 126 64 1:4608,8363,64,128,190,127,127\n",
         "tick 1 (order 0, row 0, tick 1): bpm: stored 125, now 126"},
        {"channel field", "0 0 0 125 64 1:4608,8363,64,128,0,127,127\n0 0 1 125 64 1:4608,8363,64,128,191,127,127\n",
         "tick 1 (order 0, row 0, tick 1): channel 1 position: stored 190, now 191"},
        {"channel missing",
         "0 0 0 125 64 1:4608,8363,64,128,0,127,127\n0 0 1 125 64 1:4608,8363,64,128,190,127,127\n"
         "0 0 2 125 64 1:4608,8363,64,128,380,127,127\n",
         "tick 2 (order 0, row 0, tick 2): sounding channel: stored 2, now none"},
        {"shorter", "0 0 0 125 64 1:4608,8363,64,128,0,127,127\n",
         "tick 1 (order 0, row 0, tick 1): the new trace ends before it"},
    };
    for (const Case& c : cases) EXPECT_EQ(firstTraceDifference(stored, c.now), c.expected) << c.name;
    EXPECT_EQ(firstTraceDifference("0 0 0 125 64\n", "0 0 0 125 64\n0 0 1 125 64\n"),
              "tick 1: the stored trace ends before it");
}

}  // namespace
