// A program run as a child (ffmpeg): its standard error is read by a thread
// of its own and its end noticed as soon as it comes. The programs run here
// print only errors (ffmpeg with -loglevel error), and a program that
// prints one has failed: it is ended at once, as it may otherwise wait for
// ever for an input that its reader waits to write (ffmpeg whose muxer has
// failed on a full disk still reads one pipe and not the other).
#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess(); // kills it if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts args[0] (looked up in PATH unless it holds a slash), with each
    // pair's first descriptor as the child's second; 0, or the errno.
    int start(const std::vector<std::string>& args, const std::vector<std::pair<int, int>>& descriptors,
              char** environment);
    // Waits until it has ended: its exit status, -1 when a signal ended it.
    // A stop signal (stop_signals.h) meanwhile kills it.
    int wait();
    void kill(); // ends it at once (SIGKILL) and waits for it
    bool started() const { return pid > 0; }
    std::string error(); // the first line it printed, or empty

private:
    void watch(int fd);
    pid_t pid = -1;
    std::thread watcher;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false; // ended and waited for
    int status = 0;
    std::string firstLine;
};
