/*
 * Turns BGRA pictures and 16-bit stereo sound into one or two finished media files through FFmpeg.
 * Opening builds files, then codecs, then headers; after that pictures go straight to the video
 * codec, while sound waits in a shared queue until a codec frame is full. Pictures and sound both
 * end in encode, which moves packets from codec to file. Closing sends the leftover sound, flushes
 * each codec and then writes the trailers, in that order. The functions share one Encoder, which
 * owns what was allocated, so a step that fails can return 0 and leave the freeing to
 * abandonEncoder.
 */
#include "apps/capture/encoder.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Returns 0, the failure value used here, so that a caller can write "return fail(...)". A text
// longer than the error field is cut, and a later call replaces the earlier message.
int fail(Encoder* encoder, int ioError, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(encoder->error, sizeof encoder->error, format, arguments);
    va_end(arguments);
    encoder->ioError = ioError;
    return 0;
}

// Hands back the caller's buffer so that the call can stand as an argument; the text lives as long
// as that buffer.
const char* reason(int code, char* text, size_t size) {
    av_strerror(code, text, size);
    return text;
}

int failCode(Encoder* encoder, int ioError, const char* what, const char* path, int code) {
    char text[256];
    return fail(encoder, ioError, "%s %s: %s", what, path, reason(code, text, sizeof text));
}

// The output file of one container format, opened for writing.
int openFile(Encoder* encoder, AVFormatContext** file, const char* path, const char* format) {
    // The context goes straight into the Encoder's field, so abandonEncoder frees it when the
    // opening of the file below fails.
    int code = avformat_alloc_output_context2(file, nullptr, format, path);
    if (code < 0 || !*file) return failCode(encoder, 0, "cannot make a", format, code);
    code = avio_open(&(*file)->pb, path, AVIO_FLAG_WRITE);
    if (code < 0) return failCode(encoder, 1, "cannot write", path, code);
    return 1;
}

// Expects stream->codec allocated and fully set up, since opening the codec fixes its settings.
// The frame it makes has no buffers yet: the caller sets the format and size and then asks for
// them.
int openStream(Encoder* encoder, EncodedStream* stream, AVFormatContext* file, const AVCodec* codec,
               AVDictionary** options) {
    stream->file = file;
    stream->stream = avformat_new_stream(file, nullptr);
    if (!stream->stream) return fail(encoder, 0, "cannot add a stream");
    // Some containers keep the codec's setup data in their own header. The codec has to know
    // before it is opened, because it produces that data while opening.
    if (file->oformat->flags & AVFMT_GLOBALHEADER) stream->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int code = avcodec_open2(stream->codec, codec, options);
    if (code < 0) return failCode(encoder, 0, "cannot open the encoder", codec->name, code);
    // Copied after opening, so that the setup data the codec has just made is included.
    code = avcodec_parameters_from_context(stream->stream->codecpar, stream->codec);
    if (code < 0) return failCode(encoder, 0, "cannot describe the stream of", codec->name, code);
    // A wish, not a promise: writing the header may change the stream's time base, which is why
    // encode rescales each packet.
    stream->stream->time_base = stream->codec->time_base;
    stream->frame = av_frame_alloc();
    if (!stream->frame) return fail(encoder, 0, "out of memory");
    return 1;
}

const AVCodec* findEncoder(Encoder* encoder, const char* name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) fail(encoder, 0, "this FFmpeg has no %s encoder", name);
    return codec;
}

