#include "tools/capture/workers.h"
#include "tools/capture/child_process.h"
#include "tools/capture/progress.h"
#include "tools/capture/stop_signals.h"
#include "tools/capture/video_encoder.h"
#include "tools/common/output_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// How long the workers have to end after a stop or a failure was passed on
// to them, before they are killed.
const auto workersGrace = std::chrono::seconds(3);

// A folder of the run's own for the segments and the join's files: made
// beside the target (the segments are large; a rename needs one file
// system), or in the temporary directory for a device or pipe. Everything in
// it goes when it does.
class ScratchFolder {
public:
    ~ScratchFolder() {
        if (path.empty()) return;
        if (DIR* dir = opendir(path.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") std::remove((path + "/" + name).c_str());
            }
            closedir(dir);
        }
        rmdir(path.c_str());
    }
    // Beside `file` (a temporary of the run's own, so the name is free), or
    // a new folder in TMPDIR; false with `error` set.
    bool make(const std::string& file, bool inTemporaryDirectory, std::string& error) {
        std::string name = file + "-segments";
        if (inTemporaryDirectory) {
            const char* tmp = std::getenv("TMPDIR");
            name = std::string(tmp && *tmp ? tmp : "/tmp") + "/escapement-capture-XXXXXX";
            if (!mkdtemp(name.data())) {
                error = "cannot make a folder for the segments in " + name.substr(0, name.rfind('/')) + ": " +
                        std::strerror(errno);
                return false;
            }
        } else if (mkdir(name.c_str(), 0700) != 0) {
            error = "cannot make the folder " + name + ": " + std::strerror(errno);
            return false;
        }
        path = name;
        return true;
    }
    std::string path;
};

// One worker: its span, its segment, its process and what it has reported.
struct Worker {
    int64_t from = 0, to = 0; // show frames; to 0: to the video's end
    int64_t frames = 0;       // in its span
    int64_t length = 0;       // frames in its segment, the notice card's included
    std::string segment;
    pid_t pid = -1;
    int report = -1; // the read end of its progress pipe
    int64_t done = 0;
    bool ended = false;
    int status = 0; // its exit status, -1 when a signal ended it
};

std::vector<Worker> splitSpans(const WorkersJob& job, const std::string& folder) {
    const int64_t frames = job.last - job.first + 1;
    const int count = int(std::max<int64_t>(1, std::min<int64_t>(job.workers, frames)));
    std::vector<Worker> workers(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        Worker& w = workers[size_t(k)];
        w.from = job.first + frames * k / count;
        const int64_t end = job.first + frames * (k + 1) / count - 1;
        w.to = k + 1 == count ? 0 : end;
        w.frames = end - w.from + 1;
        w.length = (k == 0 ? job.lead : 0) + w.frames;
        w.segment = folder + "/" + std::to_string(k) + ".nut";
    }
    return workers;
}

// This program's own arguments for worker k: its segment for the video, no
// bar, no card but in the first span, its span and where it reports.
std::vector<std::string> workerArguments(int argc, char** argv, const WorkersJob& job, const Worker& w, int k,
                                         int reportFd) {
    std::vector<std::string> args;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    args.push_back(n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool valued = i + 1 < argc;
        if (a == "--workers" && valued) {
            ++i;
        } else if (a == "--video" && valued) {
            args.insert(args.end(), {a, w.segment});
            ++i;
        } else {
            args.push_back(a);
        }
    }
    args.push_back("--quiet");
    if (k > 0) args.push_back("--no-notice");
    const bool mp4 = videoKindOf(job.target) == VideoKind::Mp4;
    args.insert(args.end(),
                {"--segment", std::to_string(w.from) + "," + std::to_string(w.to) + "," + (mp4 ? "mp4" : "mkv"),
                 "--report-to", std::to_string(reportFd)});
    return args;
}

// This program's environment, with each worker's renderer given its share
// of the cores unless told otherwise.
std::vector<std::string> workerEnvironment(int workers) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    if (!std::getenv("LP_NUM_THREADS")) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        environment.push_back("LP_NUM_THREADS=" + std::to_string(std::max(1u, cores / unsigned(workers))));
    }
    return environment;
}

