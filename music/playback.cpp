// The ring: pcmBuffer (ringFrames frames of 2 x int16, what the device
// plays) and mixBuffer (the same frames as 2 x float, aligned to 16 bytes).
// writeBlock is the next block to mix, heardBlock the block whose record the
// getters report; both start at 0 and advance together, so after each refill
// heardBlock is the block under the play cursor. All of it is the playing
// song's playback record (SongPlayback), made by songPlay and released by songStop.
#include "music/playback.h"

#include "music/loader.h"

#include <atomic>
#include <cstdlib>
#include <thread>

struct HistoryEntry {
    std::atomic<uint8_t> order{0};
    std::atomic<uint8_t> row{0};
    std::atomic<int32_t> timeMs{0};
};

struct SongPlayback {
    Song* song = nullptr;
    const OutputDevice* device = nullptr; // the device songPlay opened, until songStop; null when it could not
    int16_t* pcmBuffer = nullptr;
    void* mixAllocation = nullptr;
    float* mixBuffer = nullptr;
    HistoryEntry positionHistory[blockCount];
    std::atomic<int32_t> writeBlock{0};   // the mixing thread's, or songPlay's during the pre-fill
    std::atomic<int32_t> heardBlock{0};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> mixingBlock{false};
    std::atomic<bool> threadFinished{true};
    bool threadStarted = false;
};

namespace {
// Mixes block writeBlock, stores its record and moves on to the next block.
void fillRingBlock(SongPlayback& p) {
    PositionRecord record{};
    const int32_t block = p.writeBlock.load();
    const size_t offset = size_t(block) * blockFrames * 2;
    fillBlock(p.song, p.mixBuffer + offset, p.pcmBuffer + offset, record);
    HistoryEntry& entry = p.positionHistory[block];
    entry.order.store(record.order);
    entry.row.store(record.row);
    entry.timeMs.store(record.timeMs);
    p.writeBlock.store((block + 1) % blockCount);
}

void pause(const SongPlayback& p, int milliseconds) {
    if (p.device && p.device->sleepMs) p.device->sleepMs(milliseconds);
    else std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
} // namespace

void setOutputDevice(Song* song, const OutputDevice* device) {
    if (song) song->output = device;
}

void mixThreadMain(void* context) {
    SongPlayback& p = *static_cast<SongPlayback*>(context);
    while (!p.stopRequested.load()) {
        uint32_t bytes = p.device->bytesPlayed();
        int32_t playing = int32_t(bytes / 4 % uint32_t(ringFrames)) / blockFrames;
        while (p.writeBlock.load() != playing) {
            p.heardBlock.store((p.heardBlock.load() + 1) % blockCount);
            p.mixingBlock.store(true);
            fillRingBlock(p);
            p.mixingBlock.store(false);
        }
        p.device->sleepMs(5);
    }
    p.threadFinished.store(true);
}

bool songPlay(Song* song) {
    if (!song) return false;
    songStop(song);

    songReset(song);
    auto* p = new SongPlayback();
    p->song = song;
    song->playback = p;

    const OutputDevice* device = song->output;
    if (!device || !device->open || !device->open(mixRate)) return false; // the history stays until songStop
    p->device = device;
    p->pcmBuffer = static_cast<int16_t*>(std::calloc(size_t(ringFrames) * 2, sizeof(int16_t)));
    p->mixAllocation = std::calloc(size_t(ringFrames) * 2 * sizeof(float) + 256, 1);
    if (!p->pcmBuffer || !p->mixAllocation) {
        songStop(song);
        return false;
    }
    p->mixBuffer = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(p->mixAllocation) + 15) & ~uintptr_t(15));

    do fillRingBlock(*p);
    while (p->writeBlock.load() != 0);
    device->playLoop(p->pcmBuffer, uint32_t(ringFrames) * 4);

    p->stopRequested.store(false);
    p->threadFinished.store(false);
    p->threadStarted = device->startThread && device->startThread(mixThreadMain, p);
    if (!p->threadStarted) p->threadFinished.store(true); // the device repeats the pre-filled ring
    return true;
}

bool songStop(Song* song) {
    if (!song) return false;
    SongPlayback* p = song->playback;
    if (!p) return true;
    p->stopRequested.store(true);
    while (p->mixingBlock.load()) std::this_thread::yield();
    if (p->threadStarted) {
        while (!p->threadFinished.load()) pause(*p, 10);
        p->threadStarted = false;
    }
    if (p->device && p->device->reset) p->device->reset();
    std::free(p->mixAllocation);
    std::free(p->pcmBuffer);
    if (p->device && p->device->close) p->device->close();
    song->playback = nullptr;
    delete p;
    return true;
}

bool songFree(Song* song) {
    if (!song) return false;
    songStop(song);
    releaseSong(song);
    return true;
}

int32_t songGetOrder(Song* song) {
    if (!song || !song->playback) return 0;
    const SongPlayback& p = *song->playback;
    return p.positionHistory[p.heardBlock.load()].order.load();
}

int32_t songGetRow(Song* song) {
    if (!song || !song->playback) return 0;
    const SongPlayback& p = *song->playback;
    return p.positionHistory[p.heardBlock.load()].row.load();
}

int32_t songGetTime(Song* song) {
    if (!song || !song->playback) return 0;
    const SongPlayback& p = *song->playback;
    return p.positionHistory[p.heardBlock.load()].timeMs.load();
}

int32_t playbackHeardBlock(const Song* song) { return song && song->playback ? song->playback->heardBlock.load() : 0; }
int32_t playbackWriteBlock(const Song* song) { return song && song->playback ? song->playback->writeBlock.load() : 0; }
bool playbackThreadRunning(const Song* song) {
    return song && song->playback && song->playback->threadStarted && !song->playback->threadFinished.load();
}
