// The waveOut device behind platform/wave.h: opened on WAVE_MAPPER without a
// callback, with one header that loops over the whole buffer forever.
#include "platform/wave.h"
#include <windows.h>
#include <mmsystem.h>

// Keeps one waveOut handle and one buffer header between calls. Opening stores the handle,
// preparing fills the header and registers it, and writing queues it. The header must stay in
// place while the device holds it, hence a global.
HWAVEOUT outputDevice;
WAVEHDR outputHeader;

int openWaveDevice(int32_t rate) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    // A frame is 2 channels of 2 bytes, so 44100 frames per second make 176400 bytes.
    format.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    HWAVEOUT device = 0;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return 0;
    // Stored only after success, so a failed open leaves the earlier handle as it was.
    outputDevice = device;
    return 1;
}

int prepareWaveBuffer(void* data, uint32_t bytes) {
    outputHeader.lpData = static_cast<LPSTR>(data);
    outputHeader.dwBufferLength = bytes;
    outputHeader.dwBytesRecorded = 0;
    outputHeader.dwUser = 0;
    // Both flags on one header make it the loop's first and last block, so the whole buffer
    // repeats.
    outputHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    outputHeader.dwLoops = 0xFFFFFFFF;
    return waveOutPrepareHeader(outputDevice, &outputHeader, sizeof outputHeader) == MMSYSERR_NOERROR;
}

int writeWaveBuffer() { return waveOutWrite(outputDevice, &outputHeader, sizeof outputHeader) == MMSYSERR_NOERROR; }

// A driver that cannot count bytes answers in another format, named in wType.
int waveBytesPlayed(uint32_t* bytes) {
    MMTIME time = {};
    time.wType = TIME_BYTES;
    if (waveOutGetPosition(outputDevice, &time, sizeof time) != MMSYSERR_NOERROR) return 0;
    if (time.wType != TIME_BYTES) return 0;
    *bytes = time.u.cb;
    return 1;
}

void pauseWaveDevice() { waveOutPause(outputDevice); }

void restartWaveDevice() { waveOutRestart(outputDevice); }

void resetWaveDevice() { waveOutReset(outputDevice); }

// Needs resetWaveDevice first: waveOut refuses to unprepare a header that is still queued.
void unprepareWaveBuffer() { waveOutUnprepareHeader(outputDevice, &outputHeader, sizeof outputHeader); }

void* waveBufferData() { return outputHeader.lpData; }

void forgetWaveBuffer() { outputHeader.lpData = 0; }

void closeWaveDevice() {
    if (!outputDevice) return;
    waveOutClose(outputDevice);
    // Zero marks the device as closed, so a second close returns early.
    outputDevice = 0;
}