// Starts every worker, each with its progress pipe on descriptor 3; false
// with `error` set (the ones started are then still to be waited for).
bool startWorkers(int argc, char** argv, const WorkersJob& job, std::vector<Worker>& workers, std::string& error) {
    std::vector<std::string> environment = workerEnvironment(int(workers.size()));
    std::vector<char*> env;
    for (std::string& e : environment) env.push_back(e.data());
    env.push_back(nullptr);
    const int reportFd = 3;
    // Until started, a worker counts as ended: nothing to wait for.
    for (Worker& w : workers) w.ended = true;
    for (size_t k = 0; k < workers.size(); ++k) {
        Worker& w = workers[k];
        int report[2];
        // Neither end ever waits: a report with no room is dropped.
        if (pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = std::string("cannot make a pipe: ") + std::strerror(errno);
            return false;
        }
        std::vector<std::string> args = workerArguments(argc, argv, job, w, int(k), reportFd);
        std::vector<char*> argvOut;
        for (std::string& a : args) argvOut.push_back(a.data());
        argvOut.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, report[1], reportFd);
        const int spawned = posix_spawn(&w.pid, argvOut[0], &actions, nullptr, argvOut.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(report[1]);
        if (spawned != 0) {
            ::close(report[0]);
            w.pid = -1;
            error = "cannot start a capture worker: " + std::string(std::strerror(spawned));
            return false;
        }
        w.report = report[0];
        w.ended = false;
    }
    return true;
}

// Reads what the worker reported: its last frame done, as frames of its span.
void readReports(Worker& w) {
    int64_t records[512];
    for (;;) {
        const ssize_t n = ::read(w.report, records, sizeof records);
        if (n < ssize_t(sizeof records[0])) break;
        const int64_t last = records[size_t(n) / sizeof records[0] - 1];
        w.done = std::clamp<int64_t>(last - w.from + 1, 0, w.frames);
    }
}

// Waits for every worker, drawing the bar from their reports. A stop signal,
// or one worker's failure, is passed on to the others as SIGTERM; those
// that have not ended a few seconds later are killed. False with `error`
// set unless all of them finished well.
bool waitForWorkers(std::vector<Worker>& workers, Progress& bar, std::string& error) {
    bool passedOn = false;
    std::chrono::steady_clock::time_point deadline;
    for (;;) {
        std::vector<pollfd> fds;
        for (const Worker& w : workers)
            if (w.report >= 0) fds.push_back({w.report, POLLIN, 0});
        poll(fds.data(), nfds_t(fds.size()), 100);
        int64_t done = 0;
        bool running = false;
        for (size_t k = 0; k < workers.size(); ++k) {
            Worker& w = workers[k];
            if (w.report >= 0) readReports(w);
            done += w.done;
            if (w.ended) continue;
            int status = 0;
            const pid_t got = waitpid(w.pid, &status, WNOHANG);
            if (got == 0) {
                running = true;
                continue;
            }
            w.ended = true;
            w.status = got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (w.status != 0 && error.empty() && !stopSignal())
                error = "capture worker " + std::to_string(k + 1) + " failed";
        }
        bar.update(done);
        if (!running) break;
        if (!passedOn && (stopSignal() || !error.empty())) {
            for (const Worker& w : workers)
                if (!w.ended) kill(w.pid, SIGTERM);
            passedOn = true;
            deadline = std::chrono::steady_clock::now() + workersGrace;
        } else if (passedOn && std::chrono::steady_clock::now() > deadline) {
            for (const Worker& w : workers)
                if (!w.ended) kill(w.pid, SIGKILL);
        }
    }
    for (Worker& w : workers) {
        if (w.report >= 0) ::close(w.report);
        w.report = -1;
    }
    if (stopSignal()) error = "stopped";
    return error.empty();
}

// The segments' sound one after the other, exactly, into `sound`.
bool joinSound(const std::vector<Worker>& workers, const std::string& sound, std::string& error) {
    FILE* all = std::fopen(sound.c_str(), "wb");
    bool ok = all != nullptr;
    std::vector<char> buffer(1 << 20);
    for (size_t k = 0; ok && k < workers.size() && !stopSignal(); ++k) {
        FILE* part = std::fopen((workers[k].segment + ".pcm").c_str(), "rb");
        ok = part != nullptr;
        size_t got;
        while (ok && (got = std::fread(buffer.data(), 1, buffer.size(), part)) > 0)
            ok = std::fwrite(buffer.data(), 1, got, all) == got && !stopSignal();
        if (part) std::fclose(part);
    }
    const int failure = errno;
    if (all && std::fclose(all) != 0) ok = false;
    if (!ok) error = "cannot join the sound into " + sound + ": " + std::strerror(ok ? errno : failure);
    return ok;
}

