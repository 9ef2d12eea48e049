#include "apps/render/module.h"
#include "player/output/embedded.h"
#include "player/song/loader.h"
#include <sys/stat.h>
#include <cerrno>
#include <cstring>

std::string systemReason(int error) { return std::strerror(error ? error : EIO); }

namespace {

const char idText[] = "Extended Module: ";
const size_t idLength = 17;

// The size of a regular file, or -1 for anything else (a pipe, a terminal, a
// device such as /dev/zero) or when it cannot be told.
int64_t regularFileSize(FILE* file) {
#ifdef _WIN32
    struct _stati64 status;
    if (_fstati64(_fileno(file), &status) != 0 || !(status.st_mode & _S_IFREG)) return -1;
#else
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
#endif
    return static_cast<int64_t>(status.st_size);
}

int isXm(const uint8_t* blob) {
    uint32_t count = blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24;
    return count >= idLength && !std::memcmp(blob + 4, idText, idLength);
}

int refuse(std::vector<uint8_t>* blob, std::string* message, const std::string& why) {
    *message = why;
    // Gives the memory back at once: a refused input is not held.
    std::vector<uint8_t>().swap(*blob);
    return 2;
}

// "4 of 6 patterns", "all 9 samples", "its one instrument".
std::string partsMissing(int32_t missing, int32_t total, const char* noun) {
    if (missing == total && total == 1) return std::string("its one ") + noun;
    std::string count =
        missing == total ? "all " + std::to_string(total) : std::to_string(missing) + " of " + std::to_string(total);
    return count + " " + noun + (total == 1 ? "" : "s");
}

// Where the file ends and which of the parts it declares are missing, or empty
// when it holds them all.
std::string describeCut(const LoadReport& report) {
    const struct {
        int32_t whole;
        int32_t total;
        const char* noun;
    } kinds[] = {{report.wholePatterns, report.patterns, "pattern"},
                 {report.wholeInstruments, report.instruments, "instrument"},
                 {report.wholeSamples, report.samples, "sample"}};
    std::vector<std::string> parts;
    int32_t missing = 0;
    for (const auto& kind : kinds) {
        if (kind.whole >= kind.total) continue;
        parts.push_back(partsMissing(kind.total - kind.whole, kind.total, kind.noun));
        missing += kind.total - kind.whole;
    }
    if (parts.empty()) return "";
    std::string text = "the file ends at byte " + std::to_string(report.fileBytes) + ": ";
    for (size_t i = 0; i < parts.size(); i++) {
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text + (missing == 1 ? " is missing" : " are missing");
}

}  // namespace

int readModule(FILE* file, const char* name, std::vector<uint8_t>* blob, std::string* message) {
    const size_t bound = static_cast<size_t>(MaxModuleBytes);
    blob->clear();
    int64_t known = regularFileSize(file);
    if (known > MaxModuleBytes) return refuse(blob, message, std::string(name) + " is too large for an XM module");
    // The room for the whole file at once (for a stream, for the bound and the
    // byte that shows it passed), so that the bytes are never copied: pages that
    // no byte reaches are never touched.
    blob->reserve(4 + (known >= 0 ? static_cast<size_t>(known) : bound) + 1);
    blob->resize(4);
    const size_t chunk = 1 << 20;
    errno = 0;
    for (;;) {
        size_t at = blob->size();
        size_t want = 4 + bound + 1 - at;
        if (want > chunk) want = chunk;
        // A file of known size is read in one call of its size and one byte
        // more (which shows that it grew); resize zero-fills what it adds.
        if (at == 4 && known >= 0 && want > static_cast<size_t>(known) + 1) want = static_cast<size_t>(known) + 1;
        blob->resize(at + want);
        size_t got = std::fread(blob->data() + at, 1, want, file);
        blob->resize(at + got);
        if (at == 4 && (got < idLength || std::memcmp(blob->data() + 4, idText, idLength) != 0) && !std::ferror(file))
            return refuse(blob, message, std::string(name) + " is not an XM module");
        if (got < want || blob->size() > 4 + bound) break;
    }
    if (std::ferror(file)) {
        int reason = errno;
        std::vector<uint8_t>().swap(*blob);
        *message = std::string("cannot read ") + name + ": " + systemReason(reason);
        return 1;
    }
    if (blob->size() > 4 + bound) return refuse(blob, message, std::string(name) + " is too large for an XM module");
    uint32_t count = static_cast<uint32_t>(blob->size() - 4);
    const uint8_t prefix[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    std::memcpy(blob->data(), prefix, 4);
    return 0;
}

int chooseModule(const char* path, std::vector<uint8_t>* storage, const uint8_t** blob, std::string* message) {
    *blob = embeddedModule;
    const char* name = !path ? "the embedded song" : std::strcmp(path, "-") ? path : "standard input";
    if (path) {
        int fromStdin = !std::strcmp(path, "-");
        FILE* file = fromStdin ? stdin : std::fopen(path, "rb");
        if (!file) {
            *message = std::string("cannot read ") + name + ": " + systemReason(errno);
            return 1;
        }
        int code = readModule(file, name, storage, message);
        if (!fromStdin) std::fclose(file);
        if (code) return code;
        *blob = storage->data();
    } else if (!(embeddedModule[0] | embeddedModule[1] | embeddedModule[2] | embeddedModule[3])) {
        *message = "this build has no embedded song (its module was missing at build time)";
        return 2;
    }
    if (!isXm(*blob)) {
        *message = std::string(name) + " is not an XM module";
        return 2;
    }
    return 0;
}

int checkModule(const uint8_t* blob, uint8_t profile, const char* name, std::string* message, std::string* cut) {
    cut->clear();
    LoadReport report;
    Song* song = loadSongReporting(blob, nullptr, profile, &report);
    releaseSong(song);
    const std::string at = std::to_string(report.fileBytes);
    const std::string who = name;
    if (report.fileBytes < report.headerBytes) {
        // Below 64 bytes even the header's size is cut off.
        std::string size = report.fileBytes < 64 ? "" : " of " + std::to_string(report.headerBytes) + " bytes";
        *message = who + " is cut short: the file ends at byte " + at + ", inside its header" + size;
        return 2;
    }
    // Values that give the player no time to play in: no channel, no tick a
    // row, no tick length (or a speed or tempo that reads as negative).
    if (report.channels == 0 || report.channels > 32) {
        *message =
            who + " cannot play: its header gives " + std::to_string(report.channels) + " channels (1 to 32 can play)";
        return 2;
    }
    if (report.speed == 0 || report.speed > 32767) {
        *message =
            who + " cannot play: its header gives speed " + std::to_string(report.speed) + " (1 to 32767 can play)";
        return 2;
    }
    if (report.tempo == 0 || report.tempo > 32767) {
        *message =
            who + " cannot play: its header gives tempo " + std::to_string(report.tempo) + " BPM (1 to 32767 can play)";
        return 2;
    }
    if (!song) {
        *message = "the loader rejects " + who;
        return 2;
    }
    if (report.wholePatterns == 0) {
        *message = who + " holds no pattern data: " +
                   (report.patterns == 0 ? std::string("its header gives 0 patterns")
                                         : "the file ends at byte " + at + ", before the end of its first pattern");
        return 2;
    }
    *cut = describeCut(report);
    return 0;
}
