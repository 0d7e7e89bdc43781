/*
 * Simulates a sound card in memory: the mixing thread fills a ring through the device's function
 * table, while another thread steps the position with advance. One mutex guards the state they
 * share and one condition variable carries every wake-up. Numbered advances tie the two together:
 * the mixing thread notes which one it read the position at, then reports that number when it
 * sleeps, which is what advance waits for.
 */
#include "tools/common/virtual_output.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace virtualOutput {
namespace {
std::mutex lock;
std::condition_variable changed;
bool openFails = false;
bool opened = false;
const int16_t* ringData = nullptr;
uint32_t ringSize = 0;
uint32_t played = 0;
uint64_t generation = 0;     // advances so far
uint64_t readGeneration = 0; // the advance the mixing thread last read the position at
uint64_t sleptGeneration = 0;
bool running = false;
std::thread::id mixingThread;

bool open(int) {
    std::lock_guard<std::mutex> guard(lock);
    if (openFails) return false;
    opened = true;
    return true;
}

void playLoop(const void* buffer, uint32_t bytes) {
    std::lock_guard<std::mutex> guard(lock);
    ringData = static_cast<const int16_t*>(buffer);
    ringSize = bytes;
    played = 0;
}

uint32_t bytesPlayed() {
    std::lock_guard<std::mutex> guard(lock);
    // Only the mixing thread's own reads count, so another thread's query cannot make advance take
    // the ring as refilled.
    if (std::this_thread::get_id() == mixingThread) readGeneration = generation;
    return played;
}

void reset() {
    std::lock_guard<std::mutex> guard(lock);
    ringData = nullptr;
    ringSize = 0;
    played = 0;
}

void close() {
    std::lock_guard<std::mutex> guard(lock);
    opened = false;
}

bool startThread(void (*body)(void*), void* context) {
    // Held until mixingThread is set: the new thread's first bytesPlayed or sleepMs waits here and
    // then finds itself recognised, and a body that returns at once clears the id only after it
    // was set.
    std::unique_lock<std::mutex> guard(lock);
    running = true;
    std::thread thread([body, context] {
        body(context);
        std::lock_guard<std::mutex> done(lock);
        running = false;
        mixingThread = std::thread::id();
        changed.notify_all();
    });
    mixingThread = thread.get_id();
    thread.detach();
    return true;
}

// The mixing thread sleeps until the next advance (or, so that a stop
// request is seen, until the time is up); any other thread just sleeps.
void sleepMs(int milliseconds) {
    std::unique_lock<std::mutex> guard(lock);
    if (std::this_thread::get_id() != mixingThread) {
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    // This takes readGeneration, not generation: if an advance from 4 to 5 falls between the
    // thread's read and this sleep, 4 is recorded and advance keeps waiting until the thread times
    // out, reads at 5 and sleeps again.
    sleptGeneration = readGeneration;
    changed.notify_all();
    const uint64_t seen = generation;
    changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return generation != seen; });
}

const OutputDevice virtualDevice = {open, playLoop, bytesPlayed, reset, close, startThread, sleepMs};
} // namespace

const OutputDevice* device() { return &virtualDevice; }

void setOpenFails(bool fails) {
    std::lock_guard<std::mutex> guard(lock);
    openFails = fails;
}

bool isOpen() {
    std::lock_guard<std::mutex> guard(lock);
    return opened;
}

void advance(uint32_t bytes, std::vector<int16_t>* heard) {
    std::unique_lock<std::mutex> guard(lock);
    if (heard && ringData && ringSize) {
        // The position does not wrap at the ring's end, so the index does: with an 8-byte ring and
        // 6 bytes played, the next 4 bytes are samples 3 and 0.
        for (uint32_t i = 0; i < bytes / 2; i++) heard->push_back(ringData[(played / 2 + i) % (ringSize / 2)]);
    }
    played += bytes;
    const uint64_t target = ++generation;
    changed.notify_all();
    // Without a running thread this returns at once, and a thread that ends during the wait
    // releases it too.
    changed.wait(guard, [&] { return !running || sleptGeneration >= target; });
}

uint32_t position() {
    std::lock_guard<std::mutex> guard(lock);
    return played;
}

const int16_t* ring() {
    std::lock_guard<std::mutex> guard(lock);
    return ringData;
}

uint32_t ringBytes() {
    std::lock_guard<std::mutex> guard(lock);
    return ringSize;
}

bool threadRunning() {
    std::lock_guard<std::mutex> guard(lock);
    return running;
}

bool waitForThreadEnd() {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(1), [] { return !running; });
}

} // namespace virtualOutput
