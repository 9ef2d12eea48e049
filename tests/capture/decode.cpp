/*
 * Decodes media files through FFmpeg so that tests can inspect pictures, samples and stream
 * layout, and checks separately where an MP4-style file keeps its index. Video and audio share one
 * path: openInput picks a stream and opens its decoder, then decodeAll hands each frame to a
 * callback that converts it. Nothing is kept between calls, because every function opens the path
 * again and releases it before returning. Failures come back as negative numbers or as results
 * left at their defaults. moovOffset does not use FFmpeg and reads the box headers itself.
 */
#include "tests/capture/decode.h"
#include <cstdio>
#include <cstring>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace capturetest {

namespace {

// Owns the demuxer and decoder, so an early return at any stage of opening cleans up. Both free
// calls accept a pointer that is still null.
struct Input {
    AVFormatContext* file = nullptr;
    AVCodecContext* codec = nullptr;
    int stream = -1;
    ~Input() {
        avcodec_free_context(&codec);
        avformat_close_input(&file);
    }
};

bool openInput(const std::string& path, AVMediaType type, Input* input) {
    av_log_set_level(AV_LOG_ERROR);
    if (avformat_open_input(&input->file, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(input->file, nullptr) < 0) return false;
    const AVCodec* decoder = nullptr;
    // Also finds the decoder; a negative result means no stream of this type, or none that can be
    // decoded.
    input->stream = av_find_best_stream(input->file, type, -1, -1, &decoder, 0);
    if (input->stream < 0 || !decoder) return false;
    input->codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(input->codec, input->file->streams[input->stream]->codecpar);
    // Zero lets FFmpeg choose the number of threads, and it has to be set before the codec is
    // opened.
    input->codec->thread_count = 0;
    return avcodec_open2(input->codec, decoder, nullptr) >= 0;
}

// Feeds every packet of the stream and then the end; calls take for each frame.
bool decodeAll(Input* input, const std::function<void(AVFrame*)>& take) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = true;
    auto drain = [&]() {
        for (;;) {
            int code = avcodec_receive_frame(input->codec, frame);
            // EAGAIN means the decoder wants another packet and EOF that it is fully flushed;
            // neither is an error.
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
            if (code < 0) {
                ok = false;
                return;
            }
            take(frame);
            // The frame is reused, so its buffers are valid only during take, and a callback must
            // copy what it keeps.
            av_frame_unref(frame);
        }
    };
    while (ok && av_read_frame(input->file, packet) >= 0) {
        if (packet->stream_index == input->stream && avcodec_send_packet(input->codec, packet) < 0) ok = false;
        av_packet_unref(packet);
        // Emptying the decoder after each packet leaves it ready to accept the next one.
        if (ok) drain();
    }
    if (ok) {
        // A null packet starts flushing, which releases frames the decoder still holds back for
        // reordering or threading.
        avcodec_send_packet(input->codec, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return ok;
}

int swsColourSpace(AVColorSpace space) {
    switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    default: return SWS_CS_DEFAULT;
    }
}

}  // namespace

// Returns the number of pictures, or -1 if opening or decoding fails, even when see has already
// been called for earlier pictures. The same Picture is overwritten for each frame, so see must
// copy it to keep it.
long forEachPicture(const std::string& path, const std::function<void(long, const Picture&)>& see) {
    Input input;
    if (!openInput(path, AVMEDIA_TYPE_VIDEO, &input)) return -1;
    SwsContext* scaler = nullptr;
    Picture picture;
    long count = 0;
    bool ok = decodeAll(&input, [&](AVFrame* frame) {
        // Size, pixel format and colour details are known only once a frame arrives, so the first
        // one sets up the buffer and the scaler.
        if (!scaler) {
            picture.width = frame->width;
            picture.height = frame->height;
            picture.rgb.assign(static_cast<size_t>(frame->width) * frame->height * 3, 0);
            scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                    frame->width, frame->height, AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND,
                                    nullptr, nullptr, nullptr);
            int full = frame->color_range == AVCOL_RANGE_JPEG;
            // Output is full-range RGB. Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed
            // point, for contrast and saturation leave the picture unadjusted.
            sws_setColorspaceDetails(scaler, sws_getCoefficients(swsColourSpace(frame->colorspace)), full,
                                     sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        }
        uint8_t* planes[1] = {picture.rgb.data()};
        // Rows are packed without padding: a width of 1920 gives 5760 bytes per row.
        int strides[1] = {picture.width * 3};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        see(count++, picture);
    });
    sws_freeContext(scaler);
    return ok ? count : -1;
}

// Decodes the whole file even though it keeps only picture 0; the result is a default Picture if
// none was decoded.
Picture firstPicture(const std::string& path) {
    Picture first;
    forEachPicture(path, [&](long index, const Picture& picture) {
        if (index == 0) first = picture;
    });
    return first;
}

Sound decodeSound(const std::string& path) {
    Sound sound;
    Input input;
    if (!openInput(path, AVMEDIA_TYPE_AUDIO, &input)) return sound;
    sound.codec = input.codec->codec->name;
    sound.rate = input.codec->sample_rate;
    sound.channels = input.codec->ch_layout.nb_channels;
    sound.ok = decodeAll(&input, [&](AVFrame* frame) {
        AVSampleFormat format = static_cast<AVSampleFormat>(frame->format);
        sound.format = av_get_sample_fmt_name(format);
        int bytes = av_get_bytes_per_sample(format);
        int channels = frame->ch_layout.nb_channels;
        // Planar formats hold one plane per channel, so samples are interleaved here and both
        // layouts give the same byte order. With 16-bit stereo, i = 3 and c = 1 copies bytes 6 and
        // 7 of the second plane to bytes 14 and 15 of this frame's output.
        if (av_sample_fmt_is_planar(format)) {
            for (int i = 0; i < frame->nb_samples; i++)
                for (int c = 0; c < channels; c++)
                    sound.bytes.insert(sound.bytes.end(), frame->extended_data[c] + i * bytes,
                                       frame->extended_data[c] + (i + 1) * bytes);
        } else {
            sound.bytes.insert(sound.bytes.end(), frame->extended_data[0],
                               frame->extended_data[0] + static_cast<size_t>(frame->nb_samples) * bytes * channels);
        }
        // Counts samples per channel, so 1024 stereo samples add 1024, not 2048.
        sound.frames += frame->nb_samples;
    });
    return sound;
}

std::vector<StreamInfo> streamsOf(const std::string& path) {
    std::vector<StreamInfo> streams;
    AVFormatContext* file = nullptr;
    if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0) return streams;
    avformat_find_stream_info(file, nullptr);
    for (unsigned i = 0; i < file->nb_streams; i++) {
        const AVCodecParameters* parameters = file->streams[i]->codecpar;
        StreamInfo info;
        info.codec = avcodec_get_name(parameters->codec_id);
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(parameters->format));
            // The name is null for an unknown pixel format, and a std::string must not be built
            // from null.
            info.pixelFormat = name ? name : "";
            info.width = parameters->width;
            info.height = parameters->height;
        }
        streams.push_back(info);
    }
    avformat_close_input(&file);
    return streams;
}

// Walks the top-level boxes: size (32 bits, 1: 64-bit size follows), type.
long moovOffset(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return -1;
    long offset = 0;
    long found = -1;
    uint8_t head[16];
    while (std::fseek(file, offset, SEEK_SET) == 0 && std::fread(head, 1, 8, file) == 8) {
        // The size is big-endian and includes the header, so bytes 0, 0, 0, 32 put the next box 32
        // bytes after this one's start.
        uint64_t size = uint64_t(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
        if (size == 1) {
            if (std::fread(head + 8, 1, 8, file) != 8) break;
            size = 0;
            for (int i = 8; i < 16; i++) size = size << 8 | head[i];
        }
        if (!std::memcmp(head + 4, "moov", 4)) {
            found = offset;
            break;
        }
        if (!std::memcmp(head + 4, "mdat", 4)) {
            found = -2;  // the media data comes first
            break;
        }
        // A size below 8 can't cover the header, and 0 would keep the loop on the same box
        // forever. The type checks come first, so a final moov with size 0, meaning it runs to the
        // end of the file, is still found.
        if (size < 8) break;
        offset += static_cast<long>(size);
    }
    std::fclose(file);
    return found;
}

}  // namespace capturetest
