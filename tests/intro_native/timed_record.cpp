// timed-record SOURCE CAPTURE.raw TIMES.txt: records a PulseAudio source (the
// null sink's monitor) as raw 16-bit stereo frames at 44,100 Hz until SIGTERM
// or SIGINT, and notes for each chunk read when its last frame was made on the
// monotonic clock (now less the source's reported latency): "FRAMES MICROSECONDS"
// lines, FRAMES counting the frames captured up to that chunk's end. With the
// null sink, the time a frame is made is the time it is heard.
#include <pulse/pulseaudio.h>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace {

volatile std::sig_atomic_t stopAsked;
extern "C" void askStop(int) { stopAsked = 1; }

FILE* frames;
FILE* times;
unsigned long long captured;

long long nowMicroseconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void readChunk(pa_stream* stream, size_t, void*) {
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        if (data) std::fwrite(data, 1, bytes, frames);
        captured += bytes / 4;
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &latency, &negative) == 0) {
            long long made =
                nowMicroseconds() - (negative ? -static_cast<long long>(latency) : static_cast<long long>(latency));
            std::fprintf(times, "%llu %lld\n", captured, made);
        }
        pa_stream_drop(stream);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: timed-record SOURCE CAPTURE.raw TIMES.txt\n");
        return 2;
    }
    frames = std::fopen(argv[2], "wb");
    times = std::fopen(argv[3], "w");
    if (!frames || !times) return 2;
    std::signal(SIGTERM, askStop);
    std::signal(SIGINT, askStop);
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "timed-record");
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return 1;
    pa_stream* stream = nullptr;
    // A stop signal ends the poll inside the iteration.
    while (!stopAsked) {
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
        pa_context_state_t state = pa_context_get_state(context);
        if (!PA_CONTEXT_IS_GOOD(state)) return 1;
        if (state == PA_CONTEXT_READY && !stream) {
            pa_sample_spec format = {PA_SAMPLE_S16LE, 44100, 2};
            stream = pa_stream_new(context, "timed-record", &format, nullptr);
            pa_buffer_attr attributes = {static_cast<uint32_t>(-1), 0, 0, 0, 4 * 441};
            pa_stream_set_read_callback(stream, readChunk, nullptr);
            auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                        PA_STREAM_ADJUST_LATENCY);
            if (pa_stream_connect_record(stream, argv[1], &attributes, flags) < 0) return 1;
        }
    }
    std::fclose(frames);
    std::fclose(times);
    return 0;
}
