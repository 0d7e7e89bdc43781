// The ring: pcmBuffer (ringFrames frames of 2 x int16, what the device
// plays) and mixBuffer (the same frames as 2 x float, aligned to 16 bytes).
// writeBlock is the next block to mix, heardBlock the block whose record the
// getters report; both start at 0 and advance together, so after each refill
// heardBlock is the block under the play cursor.
#include "music/playback.h"

#include "music/module_file.h"
#include "music/loader.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {
struct HistoryEntry {
    std::atomic<uint8_t> order{0};
    std::atomic<uint8_t> row{0};
    std::atomic<int32_t> timeMs{0};
};

const OutputDevice* device = nullptr;
const OutputDevice* openDevice = nullptr; // the device songPlay opened, until songStop
Song* playingSong = nullptr;
int16_t* pcmBuffer = nullptr;
void* mixAllocation = nullptr;
float* mixBuffer = nullptr;
HistoryEntry* positionHistory = nullptr;
std::atomic<int32_t> writeBlock{0};       // the mixing thread's, or songPlay's during the pre-fill
std::atomic<int32_t> heardBlock{0};
std::atomic<bool> stopRequested{false};
std::atomic<bool> mixingBlock{false};
std::atomic<bool> threadFinished{true};
bool threadStarted = false;

// Mixes block writeBlock, stores its record and moves on to the next block.
void fillRingBlock() {
    PositionRecord record{};
    const int32_t block = writeBlock.load();
    const size_t offset = size_t(block) * blockFrames * 2;
    fillBlock(playingSong, mixBuffer + offset, pcmBuffer + offset, record);
    HistoryEntry& entry = positionHistory[block];
    entry.order.store(record.order);
    entry.row.store(record.row);
    entry.timeMs.store(record.timeMs);
    writeBlock.store((block + 1) % blockCount);
}

void pause(int milliseconds) {
    if (openDevice && openDevice->sleepMs) openDevice->sleepMs(milliseconds);
    else std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
} // namespace

void setOutputDevice(const OutputDevice* newDevice) { device = newDevice; }

int32_t playbackRefill() {
    if (!openDevice || !pcmBuffer) return 0;
    uint32_t bytes = openDevice->bytesPlayed();
    int32_t playing = int32_t(bytes / 4 % uint32_t(ringFrames)) / blockFrames;
    int32_t mixed = 0;
    while (writeBlock.load() != playing) {
        heardBlock.store((heardBlock.load() + 1) % blockCount);
        mixingBlock.store(true);
        fillRingBlock();
        mixingBlock.store(false);
        mixed++;
    }
    return mixed;
}

void mixThreadMain() {
    while (!stopRequested.load()) {
        playbackRefill();
        openDevice->sleepMs(5);
    }
    threadFinished.store(true);
}

bool songPlay(Song* song) {
    if (!song) return false;
    songStop(song);
    if (!fileCallbacksInstalled()) return false;

    songReset(song);
    playingSong = song;
    positionHistory = new HistoryEntry[blockCount]();

    if (!device || !device->open || !device->open(mixRate)) return false; // history stays until songStop
    openDevice = device;
    pcmBuffer = static_cast<int16_t*>(std::calloc(size_t(ringFrames) * 2, sizeof(int16_t)));
    mixAllocation = std::calloc(size_t(ringFrames) * 2 * sizeof(float) + 256, 1);
    if (!pcmBuffer || !mixAllocation) {
        songStop(song);
        return false;
    }
    mixBuffer = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mixAllocation) + 15) & ~uintptr_t(15));

    do fillRingBlock();
    while (writeBlock.load() != 0);
    openDevice->playLoop(pcmBuffer, uint32_t(ringFrames) * 4);

    stopRequested.store(false);
    threadFinished.store(false);
    threadStarted = openDevice->startThread && openDevice->startThread(mixThreadMain);
    if (!threadStarted) threadFinished.store(true); // the device repeats the pre-filled ring
    return true;
}

bool songStop(Song* song) {
    if (!song) return false;
    stopRequested.store(true);
    while (mixingBlock.load()) std::this_thread::yield();
    if (threadStarted) {
        while (!threadFinished.load()) pause(10);
        threadStarted = false;
    }
    if (openDevice && openDevice->reset) openDevice->reset();
    std::free(mixAllocation);
    mixAllocation = nullptr;
    mixBuffer = nullptr;
    std::free(pcmBuffer);
    pcmBuffer = nullptr;
    playingSong = nullptr;
    delete[] positionHistory;
    positionHistory = nullptr;
    if (openDevice && openDevice->close) openDevice->close();
    openDevice = nullptr;
    writeBlock.store(0);
    heardBlock.store(0);
    return true;
}

bool songFree(Song* song) {
    if (!song) return false;
    while (mixingBlock.load()) std::this_thread::yield();
    songStop(song);
    releaseSong(song);
    return true;
}

int32_t songGetOrder(Song* song) {
    if (!song || !positionHistory) return 0;
    return positionHistory[heardBlock.load()].order.load();
}

int32_t songGetRow(Song* song) {
    if (!song || !positionHistory) return 0;
    return positionHistory[heardBlock.load()].row.load();
}

int32_t songGetTime(Song* song) {
    if (!song || !positionHistory) return 0;
    return positionHistory[heardBlock.load()].timeMs.load();
}

int32_t playbackHeardBlock() { return heardBlock.load(); }
int32_t playbackWriteBlock() { return writeBlock.load(); }
bool playbackThreadRunning() { return threadStarted && !threadFinished.load(); }
