// Windows back-end: the sound device, the wave-out mapper playing one buffer
// in a loop; the play position counts bytes since the start of play.
#include "platform/platform.h"

#include <windows.h>
#include <mmsystem.h>

namespace platform {

namespace win32 {
void noteFailureText(const char* text); // window.cpp: the failure detail
}

namespace {

HWAVEOUT waveOut = nullptr;
WAVEHDR waveHeader = {};

bool openWaveOut(int rate) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = DWORD(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = DWORD(rate) * 4;
    format.cbSize = 0;
    const MMRESULT result = waveOutOpen(&waveOut, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (result == MMSYSERR_NOERROR) return true;
    waveOut = nullptr;
    char text[64];
    wsprintfA(text, "waveOutOpen: error %u", unsigned(result));
    win32::noteFailureText(text); // the shell says what it means
    return false;
}

// One header for the whole ring, played in a loop for ever.
void playLoop(const void* buffer, uint32_t bytes) {
    waveHeader = {};
    waveHeader.lpData = static_cast<LPSTR>(const_cast<void*>(buffer));
    waveHeader.dwBufferLength = bytes;
    waveHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    waveHeader.dwLoops = 0xFFFFFFFF;
    waveOutPrepareHeader(waveOut, &waveHeader, sizeof(waveHeader));
    waveOutWrite(waveOut, &waveHeader, sizeof(waveHeader));
}

uint32_t bytesPlayed() {
    MMTIME time = {};
    time.wType = TIME_BYTES;
    waveOutGetPosition(waveOut, &time, sizeof(time));
    return time.u.cb;
}

void resetWaveOut() {
    if (!waveOut) return;
    waveOutReset(waveOut);
    if (waveHeader.lpData) waveOutUnprepareHeader(waveOut, &waveHeader, sizeof(waveHeader));
    waveHeader = {};
}

void closeWaveOut() {
    if (waveOut) waveOutClose(waveOut);
    waveOut = nullptr;
}

const AudioDevice waveOutDevice = {openWaveOut, playLoop, bytesPlayed, resetWaveOut, closeWaveOut};

} // namespace

const AudioDevice& audioDevice() { return waveOutDevice; }

} // namespace platform
