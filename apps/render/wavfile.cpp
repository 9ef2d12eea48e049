#include "apps/render/wavfile.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
typedef struct _stati64 StatRecord;
static int statPath(const char* path, StatRecord* record) { return _stati64(path, record); }
static int statFd(int fd, StatRecord* record) { return _fstati64(fd, record); }
static int openFile(const char* path, int flags) { return _open(path, flags | _O_BINARY, _S_IREAD | _S_IWRITE); }
static int writeSome(int fd, const uint8_t* bytes, uint32_t count) { return _write(fd, bytes, count); }
static int64_t seekTo(int fd, int64_t offset, int origin) { return _lseeki64(fd, offset, origin); }
static int cutTo(int fd, int64_t size) { return _chsize_s(fd, size) == 0 ? 0 : -1; }
static int appending(int) { return 0; }
static int closeFile(int fd) { return _close(fd); }
static int removeFile(const char* path) { return _unlink(path); }
static int processNumber() { return _getpid(); }
// Moves the finished file to its name; without replace, never over a file that is there.
static int moveFile(const char* from, const char* to, int replace) {
    if (MoveFileExA(from, to, replace ? MOVEFILE_REPLACE_EXISTING : 0)) return 0;
    errno = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
    return -1;
}
// The file a path names, through symbolic links: the path itself here.
static std::string linkTarget(const char* path) { return path; }
#define IS_REGULAR(mode) (((mode)&_S_IFMT) == _S_IFREG)
#else
#include <unistd.h>
typedef struct stat StatRecord;
static int statPath(const char* path, StatRecord* record) { return stat(path, record); }
static int statFd(int fd, StatRecord* record) { return fstat(fd, record); }
static int openFile(const char* path, int flags) { return open(path, flags, 0666); }
static int writeSome(int fd, const uint8_t* bytes, uint32_t count) {
    ssize_t wrote = write(fd, bytes, count);
    return wrote < 0 ? -1 : static_cast<int>(wrote);
}
static int64_t seekTo(int fd, int64_t offset, int origin) { return lseek(fd, offset, origin); }
static int cutTo(int fd, int64_t size) { return ftruncate(fd, size); }
static int appending(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_APPEND);
}
static int closeFile(int fd) { return close(fd); }
static int removeFile(const char* path) { return unlink(path); }
static int processNumber() { return getpid(); }
static int moveFile(const char* from, const char* to, int replace) {
    if (replace) return rename(from, to);
    // A hard link is never made over an existing file; where the file system
    // has none, the check and the rename are two steps.
    if (link(from, to) == 0) return unlink(from) == 0 || errno == ENOENT ? 0 : -1;
    if (errno == EEXIST) return -1;
    struct stat there;
    if (lstat(to, &there) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
}
static std::string linkTarget(const char* path) {
    struct stat entry;
    char resolved[PATH_MAX];
    if (lstat(path, &entry) == 0 && S_ISLNK(entry.st_mode) && realpath(path, resolved)) return resolved;
    return path;
}
#define IS_REGULAR(mode) S_ISREG(mode)
#endif

namespace {

enum { MaxHeaderBytes = 58, BufferBytes = 1 << 18 };

// Sizes written while the length of a stream is not known: as large as they go.
const uint32_t StreamSize = 0xFFFFFFFFu;

// One write call per 256 KiB (the tool writes one file at a time): few calls,
// and few pages to fault in for a short render.
uint8_t fileBuffer[BufferBytes];

void putU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void putU32(uint8_t* at, uint32_t value) {
    putU16(at, value & 0xFFFF);
    putU16(at + 2, value >> 16);
}

void putTag(uint8_t* at, const char* tag) {
    for (int i = 0; i < 4; i++) at[i] = static_cast<uint8_t>(tag[i]);
}

// The header of a WAV file of `frames` frames, or with stream sizes (as large
// as they go) when stream is set; returns its length. 16-bit PCM: RIFF, a
// 16-byte format chunk, data. 32-bit float: the format chunk's 18-byte form
// and the frame count in a fact chunk, as every format but PCM has.
uint32_t makeHeader(uint8_t* header, const WavFile* wav, uint32_t frames, int stream) {
    uint32_t frameBytes = wav->floats ? 8 : 4;
    uint32_t formatBytes = wav->floats ? 18 : 16;
    uint32_t dataAt = 20 + formatBytes + (wav->floats ? 12 : 0);
    uint32_t dataBytes = stream ? StreamSize : frames * frameBytes;
    putTag(header, "RIFF");
    putU32(header + 4, stream ? StreamSize : dataAt + dataBytes);
    putTag(header + 8, "WAVE");
    putTag(header + 12, "fmt ");
    putU32(header + 16, formatBytes);
    putU16(header + 20, wav->floats ? 3 : 1);  // IEEE float or PCM
    putU16(header + 22, 2);                    // channels
    putU32(header + 24, static_cast<uint32_t>(wav->rate));
    putU32(header + 28, static_cast<uint32_t>(wav->rate) * frameBytes);
    putU16(header + 32, frameBytes);
    putU16(header + 34, frameBytes * 4);  // bits per value
    if (wav->floats) {
        putU16(header + 36, 0);  // no format extension
        putTag(header + 38, "fact");
        putU32(header + 42, 4);
        putU32(header + 46, stream ? StreamSize : frames);
    }
    putTag(header + dataAt, "data");
    putU32(header + dataAt + 4, dataBytes);
    return dataAt + 8;
}

// Writes count bytes, as many calls as it takes; returns the bytes that reached
// the file and leaves errno set when that is fewer.
uint32_t writeAll(int fd, const uint8_t* bytes, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        int wrote = writeSome(fd, bytes + done, count - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            if (wrote == 0) errno = EIO;
            break;
        }
        done += static_cast<uint32_t>(wrote);
    }
    return done;
}

void noteFailure(WavFile* wav, int reason) {
    if (!wav->error) wav->error = reason ? reason : EIO;
}

void flush(WavFile* wav) {
    if (!wav->buffered) return;
    uint32_t wrote = writeAll(wav->fd, wav->buffer, wav->buffered);
    wav->dataBytes += wrote;
    if (wrote < wav->buffered) noteFailure(wav, errno);
    wav->buffered = 0;
}

// Creates the file the WAV is written into before it takes its name: beside
// the target, hidden, named after it and this process.
int createTemporary(WavFile* wav) {
    size_t slash = wav->target.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? "" : wav->target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? wav->target : wav->target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; attempt++) {
        wav->temporary =
            folder + "." + name + "." + std::to_string(processNumber()) + "-" + std::to_string(attempt) + ".part";
        int fd = openFile(wav->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Cuts the file to the whole frames that reached it and writes the header that
// describes them; 0 when it cannot.
int settleFile(WavFile* wav, int64_t start) {
    uint32_t frameBytes = wav->floats ? 8 : 4;
    uint32_t frames = static_cast<uint32_t>(wav->dataBytes / frameBytes);
    uint8_t header[MaxHeaderBytes];
    uint32_t headerBytes = makeHeader(header, wav, frames, 0);
    if (wav->error && cutTo(wav->fd, start + headerBytes + int64_t(frames) * frameBytes) != 0) return 0;
    if (seekTo(wav->fd, start, SEEK_SET) != start) return 0;
    return writeAll(wav->fd, header, headerBytes) == headerBytes;
}

}  // namespace

WavOpen openWav(WavFile* wav, const char* path, int32_t rate, uint32_t knownFrames, int replace, int floats) {
    *wav = WavFile{};
    wav->fd = -1;
    wav->path = path;
    wav->floats = floats;
    wav->rate = rate;
    wav->buffer = fileBuffer;
    wav->replace = replace;
    int named = std::strcmp(path, "-") != 0;
    if (named) {
        // A regular file, or none yet, is written under a temporary name and
        // takes its name once whole; anything else (a device, a pipe) directly.
        StatRecord existing;
        int exists = statPath(path, &existing) == 0;
        if (exists && IS_REGULAR(existing.st_mode) && !replace) return WavExists;
        if (exists && !IS_REGULAR(existing.st_mode)) {
            wav->fd = openFile(path, O_WRONLY);
        } else {
            wav->target = linkTarget(path);
            wav->fd = createTemporary(wav);
            wav->created = wav->fd >= 0;
        }
        if (wav->fd < 0) {
            wav->error = errno;
            return WavCannotOpen;
        }
    } else {
        wav->fd = 1;
    }
    StatRecord opened;
    wav->start = seekTo(wav->fd, 0, SEEK_CUR);
    wav->seekable =
        statFd(wav->fd, &opened) == 0 && IS_REGULAR(opened.st_mode) && !appending(wav->fd) && wav->start >= 0;
    uint8_t header[MaxHeaderBytes];
    uint32_t headerBytes = makeHeader(header, wav, knownFrames, knownFrames == 0);
    if (writeAll(wav->fd, header, headerBytes) == headerBytes)
        wav->headerWritten = 1;
    else
        noteFailure(wav, errno);
    return WavOpened;
}

void appendWav(WavFile* wav, const void* frames, uint32_t count) {
    if (wav->fd < 0 || wav->error || !count) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(frames);
    uint64_t left = uint64_t(count) * (wav->floats ? 8 : 4);
    while (left && !wav->error) {
        uint32_t room = BufferBytes - wav->buffered;
        uint32_t take = left < room ? static_cast<uint32_t>(left) : room;
        std::memcpy(wav->buffer + wav->buffered, bytes, take);
        wav->buffered += take;
        bytes += take;
        left -= take;
        if (wav->buffered == BufferBytes) flush(wav);
    }
}

int closeWav(WavFile* wav) {
    if (wav->fd < 0) return 0;
    flush(wav);
    int settled = 1;
    if (wav->seekable) {
        // A header that never reached the file whole leaves nothing to describe.
        if (!wav->headerWritten) wav->dataBytes = 0;
        settled = settleFile(wav, wav->start);
        if (!settled) noteFailure(wav, errno);
    }
    if (wav->fd != 1) {
        if (closeFile(wav->fd) != 0) {
            noteFailure(wav, errno);
            settled = 0;
        }
    }
    wav->fd = -1;
    if (wav->created) {
        if (wav->discard) settled = 0;
        if (settled && moveFile(wav->temporary.c_str(), wav->target.c_str(), wav->replace) != 0) {
            noteFailure(wav, errno);
            settled = 0;
        }
        if (!settled) removeFile(wav->temporary.c_str());
        wav->created = 0;
    }
    return !wav->error;
}
