/*
 * Finds the module to play and hands it on as a blob, a 32-bit length followed by the bytes,
 * whether it comes from a file, standard input or the build. chooseModule picks the source,
 * readBlob loads a file into the caller's vector, and isXm checks the signature of either kind.
 */
#include "tools/render/module.h"
#include "player/output/embedded.h"
#include <cerrno>
#include <cstdio>
#include <cstring>

std::string systemReason(int error) { return std::strerror(error ? error : EIO); }

namespace {

// Reads the file into a blob: a 32-bit little-endian count, then the bytes.
int readBlob(const char* path, std::vector<uint8_t>* blob, std::string* message) {
    int fromStdin = !std::strcmp(path, "-");
    FILE* file = fromStdin ? stdin : std::fopen(path, "rb");
    if (fromStdin) path = "standard input";
    if (!file) {
        *message = std::string("cannot read ") + path + ": " + systemReason(errno);
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    // Cleared so that a read error is not explained by an older errno.
    errno = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        // One chunk past the limit is enough to know the file is too large, so endless input
        // cannot fill memory.
        if (bytes.size() > static_cast<size_t>(MaxModuleBytes)) break;
    }
    int failed = std::ferror(file);
    // Saved before fclose, which may change errno.
    int readError = failed ? errno : 0;
    if (!fromStdin) std::fclose(file);
    if (failed) {
        *message = std::string("cannot read ") + path + ": " + systemReason(readError);
        return 1;
    }
    if (bytes.size() > static_cast<size_t>(MaxModuleBytes)) {
        *message = std::string(path) + " is too large for an XM module";
        return 2;
    }
    uint32_t count = static_cast<uint32_t>(bytes.size());
    blob->assign({uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)});
    blob->insert(blob->end(), bytes.begin(), bytes.end());
    return 0;
}

int isXm(const uint8_t* blob) {
    uint32_t count = blob[0] | blob[1] << 8 | blob[2] << 16 | uint32_t(blob[3]) << 24;
    // The length test comes first so that memcmp stays inside a short blob.
    return count >= 17 && !std::memcmp(blob + 4, "Extended Module: ", 17);
}

}  // namespace

int chooseModule(const char* path, std::vector<uint8_t>* storage, const uint8_t** blob, std::string* message) {
    *blob = embeddedModule;
    if (path) {
        // The pointer is taken only after readBlob has finished growing the vector, which moves
        // its storage.
        if (int code = readBlob(path, storage, message)) return code;
        *blob = storage->data();
    } else if (!(embeddedModule[0] | embeddedModule[1] | embeddedModule[2] | embeddedModule[3])) {
        *message = "this build has no embedded song (its module was missing at build time)";
        return 2;
    }
    if (!isXm(*blob)) {
        const char* name = !path ? "the embedded song" : std::strcmp(path, "-") ? path : "standard input";
        *message = std::string(name) + " is not an XM module";
        return 2;
    }
    return 0;
}
