// The ring: pcmBuffer (ringFrames frames of 2 x int16, what the device
// plays) and mixBuffer (the same frames as 2 x float, aligned to 16 bytes).
// writeBlock is the next block to mix, heardBlock the block whose record the
// getters report: the block under the play cursor after each refill, as long
// as it holds what was mixed for it (a device that ran a whole ring past the
// mixer plays old blocks, and the heard position waits for the new ones).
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
    std::atomic<int64_t> block{-1}; // the block of the whole run this record was mixed for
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
// Counted from the start of play, never wrapping: the blocks mixed so far
// (the ring holds blocks mixedBlocks - blockCount .. mixedBlocks - 1), the
// frames the device has played (its 32-bit byte count unwrapped), and the
// block whose record the getters report, which only moves forward.
int64_t mixedBlocks = 0;
int64_t playedFrames = 0;
uint32_t lastBytesPlayed = 0;
std::atomic<int64_t> heardRunBlock{0};
// The heard record, order, row and time in one word, so that the getters
// never mix two records and a block re-mixed meanwhile changes nothing.
std::atomic<uint64_t> heardRecord{0};

uint64_t packRecord(const HistoryEntry& entry) {
    return uint64_t(entry.order.load()) | uint64_t(entry.row.load()) << 8 | uint64_t(uint32_t(entry.timeMs.load())) << 32;
}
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
    entry.block.store(mixedBlocks);
    mixedBlocks++;
    writeBlock.store((block + 1) % blockCount);
}

void pause(int milliseconds) {
    if (openDevice && openDevice->sleepMs) openDevice->sleepMs(milliseconds);
    else std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
} // namespace

void setOutputDevice(const OutputDevice* newDevice) { device = newDevice; }

void mixThreadMain() {
    while (!stopRequested.load()) {
        // The count grows across its 32-bit wrap; one that went back (no
        // device should) moves nothing.
        const uint32_t bytes = openDevice->bytesPlayed();
        const uint32_t delta = bytes - lastBytesPlayed;
        if (delta < 0x80000000u) {
            playedFrames += int64_t(delta / 4);
            lastBytesPlayed = bytes - delta % 4;
        }
        const int64_t playing = playedFrames / blockFrames;
        // A device that has run past everything mixed (the thread was kept
        // from running for a whole ring) has played old blocks meanwhile:
        // the block under the cursor is lost, the song goes on from the next.
        if (playing >= mixedBlocks) {
            writeBlock.store(int32_t((playing + 1) % blockCount));
            mixedBlocks = playing + 1;
        }
        // The block under the cursor is heard when it holds what was mixed
        // for it, and is not behind what was heard already.
        const int32_t slot = int32_t(playing % blockCount);
        if (positionHistory[slot].block.load() == playing && playing > heardRunBlock.load()) {
            heardRecord.store(packRecord(positionHistory[slot]));
            heardBlock.store(slot);
            heardRunBlock.store(playing);
        }
        // Refill every block the device has finished with.
        while (mixedBlocks - blockCount < playing) {
            mixingBlock.store(true);
            fillRingBlock();
            mixingBlock.store(false);
        }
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
    heardRecord.store(0);

    if (!device || !device->open || !device->open(mixRate)) return false; // history stays until songStop
    openDevice = device;
    pcmBuffer = static_cast<int16_t*>(std::calloc(size_t(ringFrames) * 2, sizeof(int16_t)));
    mixAllocation = std::calloc(size_t(ringFrames) * 2 * sizeof(float) + 256, 1);
    if (!pcmBuffer || !mixAllocation) {
        songStop(song);
        return false;
    }
    mixBuffer = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mixAllocation) + 15) & ~uintptr_t(15));

    mixedBlocks = 0;
    playedFrames = 0;
    lastBytesPlayed = 0;
    heardRunBlock.store(0);
    do fillRingBlock();
    while (writeBlock.load() != 0);
    heardRecord.store(packRecord(positionHistory[0]));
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
    heardRecord.store(0);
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
    return int32_t(heardRecord.load() & 0xFF);
}

int32_t songGetRow(Song* song) {
    if (!song || !positionHistory) return 0;
    return int32_t(heardRecord.load() >> 8 & 0xFF);
}

int32_t songGetTime(Song* song) {
    if (!song || !positionHistory) return 0;
    return int32_t(uint32_t(heardRecord.load() >> 32));
}

int32_t playbackHeardBlock() { return heardBlock.load(); }
int32_t playbackWriteBlock() { return writeBlock.load(); }
bool playbackThreadRunning() { return threadStarted && !threadFinished.load(); }