int openVideo(Encoder* encoder, int32_t fps) {
    const AVCodec* codec = findEncoder(encoder, encoder->lossless ? "ffv1" : "libx264");
    if (!codec) return 0;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Stored before the null check and the later steps, so that abandonEncoder finds it after any
    // failure.
    encoder->video.codec = context;
    if (!context) return fail(encoder, 0, "out of memory");
    context->width = encoder->width;
    context->height = encoder->height;
    // One tick is one picture, so a picture's timestamp is simply its number.
    context->time_base = AVRational{1, fps};
    context->framerate = AVRational{fps, 1};
    context->sample_aspect_ratio = AVRational{1, 1};
    // Zero lets FFmpeg choose the number of threads.
    context->thread_count = 0;
    AVDictionary* options = nullptr;
    if (encoder->lossless) {
        // The pictures' own bytes, every frame a key frame.
        context->pix_fmt = AV_PIX_FMT_0RGB32;
        context->gop_size = 1;
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slicecrc", "0", 0);
    } else {
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        // A key frame at least every two seconds, for example every 120 pictures at 60 fps, which
        // bounds how far a player must decode after a seek.
        context->gop_size = 2 * fps;
        context->color_range = AVCOL_RANGE_MPEG;
        context->colorspace = AVCOL_SPC_BT709;
        context->color_primaries = AVCOL_PRI_BT709;
        context->color_trc = AVCOL_TRC_BT709;
        char quality[16];
        std::snprintf(quality, sizeof quality, "%d", int(H264Quality));
        av_dict_set(&options, "crf", quality, 0);
        av_dict_set(&options, "preset", "medium", 0);
        av_dict_set(&options, "profile", "high", 0);
    }
    int opened = openStream(encoder, &encoder->video, encoder->file, codec, &options);
    // Opening the codec takes out the options it knows and leaves the rest, so the dictionary is
    // freed on success and on failure.
    av_dict_free(&options);
    if (!opened) return 0;
    AVFrame* frame = encoder->video.frame;
    frame->format = context->pix_fmt;
    frame->width = context->width;
    frame->height = context->height;
    if (av_frame_get_buffer(frame, 0) < 0) return fail(encoder, 0, "out of memory");
    // The scaler stays null here, and addPicture takes that as the sign to copy the pixels
    // unconverted.
    if (encoder->lossless) return 1;
    encoder->scaler =
        sws_getContext(encoder->width, encoder->height, AV_PIX_FMT_0RGB32, encoder->width, encoder->height,
                       AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!encoder->scaler) return fail(encoder, 0, "cannot convert pictures to yuv420p");
    // Full-range RGB to limited-range BT.709, as the stream says.
    sws_setColorspaceDetails(encoder->scaler, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                             sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    return 1;
}

// AAC (floats, one plane per channel) or FLAC (16-bit, interleaved).
int openSound(Encoder* encoder, EncodedStream* stream, AVFormatContext* file, int flac) {
    const AVCodec* codec = findEncoder(encoder, flac ? "flac" : "aac");
    if (!codec) return 0;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    stream->codec = context;
    if (!context) return fail(encoder, 0, "out of memory");
    context->sample_rate = CaptureRate;
    context->sample_fmt = flac ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&context->ch_layout, &stereo);
    context->time_base = AVRational{1, CaptureRate};
    if (!flac) context->bit_rate = AacBitRate;
    if (!openStream(encoder, stream, file, codec, nullptr)) return 0;
    // A codec that takes any frame length reports 0. drainSound needs a positive size: with 0 its
    // loop would send empty frames without end.
    if (context->frame_size <= 0) context->frame_size = 4096;
    AVFrame* frame = stream->frame;
    frame->format = context->sample_fmt;
    frame->sample_rate = CaptureRate;
    // The buffers are made for a full codec frame; the last one may hold fewer, and sendSound then
    // lowers this count.
    frame->nb_samples = context->frame_size;
    av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) return fail(encoder, 0, "out of memory");
    return 1;
}

// Sends a frame (null: the end) and writes every packet that comes out.
int encode(Encoder* encoder, EncodedStream* stream, AVFrame* frame) {
    int code = avcodec_send_frame(stream->codec, frame);
    if (code < 0) return failCode(encoder, 0, "cannot encode with", stream->codec->codec->name, code);
    for (;;) {
        code = avcodec_receive_packet(stream->codec, encoder->packet);
        // Both codes mean success: the codec wants more input, or, after the null frame, has given
        // its last packet. One frame sent may yield no packet or several.
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return 1;
        if (code < 0) return failCode(encoder, 0, "cannot encode with", stream->codec->codec->name, code);
        // A picture lasts one frame period, the last one too.
        if (stream->codec->codec_type == AVMEDIA_TYPE_VIDEO && encoder->packet->duration == 0)
            encoder->packet->duration = 1;
        // From codec ticks to the file's ticks: with a stream time base of 1/1000, picture 3 at 60
        // fps goes from 3 to 50.
        av_packet_rescale_ts(encoder->packet, stream->codec->time_base, stream->stream->time_base);
        encoder->packet->stream_index = stream->stream->index;
        // The muxer takes over the packet's data and leaves the packet blank, so one packet serves
        // all streams. It may hold packets back to order sound and video by time.
        code = av_interleaved_write_frame(stream->file, encoder->packet);
        if (code < 0) return failCode(encoder, 1, "cannot write", stream->file->url, code);
    }
}

