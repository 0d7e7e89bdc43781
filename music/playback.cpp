// The ring: pcmBuffer (ringFrames frames of 2 x int16, what the device
// plays) and mixBuffer (the same frames as 2 x float, aligned to 16 bytes).
// writeBlock is the next block to mix, heardBlock the block whose record the
// getters report: the block under the play cursor after each refill, as long
// as it holds what was mixed for it (a device that ran a whole ring past the
// mixer plays old blocks, and the heard position waits for the new ones).
// A device that reports heardByFrame has the position of the frame heard
// (plus the lead) instead: each block keeps the position at its start and
// the frame where its record's row began.
// All of it is the playing song's playback record (SongPlayback), made by
// songPlay and released by songStop.
#include "music/playback.h"

#include "music/loader.h"

#include <atomic>
#include <cstdlib>
#include <thread>

struct HistoryEntry {
    std::atomic<uint8_t> order{0};
    std::atomic<uint8_t> row{0};
    std::atomic<int32_t> timeMs{0};
    std::atomic<int32_t> rowFrame{0};
    std::atomic<uint64_t> atStart{0}; // the position at the block's start, packed as heardRecord
    std::atomic<int64_t> block{-1}; // the block of the whole run this record was mixed for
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
    // Counted from the start of play, never wrapping: the blocks mixed so far
    // (the ring holds blocks mixedBlocks - blockCount .. mixedBlocks - 1), the
    // frames the device has played (its 32-bit byte count unwrapped), and the
    // block whose record the getters report, which only moves forward.
    int64_t mixedBlocks = 0;
    int64_t playedFrames = 0;
    uint32_t lastBytesPlayed = 0;
    std::atomic<int64_t> heardRunBlock{0};
    int64_t heardFrame = -1;              // heardByFrame: the frame (plus lead) the heard record was taken at
    std::atomic<bool> firstRowRead{false}; // heardByFrame: songGetRow has returned the first position heard
    std::atomic<int32_t> leadFrames{0};
    // The heard record, order, row and time in one word, so that the getters
    // never mix two records and a block re-mixed meanwhile changes nothing.
    std::atomic<uint64_t> heardRecord{0};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> mixingBlock{false};
    std::atomic<bool> threadFinished{true};
    bool threadStarted = false;
};

