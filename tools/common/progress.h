// The tools' progress bar on standard error: the fraction done, the amounts
// and the speed (as the program names them), and the time left, redrawn at
// most ten times a second. Silent unless standard error is a terminal. A
// capture worker reports to its parent instead: the number of its last
// frame done, as one int64_t a record, on a pipe that never makes it wait
// (a record the parent has no room for is dropped; the next one says more).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class Progress {
public:
    // What the bar says of `done` of `total` at `perSecond` (of the same
    // units); the default counts frames.
    using Describe = std::function<std::string(int64_t done, int64_t total, double perSecond)>;
    static std::string frames(int64_t done, int64_t total, double perSecond);

    explicit Progress(bool wanted, int reportFd = -1);
    Progress(bool wanted, Describe describe, const char* label = "");
    void setTotal(int64_t amount) { total = amount; }
    void update(int64_t done, bool force = false);
    void clearLine(); // before another line goes to the same terminal
    void finish(int64_t done);

private:
    bool active;
    int report = -1;
    bool drawn = false;
    int64_t total = 0;
    Describe describe = frames;
    const char* label = "";
    std::chrono::steady_clock::time_point begin, last;
};
