/*
 * Writes 16-bit stereo PCM through stdio. openWav puts down a 44-byte header with a data size of
 * 0, appendWav adds and counts frames, and closeWav goes back to rewrite the header from that
 * count. A failed write sets a flag that stops later appends and makes closeWav return 0.
 */
#include "tools/render/wavfile.h"

static void putU16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

static void putU32(uint8_t* at, uint32_t value) {
    putU16(at, value & 0xFFFF);
    putU16(at + 2, value >> 16);
}

static void makeHeader(uint8_t* header, int32_t rate, uint32_t dataBytes) {
    const char* tags = "RIFF    WAVEfmt ";
    for (int i = 0; i < 16; i++) header[i] = static_cast<uint8_t>(tags[i]);
    // The RIFF size leaves out its own first 8 bytes: 100 frames are 400 data bytes, giving 436
    // for a 444-byte file.
    putU32(header + 4, 36 + dataBytes);
    putU32(header + 16, 16);                             // format chunk size
    putU16(header + 20, 1);                              // PCM
    putU16(header + 22, 2);                              // channels
    putU32(header + 24, static_cast<uint32_t>(rate));
    putU32(header + 28, static_cast<uint32_t>(rate) * 4);
    putU16(header + 32, 4);                              // bytes per frame
    putU16(header + 34, 16);                             // bits per value
    const char* data = "data";
    for (int i = 0; i < 4; i++) header[36 + i] = static_cast<uint8_t>(data[i]);
    putU32(header + 40, dataBytes);
}

int openWav(WavFile* wav, const char* path, int32_t rate) {
    *wav = WavFile{};
    wav->file = std::fopen(path, "wb");
    if (!wav->file) return 0;
    // One write call per MiB rather than per 4 KiB (the tool writes one file at a time).
    static char buffer[1 << 20];
    // Must come before the first write; the buffer is static because the stream uses it until
    // fclose.
    std::setvbuf(wav->file, buffer, _IOFBF, sizeof buffer);
    wav->rate = rate;
    uint8_t header[44];
    makeHeader(header, rate, 0);
    if (std::fwrite(header, 1, sizeof header, wav->file) != sizeof header) wav->failed = 1;
    return 1;
}

void appendWav(WavFile* wav, const int16_t* frames, uint32_t count) {
    if (!wav->file || wav->failed || !count) return;
    if (std::fwrite(frames, 4, count, wav->file) != count) wav->failed = 1;
    wav->frames += count;
}

int closeWav(WavFile* wav) {
    if (!wav->file) return 0;
    uint8_t header[44];
    makeHeader(header, wav->rate, wav->frames * 4);
    if (std::fseek(wav->file, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, wav->file) != sizeof header)
        wav->failed = 1;
    // fclose flushes what is still buffered, so a full disk may show only here.
    if (std::fclose(wav->file) != 0) wav->failed = 1;
    wav->file = nullptr;
    return !wav->failed;
}
