/*
 * Draws a one-line progress bar, sends the count done down a pipe, or both, depending on the
 * constructor's arguments and on whether standard error is a terminal. setTotal belongs before the
 * updates, since the bar's fill and the time left come from it; finish forces a last update and
 * ends the line. The speed is the mean since construction, not the recent rate.
 */
#include "tools/common/progress.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <utility>

std::string Progress::frames(int64_t done, int64_t total, double perSecond) {
    char text[96];
    std::snprintf(text, sizeof text, "%lld/%lld frames, %.1f frames/s", (long long)done, (long long)total, perSecond);
    return text;
}

Progress::Progress(bool wanted, int reportFd) : active(wanted && isatty(2)), report(reportFd) {
    begin = last = std::chrono::steady_clock::now();
}

Progress::Progress(bool wanted, Describe describeAmounts, const char* labelText)
    : active(wanted && isatty(2)), describe(std::move(describeAmounts)), label(labelText) {
    begin = last = std::chrono::steady_clock::now();
}

void Progress::update(int64_t done, bool force) {
    if (!active && report < 0) return;
    const auto now = std::chrono::steady_clock::now();
    // The clock starts in the constructor, so an unforced update in the first 100 ms is dropped
    // too; this limit holds for the pipe as well as the bar.
    if (!force && now - last < std::chrono::milliseconds(100)) return;
    last = now;
    if (report >= 0) {
        const ssize_t written = ::write(report, &done, sizeof done);
        (void)written;
    }
    if (!active) return;
    const double seconds = std::chrono::duration<double>(now - begin).count();
    const double speed = seconds > 0 ? double(done) / seconds : 0;
    const int64_t shown = std::min(done, std::max<int64_t>(total, 1));
    const int width = 30;
    // With 45 of 60 done, 22 of the 30 cells fill (22.5 cut down); a total of 0 leaves the bar
    // empty instead of dividing by zero.
    const int filled = total > 0 ? int(double(shown) / double(total) * width) : 0;
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = 0;
    const double left = speed > 0 && total > done ? double(total - done) / speed : 0;
    std::fprintf(stderr, "\r%s[%s] %s, %d:%02d left \033[K", label, bar, describe(shown, total, speed).c_str(),
                 int(left) / 60, int(left) % 60);
    std::fflush(stderr);
    drawn = true;
}

void Progress::clearLine() {
    if (!active || !drawn) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn = false;
}

void Progress::finish(int64_t done) {
    if (!active && report < 0) return;
    // The amount done becomes the total, so a run that stopped early still ends on a full bar with
    // 0:00 left.
    total = done;
    update(done, true);
    if (active) std::fprintf(stderr, "\n");
}
