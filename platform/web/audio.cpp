// Web back-end: the sound device. The ring is not read by the browser
// directly: the page's audio worklet plays a queue of blocks posted to it in
// order. At each position query the blocks that the player has refilled
// since the last one are posted (the ring holds one ring length of fresh
// sound ahead of the position it was last told), and the position is the
// worklet's count of frames played, moved on by the audio clock to the
// frame now leaving the speakers.
#include "platform/platform.h"

#include <emscripten.h>
#include <cstdint>

EM_JS(int, webAudioOpen, (int rate), { return Module.escapementAudio && Module.escapementAudio.open(rate) ? 1 : 0; });
EM_JS(void, webAudioPost, (const void* data, int bytes), {
    Module.escapementAudio.post(HEAPU8.slice(data, data + bytes).buffer);
});
EM_JS(double, webAudioFramesHeard, (), { return Module.escapementAudio.framesHeard(); });
EM_JS(void, webAudioReset, (), { Module.escapementAudio.reset(); });

namespace platform {

namespace {
// The player refills the ring a block of 884 frames at a time.
constexpr uint64_t blockBytes = 884 * 4;
const unsigned char* ring = nullptr;
uint32_t ringBytes = 0;
uint64_t posted = 0;  // bytes handed to the worklet since playLoop
uint64_t reported = 0; // the position last reported, in bytes
bool opened = false;

void postFresh() {
    if (!ring || ringBytes == 0) return;
    const uint64_t fresh = reported / blockBytes * blockBytes + ringBytes;
    while (posted < fresh) {
        const uint32_t offset = uint32_t(posted % ringBytes);
        uint64_t run = ringBytes - offset;
        if (run > fresh - posted) run = fresh - posted;
        webAudioPost(ring + offset, int(run));
        posted += run;
    }
}

bool open(int rate) {
    opened = webAudioOpen(rate) != 0;
    return opened;
}

void playLoop(const void* buffer, uint32_t bytes) {
    webAudioReset();
    ring = static_cast<const unsigned char*>(buffer);
    ringBytes = bytes;
    posted = reported = 0;
    postFresh();
}

uint32_t bytesPlayed() {
    postFresh();
    if (!ring) return 0;
    uint64_t heard = uint64_t(webAudioFramesHeard()) * 4;
    if (heard > posted) heard = posted;
    if (heard > reported) reported = heard;
    return uint32_t(reported);
}

void reset() {
    if (opened) webAudioReset();
    ring = nullptr;
    ringBytes = 0;
    posted = reported = 0;
}

void close() { opened = false; }

const AudioDevice webDevice = {open, playLoop, bytesPlayed, reset, close};
} // namespace

const AudioDevice& audioDevice() { return webDevice; }

} // namespace platform
