// SDL back-end: the sound device. One buffer is played in a loop through the
// back-end's sound stream (sound_stream.h), and the play position counts the
// bytes heard since the start of play, growing across passes of the loop.
//
// Latency: 8,192 frames (186 ms) of the sound server, and SDL's device
// buffer of as many: the mixing thread that refills the loop is of ordinary
// priority, and with two busy threads per core it can wake up over 100 ms
// late; with 1024 frames (23 ms) the server ran dry for 46 to 93 ms at a
// time. PULSE_LATENCY_MSEC overrides it for the sound server, as for any of
// its clients.
#include "platform/platform.h"
#include "platform/sdl/sound_stream.h"
#include "platform/sdl/video.h"

#include <cstring>
#include <string>

namespace platform {

namespace {
namespace stream = sdl::soundStream;

constexpr int deviceFrames = 8192;

const unsigned char* ring = nullptr;
uint32_t ringBytes = 0;
uint64_t bytesCopied = 0; // the stream's thread's alone

// Copies `length` bytes of the loop from where the copying stands.
void copyFromRing(void*, unsigned char* out, uint32_t length) {
    if (!ring || ringBytes == 0) {
        std::memset(out, 0, length);
        return;
    }
    uint32_t done = 0;
    while (done < length) {
        const uint32_t offset = uint32_t(bytesCopied % ringBytes);
        uint32_t run = ringBytes - offset;
        if (run > length - done) run = length - done;
        std::memcpy(out + done, ring + offset, run);
        done += run;
        bytesCopied += run;
    }
}

bool openDevice(int rate) {
    std::string failure;
    if (stream::open(rate, deviceFrames, failure)) return true;
    sdl::noteFailure(failure.c_str(), false); // the shell says what it means
    return false;
}

void playLoop(const void* buffer, uint32_t bytes) {
    ring = static_cast<const unsigned char*>(buffer);
    ringBytes = bytes;
    bytesCopied = 0;
    stream::start(copyFromRing, nullptr);
}

uint32_t bytesPlayed() { return uint32_t(stream::bytesHeard()); }
int32_t framesBeforeHeard() { return stream::framesBeforeHeard(); }

void resetDevice() {
    stream::stop();
    ring = nullptr;
    ringBytes = 0;
}

void closeDevice() { stream::close(); }

const AudioDevice sdlDevice = {openDevice, playLoop, bytesPlayed, resetDevice, closeDevice, framesBeforeHeard};
} // namespace

const AudioDevice& audioDevice() { return sdlDevice; }

} // namespace platform
