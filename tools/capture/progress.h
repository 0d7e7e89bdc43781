// The progress bar on standard error: frames done, of how many, the speed
// and the time left, redrawn at most ten times a second. Silent unless
// standard error is a terminal. A capture worker reports to its parent
// instead: the number of its last frame done, as one int64_t a record, on a
// pipe that never makes it wait (a record the parent has no room for is
// dropped; the next one says more).
#pragma once
#include <chrono>
#include <cstdint>

class Progress {
public:
    explicit Progress(bool wanted, int reportFd = -1);
    void setTotal(int64_t frames) { total = frames; }
    void update(int64_t done, bool force = false);
    void clearLine(); // before another line goes to the same terminal
    void finish(int64_t done);

private:
    bool active;
    int report;
    bool drawn = false;
    int64_t total = 0;
    std::chrono::steady_clock::time_point begin, last;
};