int writeHeader(Encoder* encoder, AVFormatContext* file, int faststart) {
    AVDictionary* options = nullptr;
    // Has the MP4 muxer move the index to the front when the trailer is written.
    if (faststart) av_dict_set(&options, "movflags", "+faststart", 0);
    int code = avformat_write_header(file, &options);
    av_dict_free(&options);
    if (code < 0) return failCode(encoder, 1, "cannot write", file->url, code);
    return 1;
}

// Fills the stream's frame with count pending sound frames and sends it.
int sendSound(Encoder* encoder, EncodedStream* stream, const int16_t* frames, int32_t count) {
    AVFrame* frame = stream->frame;
    // The codec may still hold the buffers of the frame sent before; in that case this gives the
    // frame new ones, so that the sound already sent is not overwritten.
    if (av_frame_make_writable(frame) < 0) return fail(encoder, 0, "out of memory");
    frame->nb_samples = count;
    if (stream->codec->sample_fmt == AV_SAMPLE_FMT_S16) {
        std::memcpy(frame->data[0], frames, static_cast<size_t>(count) * 4);
    } else {
        float* left = reinterpret_cast<float*>(frame->data[0]);
        float* right = reinterpret_cast<float*>(frame->data[1]);
        for (int32_t i = 0; i < count; i++) {
            // Scales to -1 up to just below 1: -32768 gives -1.0 and 16384 gives 0.5.
            left[i] = frames[2 * i] / 32768.0f;
            right[i] = frames[2 * i + 1] / 32768.0f;
        }
    }
    // Timestamps count sound frames, so nextPts is also the stream's read position in drainSound.
    frame->pts = stream->nextPts;
    stream->nextPts += count;
    return encode(encoder, stream, frame);
}

// Sends the pending sound in whole codec frames (at the end, the rest too).
// Both sound streams take the same frames; their frame sizes may differ, so
// each keeps its own read position in the pending frames.
int drainSound(Encoder* encoder, int end) {
    EncodedStream* streams[2] = {&encoder->sound, encoder->sideFile ? &encoder->sideSound : nullptr};
    // The number, counted from the start of the track, of the first frame still queued.
    // pendingFrames counts all frames ever added, not those waiting.
    int64_t base = encoder->pendingFrames - static_cast<int64_t>(encoder->pending.size() / 2);
    int64_t keepFrom = encoder->pendingFrames;
    for (EncodedStream* stream : streams) {
        if (!stream) continue;
        int32_t size = stream->codec->frame_size;
        while (encoder->pendingFrames - stream->nextPts >= size || (end && encoder->pendingFrames > stream->nextPts)) {
            int64_t left = encoder->pendingFrames - stream->nextPts;
            int32_t count = static_cast<int32_t>(left < size ? left : size);
            if (!sendSound(encoder, stream, &encoder->pending[static_cast<size_t>(stream->nextPts - base) * 2], count))
                return 0;
        }
        // The slowest stream decides what stays. With codec frames of 1024 and 4608 and 5000
        // frames added, the streams stand at 4096 and 4608, so 904 frames are kept and the next
        // base is 4096.
        if (stream->nextPts < keepFrom) keepFrom = stream->nextPts;
    }
    encoder->pending.erase(encoder->pending.begin(), encoder->pending.begin() + (keepFrom - base) * 2);
    return 1;
}

int finishFile(Encoder* encoder, AVFormatContext* file) {
    int code = av_write_trailer(file);
    if (code < 0) return failCode(encoder, 1, "cannot write", file->url, code);
    // Closing writes out what is still buffered, so a full disk may show up here first. It also
    // clears pb, which keeps freeFile from closing the file again.
    code = avio_closep(&file->pb);
    if (code < 0) return failCode(encoder, 1, "cannot write", file->url, code);
    return 1;
}