// The concat demuxer's list of the segments (named beside it, quoted), each
// with its length, so that the next one's first frame follows its last
// frame's end, not its start.
bool writeSegmentList(const std::vector<Worker>& workers, int fps, const std::string& list, std::string& error) {
    FILE* f = std::fopen(list.c_str(), "w");
    if (!f) {
        error = "cannot write " + list + ": " + std::strerror(errno);
        return false;
    }
    for (size_t k = 0; k < workers.size(); ++k) {
        const std::string& s = workers[k].segment;
        std::string quoted;
        for (char c : s.substr(s.find_last_of('/') + 1)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        std::fprintf(f, "file '%s'\n", quoted.c_str());
        if (k + 1 < workers.size()) std::fprintf(f, "duration %.6f\n", double(workers[k].length) / fps);
    }
    if (std::fclose(f) != 0) {
        error = "cannot write " + list + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The segments' pictures as they are and the joined sound into `output`.
bool joinVideo(const WorkersJob& job, const std::string& list, const std::string& sound, const std::string& output,
               std::string& error) {
    std::vector<std::string> args = {
        "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",    "-f",   "concat",
        "-safe",  "0",        "-i",           list,        "-f",    "s16le", "-ar",  std::to_string(job.sampleRate),
        "-ac",    "2",        "-i",           sound,       "-map",  "0:v:0", "-map", "1:a:0",
        "-c:v",   "copy"};
    if (videoKindOf(job.target) == VideoKind::Mp4)
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
    else
        args.insert(args.end(), {"-c:a", "pcm_s16le", "-f", "matroska"});
    args.push_back(output);
    ChildProcess ffmpeg;
    const int started = ffmpeg.start(args, {}, environ);
    if (started != 0) {
        error = started == ENOENT ? "ffmpeg not found (Debian's package ffmpeg has it)"
                                  : std::string("cannot start ffmpeg: ") + std::strerror(started);
        return false;
    }
    const int status = ffmpeg.wait();
    if (stopSignal()) {
        error = "stopped";
        return false;
    }
    if (status != 0 || !ffmpeg.error().empty()) {
        error = "joining the segments failed" + (ffmpeg.error().empty() ? "" : ": " + ffmpeg.error());
        return false;
    }
    return true;
}

} // namespace

bool runWorkers(int argc, char** argv, const WorkersJob& job, std::string& error) {
    StopSignals stopping;
    bool ok = true;
    bool done = false; // the video has its name
    const OutputPath joined = outputPath(job.target);
    {
        if (joined.temporary.empty()) {
            error = "cannot write " + job.target + ": " + std::strerror(joined.error);
            return false;
        }
        ScratchFolder scratch;
        ok = scratch.make(joined.temporary, joined.direct, error);
        std::vector<Worker> workers = splitSpans(job, scratch.path);
        Progress bar(!job.quiet);
        bar.setTotal(job.last - job.first + 1);
        if (ok) {
            // Those started are waited for even when one could not be.
            const bool started = startWorkers(argc, argv, job, workers, error);
            ok = waitForWorkers(workers, bar, error) && started;
        }
        if (ok)
            bar.finish(job.last - job.first + 1);
        else
            bar.clearLine();
        const std::string sound = scratch.path + "/sound.pcm", list = scratch.path + "/segments.txt";
        ok = ok && joinSound(workers, sound, error) && writeSegmentList(workers, job.fps, list, error) &&
             joinVideo(job, list, sound, joined.temporary, error);
        if (ok && !joined.direct && std::rename(joined.temporary.c_str(), joined.target.c_str()) != 0) {
            error = "cannot rename " + joined.temporary + " to " + joined.target + ": " + std::strerror(errno);
            ok = false;
        }
        done = ok;
    }
    if (!done && !joined.direct) std::remove(joined.temporary.c_str());
    if (stopSignal()) endByStopSignal();
    return ok;
}
