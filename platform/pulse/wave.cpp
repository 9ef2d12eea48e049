// The wave device on a PulseAudio server (or PipeWire's PulseAudio service),
// through libpulse's asynchronous API on a threaded main loop. The one looping
// buffer is the stream's source: whenever the server asks for bytes, they are
// copied from the buffer at a cursor that wraps at its end, so the server is
// fed from the same ring the output thread renders into, for ever.
//
// The play position is the frame being heard: the stream's time as the server
// reports it, interpolated between its timing updates and corrected for the
// sink's latency. The main loop's thread samples it every two milliseconds
// into one atomic value, so waveBytesPlayed takes no lock: the output thread
// that reads it can be suspended anywhere (a pause does so) without holding
// the main loop's lock.
//
// A server is never started for the program: without one running, the open
// fails and the caller plays on the silent clock.
#include "platform/wave.h"
#include <pulse/pulseaudio.h>

namespace {

enum : uint32_t { SampleMicroseconds = 2000, TargetMicroseconds = 50000, RequestMicroseconds = 10000 };

pa_threaded_mainloop* mainLoop;
pa_context* context;
pa_stream* stream;
pa_time_event* sampler;
int32_t streamRate;
uint8_t* bufferData;
uint32_t bufferBytes;
uint32_t readCursor;  // the next byte of the buffer the server is given
uint64_t heardBytes;  // written by the main loop's thread, read with atomics

void wake(void*) { pa_threaded_mainloop_signal(mainLoop, 0); }

void contextChanged(pa_context*, void*) { wake(nullptr); }

void streamChanged(pa_stream*, void*) { wake(nullptr); }

void operationDone(pa_stream*, int, void*) { wake(nullptr); }

// Called with the main loop's lock held (on its thread). The interpolated time
// is held to what the server has taken from the stream (its read index as last
// reported): a sink that has queued a long stretch ahead, as a null sink does
// when it starts, lets the interpolation run on before the stream plays, and
// the frames of a block the server has not yet read are never heard.
void sampleTime() {
    pa_usec_t heard = 0;
    if (!stream || pa_stream_get_time(stream, &heard) < 0) return;
    uint64_t frames = heard * static_cast<uint64_t>(streamRate) / 1000000;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    uint64_t taken = timing && timing->read_index > 0 ? static_cast<uint64_t>(timing->read_index) / 4 : 0;
    if (frames > taken) frames = taken;
    uint64_t before = __atomic_load_n(&heardBytes, __ATOMIC_RELAXED) / 4;
    if (frames < before) frames = before;
    __atomic_store_n(&heardBytes, frames * 4, __ATOMIC_RELAXED);
}

// Every sample asks for fresh timing from the server too, so the read index
// that bounds the time is at most a few milliseconds old.
void sampleTick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void*) {
    sampleTime();
    if (stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
        pa_operation* update = pa_stream_update_timing_info(stream, nullptr, nullptr);
        if (update) pa_operation_unref(update);
    }
    pa_context_rttime_restart(context, event, pa_rtclock_now() + SampleMicroseconds);
}

