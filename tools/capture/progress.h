// The progress bar on standard error: frames done, of how many, the speed
// and the time left, redrawn at most ten times a second. Silent unless
// standard error is a terminal.
#pragma once
#include <chrono>
#include <cstdint>

class Progress {
public:
    explicit Progress(bool wanted);
    void setTotal(int64_t frames) { total = frames; }
    void update(int64_t done, bool force = false);
    void clearLine(); // before another line goes to the same terminal
    void finish(int64_t done);

private:
    bool active;
    bool drawn = false;
    int64_t total = 0;
    std::chrono::steady_clock::time_point begin, last;
};