namespace {
// Bit 16 of a packed record: nothing heard yet (heardByFrame, until the
// device's first frame).
constexpr uint64_t notHeardYet = uint64_t(1) << 16;

uint64_t packRecord(const HistoryEntry& entry) {
    return uint64_t(entry.order.load()) | uint64_t(entry.row.load()) << 8 | uint64_t(uint32_t(entry.timeMs.load())) << 32;
}

// heardByFrame: the position at frame `frame` of the run (the lead added):
// its block's record, or the position at the block's start while the row
// of the record has not begun yet; false when that block holds other sound.
bool recordAtFrame(const SongPlayback& p, int64_t frame, uint64_t& packed) {
    const int64_t block = frame / blockFrames;
    const HistoryEntry& entry = p.positionHistory[block % blockCount];
    if (entry.block.load() != block) return false;
    packed = frame % blockFrames < entry.rowFrame.load() ? entry.atStart.load() : packRecord(entry);
    return true;
}

// Mixes block writeBlock, stores its record and moves on to the next block.
void fillRingBlock(SongPlayback& p) {
    PositionRecord record{};
    const int32_t block = p.writeBlock.load();
    const size_t offset = size_t(block) * blockFrames * 2;
    const uint64_t atStart = uint64_t(uint8_t(p.song->orderPosition)) | uint64_t(uint8_t(p.song->row)) << 8 |
                             uint64_t(uint32_t(p.song->timeMs)) << 32;
    fillBlock(p.song, p.mixBuffer + offset, p.pcmBuffer + offset, record);
    HistoryEntry& entry = p.positionHistory[block];
    entry.order.store(record.order);
    entry.row.store(record.row);
    entry.timeMs.store(record.timeMs);
    entry.rowFrame.store(record.rowFrame);
    entry.atStart.store(atStart);
    entry.block.store(p.mixedBlocks);
    p.mixedBlocks++;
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

namespace {
// One pass: where the device stands, the heard record, and a refill of
// every block the device has finished with; returns the blocks mixed.
int32_t refill(SongPlayback& p) {
    // The count grows across its 32-bit wrap; one that went back (no
    // device should) moves nothing.
    const uint32_t bytes = p.device->bytesPlayed();
    const uint32_t delta = bytes - p.lastBytesPlayed;
    if (delta < 0x80000000u) {
        p.playedFrames += int64_t(delta / 4);
        p.lastBytesPlayed = bytes - delta % 4;
    }
    const int64_t playing = p.playedFrames / blockFrames;
    // A device that has run past everything mixed (the thread was kept
    // from running for a whole ring) has played old blocks meanwhile:
    // the block under the cursor is lost, the song goes on from the next.
    if (playing >= p.mixedBlocks) {
        p.writeBlock.store(int32_t((playing + 1) % blockCount));
        p.mixedBlocks = playing + 1;
    }
    // The block under the cursor is heard when it holds what was mixed
    // for it, and is not behind what was heard already.
    const int32_t slot = int32_t(playing % blockCount);
    if (p.device->heardByFrame) {
        const int32_t lead = p.leadFrames.load();
        int64_t frame = p.playedFrames + lead;
        bool heard = p.playedFrames > 0;
        if (!heard && p.device->framesBeforeHeard) {
            const int32_t before = p.device->framesBeforeHeard();
            if (before >= 0 && before < lead) heard = true;
        }
        // The song's first row is reported first, from its first frame,
        // and stays until it has been read: the show's events of its first
        // order wait for row 0, which a large lead (slow frames) would
        // otherwise pass over.
        if (p.heardFrame < 0) frame = 0;
        else if (!p.firstRowRead.load()) heard = false;
        uint64_t packed = 0;
        if (heard && frame > p.heardFrame && recordAtFrame(p, frame, packed)) {
            p.heardRecord.store(packed);
            p.heardFrame = frame;
            p.heardBlock.store(slot);
            p.heardRunBlock.store(playing);
        }
    } else if (p.positionHistory[slot].block.load() == playing && playing > p.heardRunBlock.load()) {
        p.heardRecord.store(packRecord(p.positionHistory[slot]));
        p.heardBlock.store(slot);
        p.heardRunBlock.store(playing);
    }
    int32_t mixed = 0;
    while (p.mixedBlocks - blockCount < playing) {
        p.mixingBlock.store(true);
        fillRingBlock(p);
        p.mixingBlock.store(false);
        mixed++;
    }
    return mixed;
}
} // namespace

int32_t playbackRefill(Song* song) {
    if (!song || !song->playback || !song->playback->device || !song->playback->pcmBuffer) return 0;
    return refill(*song->playback);
}

void mixThreadMain(void* context) {
    SongPlayback& p = *static_cast<SongPlayback*>(context);
    while (!p.stopRequested.load()) {
        refill(p);
        p.device->sleepMs(refillIntervalMs);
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
    p->heardRecord.store(packRecord(p->positionHistory[0]) | (device->heardByFrame ? notHeardYet : 0));
    p->leadFrames.store(song->heardLead);
    device->playLoop(p->pcmBuffer, uint32_t(ringFrames) * 4);
    // A device that already tells its first frame within the lead has row
    // 0 heard before songPlay returns: the frame that started the song
    // shows it.
    if (device->heardByFrame) refill(*p);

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
    const uint64_t record = song->playback->heardRecord.load();
    return record & notHeardYet ? -1 : int32_t(record & 0xFF);
}

int32_t songGetRow(Song* song) {
    if (!song || !song->playback) return 0;
    const uint64_t record = song->playback->heardRecord.load();
    if (record & notHeardYet) return -1;
    song->playback->firstRowRead.store(true);
    return int32_t(record >> 8 & 0xFF);
}

int32_t songGetTime(Song* song) {
    if (!song || !song->playback) return 0;
    const uint64_t record = song->playback->heardRecord.load();
    return record & notHeardYet ? 0 : int32_t(uint32_t(record >> 32));
}

void playbackSetHeardLead(Song* song, int32_t frames) {
    if (!song) return;
    song->heardLead = frames > 0 ? frames : 0;
    if (song->playback) song->playback->leadFrames.store(song->heardLead);
}

int32_t playbackHeardBlock(const Song* song) { return song && song->playback ? song->playback->heardBlock.load() : 0; }
int32_t playbackWriteBlock(const Song* song) { return song && song->playback ? song->playback->writeBlock.load() : 0; }
bool playbackThreadRunning(const Song* song) {
    return song && song->playback && song->playback->threadStarted && !song->playback->threadFinished.load();
}