// The server asks for bytes: they come from the looping buffer.
void feed(pa_stream* target, size_t wanted, void*) {
    if (!bufferData || bufferBytes == 0) return;
    while (wanted > 0) {
        size_t chunk = bufferBytes - readCursor;
        if (chunk > wanted) chunk = wanted;
        if (pa_stream_write(target, bufferData + readCursor, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        readCursor = static_cast<uint32_t>((readCursor + chunk) % bufferBytes);
        wanted -= chunk;
    }
}

// Waits (the lock held) until the operation has run, then gives it back.
void finish(pa_operation* operation) {
    if (!operation) return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(mainLoop);
    pa_operation_unref(operation);
}

// With the lock held.
void dropStream() {
    if (!stream) return;
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
    readCursor = 0;
    __atomic_store_n(&heardBytes, uint64_t(0), __ATOMIC_RELAXED);
}

void corkStream(int cork) {
    if (!mainLoop) return;
    pa_threaded_mainloop_lock(mainLoop);
    if (stream) {
        finish(pa_stream_cork(stream, cork, operationDone, nullptr));
        sampleTime();
    }
    pa_threaded_mainloop_unlock(mainLoop);
}

}  // namespace

int openWaveDevice(int32_t rate) {
    if (mainLoop) closeWaveDevice();
    mainLoop = pa_threaded_mainloop_new();
    if (!mainLoop) return 0;
    context = pa_context_new(pa_threaded_mainloop_get_api(mainLoop), "Frostlumen");
    if (!context) {
        closeWaveDevice();
        return 0;
    }
    pa_context_set_state_callback(context, contextChanged, nullptr);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(mainLoop) < 0) {
        closeWaveDevice();
        return 0;
    }
    pa_threaded_mainloop_lock(mainLoop);
    pa_context_state_t state;
    while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
        pa_threaded_mainloop_wait(mainLoop);
    if (state == PA_CONTEXT_READY)
        sampler = pa_context_rttime_new(context, pa_rtclock_now() + SampleMicroseconds, sampleTick, nullptr);
    pa_threaded_mainloop_unlock(mainLoop);
    if (state != PA_CONTEXT_READY || !sampler) {
        closeWaveDevice();
        return 0;
    }
    streamRate = rate;
    return 1;
}

int prepareWaveBuffer(void* data, uint32_t bytes) {
    bufferData = static_cast<uint8_t*>(data);
    bufferBytes = bytes;
    readCursor = 0;
    return mainLoop && context && bytes >= 4;
}

// The stream asks for a short lead (50 ms) with the latency adjusted to it, so
// the server never reads far into the ring ahead of the frame being heard.
int writeWaveBuffer() {
    if (!mainLoop || !bufferData) return 0;
    pa_threaded_mainloop_lock(mainLoop);
    dropStream();
    pa_sample_spec format = {PA_SAMPLE_S16LE, static_cast<uint32_t>(streamRate), 2};
    stream = pa_stream_new(context, "Frostlumen", &format, nullptr);
    int ready = 0;
    if (stream) {
        pa_buffer_attr attributes;
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(TargetMicroseconds, &format));
        attributes.prebuf = static_cast<uint32_t>(-1);
        attributes.minreq = static_cast<uint32_t>(pa_usec_to_bytes(RequestMicroseconds, &format));
        attributes.fragsize = static_cast<uint32_t>(-1);
        pa_stream_set_state_callback(stream, streamChanged, nullptr);
        pa_stream_set_write_callback(stream, feed, nullptr);
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                    PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) == 0) {
            pa_stream_state_t state;
            while ((state = pa_stream_get_state(stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(state))
                pa_threaded_mainloop_wait(mainLoop);
            ready = state == PA_STREAM_READY;
        }
        if (!ready) dropStream();
    }
    pa_threaded_mainloop_unlock(mainLoop);
    return ready;
}

// The count the output thread reads, sampled from the main loop's thread (0
// until a stream plays), so it can always be told.
int waveBytesPlayed(uint32_t* bytes) {
    *bytes = static_cast<uint32_t>(__atomic_load_n(&heardBytes, __ATOMIC_RELAXED));
    return 1;
}

void pauseWaveDevice() { corkStream(1); }

void restartWaveDevice() { corkStream(0); }

void resetWaveDevice() {
    if (!mainLoop) return;
    pa_threaded_mainloop_lock(mainLoop);
    dropStream();
    pa_threaded_mainloop_unlock(mainLoop);
}

void unprepareWaveBuffer() {}

void* waveBufferData() { return bufferData; }

void forgetWaveBuffer() {
    bufferData = nullptr;
    bufferBytes = 0;
}

void closeWaveDevice() {
    if (!mainLoop) return;
    pa_threaded_mainloop_stop(mainLoop);
    dropStream();
    if (sampler) {
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainLoop);
        api->time_free(sampler);
        sampler = nullptr;
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    pa_threaded_mainloop_free(mainLoop);
    mainLoop = nullptr;
}