// The AVStream belongs to its file's context and goes with it in freeFile; here its pointer is
// just dropped.
void freeStream(EncodedStream* stream) {
    av_frame_free(&stream->frame);
    avcodec_free_context(&stream->codec);
    *stream = EncodedStream{};
}

void freeFile(AVFormatContext** file) {
    if (!*file) return;
    if ((*file)->pb) avio_closep(&(*file)->pb);
    avformat_free_context(*file);
    *file = nullptr;
}

}  // namespace

// The Encoder must come in zeroed, as captureIntro passes it: after a failure, abandonEncoder
// frees every pointer that is not null.
int openEncoder(Encoder* encoder, const char* path, const char* sidePath, int lossless, int32_t width, int32_t height,
                int32_t fps) {
    encoder->lossless = lossless;
    encoder->width = width;
    encoder->height = height;
    av_log_set_level(AV_LOG_ERROR);
    encoder->packet = av_packet_alloc();
    int opened = encoder->packet && openFile(encoder, &encoder->file, path, lossless ? "matroska" : "mp4") &&
                 openVideo(encoder, fps) && openSound(encoder, &encoder->sound, encoder->file, lossless);
    if (opened && !lossless) {
        opened = openFile(encoder, &encoder->sideFile, sidePath, "flac") &&
                 openSound(encoder, &encoder->sideSound, encoder->sideFile, 1);
    }
    // Headers come last because a file's streams must all be added and described before its header
    // is written.
    opened = opened && writeHeader(encoder, encoder->file, !lossless) &&
             (!encoder->sideFile || writeHeader(encoder, encoder->sideFile, 0));
    if (!opened) {
        // The packet is the one step of the chain that sets no message itself.
        if (!encoder->packet) fail(encoder, 0, "out of memory");
        abandonEncoder(encoder);
    }
    return opened;
}

int addPicture(Encoder* encoder, const uint8_t* pixels, int32_t stride) {
    EncodedStream* video = &encoder->video;
    AVFrame* frame = video->frame;
    if (av_frame_make_writable(frame) < 0) return fail(encoder, 0, "out of memory");
    if (encoder->scaler) {
        const uint8_t* planes[1] = {pixels};
        const int strides[1] = {stride};
        sws_scale(encoder->scaler, planes, strides, 0, encoder->height, frame->data, frame->linesize);
    } else {
        // The frame's rows may be padded to a longer stride than the source's, so the copy goes
        // row by row.
        av_image_copy_plane(frame->data[0], frame->linesize[0], pixels, stride, encoder->width * 4, encoder->height);
    }
    frame->pts = video->nextPts++;
    return encode(encoder, video, frame);
}

int addSound(Encoder* encoder, const int16_t* frames, int32_t count) {
    encoder->pending.insert(encoder->pending.end(), frames, frames + static_cast<size_t>(count) * 2);
    encoder->pendingFrames += count;
    return drainSound(encoder, 0);
}

// The first failure skips the remaining steps and keeps its message. Everything is freed either
// way, so the caller needs no abandonEncoder afterwards.
int closeEncoder(Encoder* encoder) {
    int done = drainSound(encoder, 1) && encode(encoder, &encoder->video, nullptr) &&
               encode(encoder, &encoder->sound, nullptr) &&
               (!encoder->sideFile || encode(encoder, &encoder->sideSound, nullptr)) &&
               finishFile(encoder, encoder->file) && (!encoder->sideFile || finishFile(encoder, encoder->sideFile));
    abandonEncoder(encoder);
    return done;
}

// Works on a half-opened Encoder and may be called twice, since each pointer is null after its
// release. The error text and ioError are left alone for the caller to read.
void abandonEncoder(Encoder* encoder) {
    freeStream(&encoder->video);
    freeStream(&encoder->sound);
    freeStream(&encoder->sideSound);
    freeFile(&encoder->file);
    freeFile(&encoder->sideFile);
    sws_freeContext(encoder->scaler);
    encoder->scaler = nullptr;
    av_packet_free(&encoder->packet);
    encoder->pending.clear();
    encoder->pendingFrames = 0;
}
