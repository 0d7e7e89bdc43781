/*
 * Spawns a program with its standard error on a pipe; a watcher thread reads that pipe, reaps the
 * child and records how it ended. wait() and kill() both join the watcher before they clear pid,
 * after which start() may be called again. The mutex guards done and firstLine, which the watcher
 * shares with the callers.
 */
#include "tools/capture/child_process.h"
#include "tools/capture/stop_signals.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

ChildProcess::~ChildProcess() {
    if (started()) kill();
}

int ChildProcess::start(const std::vector<std::string>& args, const std::vector<std::pair<int, int>>& descriptors,
                        char** environment) {
    int errors[2];
    // Close-on-exec keeps the write end out of programs spawned elsewhere meanwhile; a stray copy
    // would hold back the end of file that watch() reads up to.
    if (pipe2(errors, O_CLOEXEC) != 0) return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int highest = 2;
    for (const auto& d : descriptors) {
        posix_spawn_file_actions_adddup2(&actions, d.first, d.second);
        // With targets 0 and 3 the child keeps 0 to 3 and closes from 4 up; with no pairs it
        // closes from 3.
        highest = std::max(highest, d.second);
    }
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    // Nothing else of this program's (the display connection, the files).
    posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    const bool path = args[0].find('/') != std::string::npos;
    const int spawned = path ? posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment)
                             : posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errors[1]);
    if (spawned != 0) {
        pid = -1;
        ::close(errors[0]);
        return spawned;
    }
    // A write to a child that has ended fails instead of ending this process.
    std::signal(SIGPIPE, SIG_IGN);
    done = false;
    firstLine.clear();
    // The previous watcher must have been joined by now: assigning over a joinable std::thread
    // terminates the program.
    watcher = std::thread([this, fd = errors[0]] { watch(fd); });
    return 0;
}

void ChildProcess::watch(int fd) {
    std::string line;
    bool ending = false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Once the child is killed, later output is still read but dropped, until the pipe ends.
        for (ssize_t i = 0; i < n && !ending; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            if (line.empty()) continue;
            std::lock_guard<std::mutex> lock(mutex);
            firstLine = line;
            ::kill(pid, SIGKILL); // not yet waited for: the id is still its own
            ending = true;
        }
    }
    ::close(fd);
    // Ended (as a zombie it keeps its id), then waited for under the lock,
    // so that kill() never signals an id that another process has taken.
    siginfo_t info;
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {}
    std::lock_guard<std::mutex> lock(mutex);
    // A last line without a newline counts as an error message too.
    if (firstLine.empty() && !line.empty()) firstLine = line;
    int got = 0;
    while (waitpid(pid, &got, 0) < 0 && errno == EINTR) {}
    // Exit code 3 gives 3; a death by SIGKILL gives -1.
    status = WIFEXITED(got) ? WEXITSTATUS(got) : -1;
    done = true;
    changed.notify_all();
}

int ChildProcess::wait() {
    {
        // The wait wakes every 50 ms because a stop signal does not notify the condition variable.
        std::unique_lock<std::mutex> lock(mutex);
        while (!done && !stopSignal()) changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (stopSignal()) kill();
    if (watcher.joinable()) watcher.join();
    pid = -1;
    return status;
}

void ChildProcess::kill() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Once done is set the child has been reaped, so its id may belong to another process.
        if (!done && pid > 0) ::kill(pid, SIGKILL);
    }
    // Joined with the lock released, as the watcher needs it to finish.
    if (watcher.joinable()) watcher.join();
    pid = -1;
}

std::string ChildProcess::error() {
    std::lock_guard<std::mutex> lock(mutex);
    return firstLine;
}
