// Reading captures back through FFmpeg's libraries: pictures as 8-bit red,
// green, blue (top row first), converted by the colour matrix and range the
// stream declares, and sound as the decoder's samples.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace capturetest {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3, top row first
    const uint8_t* at(int x, int row) const { return &rgb[(static_cast<size_t>(row) * width + x) * 3]; }
};

// Calls see for every picture of the first video stream in presentation order;
// returns the number of pictures, or -1 when the file cannot be decoded.
long forEachPicture(const std::string& path, const std::function<void(long index, const Picture&)>& see);
// The first picture, or an empty one.
Picture firstPicture(const std::string& path);

struct Sound {
    std::string codec;
    std::string format;  // the decoder's sample format, e.g. "s16" or "fltp"
    int rate = 0;
    int channels = 0;
    std::vector<uint8_t> bytes;  // the decoded samples, interleaved (planar formats too)
    long frames = 0;
    bool ok = false;
};
Sound decodeSound(const std::string& path);

struct StreamInfo {
    std::string codec;
    std::string pixelFormat;  // video only
    int width = 0, height = 0;
};
std::vector<StreamInfo> streamsOf(const std::string& path);
// Bytes of the file before its first media data: where its index ('moov') stands.
long moovOffset(const std::string& path);

}  // namespace capturetest
