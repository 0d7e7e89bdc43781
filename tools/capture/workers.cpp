/*
 * Renders a span of frames in several child processes at once and joins what they produce into one
 * video. runWorkers goes in a fixed order: environment, signal handlers, output names, one child
 * per span, the waits, the join, the clean-up. spawn and waitFor serve the workers and ffmpeg
 * alike. The signal handler only records a stop in stopWorkers; waitFor passes it to the children,
 * and runWorkers raises it again last, after the files are removed and the old handlers are back.
 */
#include "tools/capture/workers.h"
#include "tools/capture/output_path.h"
#include "tools/capture/video_encoder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Zero until a stop arrives, then the signal's number. Nothing sets it back to zero.
volatile sig_atomic_t stopWorkers = 0;
extern "C" void onWorkersStop(int signal) { stopWorkers = signal; }

// The pointers in argv lead into args, taken by value so that they are writable and live until the
// call returns. A program name without a slash, such as ffmpeg, is looked up on PATH; one with a
// slash is run as it stands. args must hold at least the program.
pid_t spawn(std::vector<std::string> args, char** environment) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const char* program = args[0].find('/') == std::string::npos ? nullptr : args[0].c_str();
    const int spawned = program ? posix_spawn(&child, program, nullptr, nullptr, argv.data(), environment)
                                : posix_spawnp(&child, args[0].c_str(), nullptr, nullptr, argv.data(), environment);
    return spawned == 0 ? child : -1;
}

// Waits for the child; its exit status, or -1 when a signal ended it. A
// stop (SIGINT, SIGTERM) meanwhile is passed on to every worker, once.
int waitFor(pid_t child, const std::vector<pid_t>& workers) {
    // Static, so it outlives the call: the waits for the other children do not signal them again.
    static bool passedOn = false;
    int status = 0;
    for (;;) {
        if (stopWorkers && !passedOn) {
            for (pid_t w : workers) kill(w, SIGTERM);
            passedOn = true;
        }
        if (waitpid(child, &status, 0) >= 0) break;
        // EINTR means a handler ran during the wait, so go round and let the test above see the
        // stop. Any other error gives -1, which the callers count as a failure.
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The /proc link names the running executable even when argv[0] is relative or was found through
// PATH; argv[0] is the fallback. readlink adds no terminating zero, hence the byte kept free for
// it.
std::string selfPath(const char* argv0) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return argv0;
    path[n] = 0;
    return path;
}

} // namespace

bool runWorkers(int argc, char** argv, const std::string& target, int workers, int64_t first, int64_t last,
                int64_t lead, int fps, int sampleRate, std::string& error) {
    const VideoKind kind = videoKindOf(target);
    const int64_t frames = last - first + 1;
    // More workers than frames would leave empty spans: 8 workers for 5 frames become 5.
    workers = int(std::max<int64_t>(1, std::min<int64_t>(workers, frames)));
    // Each worker's renderer gets its share of the cores, unless told otherwise.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    if (!std::getenv("LP_NUM_THREADS")) {
        // hardware_concurrency may return 0 when it cannot tell. 16 cores over 5 workers give 3
        // threads each, and more workers than cores still give 1.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        environment.push_back("LP_NUM_THREADS=" + std::to_string(std::max(1u, cores / unsigned(workers))));
    }
    // Taken only after the last push_back above, since a growing vector moves its strings and
    // would leave these pointers dangling.
    std::vector<char*> env;
    for (std::string& e : environment) env.push_back(e.data());
    env.push_back(nullptr);

    // The flags stay zero: without SA_RESTART a signal interrupts waitpid, which waitFor relies
    // on. Each return below must put the old handlers back.
    struct sigaction stop = {}, oldInt = {}, oldTerm = {};
    stop.sa_handler = onWorkersStop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, &oldInt);
    sigaction(SIGTERM, &stop, &oldTerm);

    // The joined video's temporary file, unique beside the target; the
    // segments and the join's own files are named after it.
    const OutputPath joined = outputPath(target);
    if (joined.temporary.empty()) {
        error = "cannot write " + target + ": " + std::strerror(joined.error);
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
        return false;
    }
    // A device or pipe has no folder of its own to put them beside: they go
    // into a new private folder in the temporary directory instead.
    std::string folder;
    if (joined.direct) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/escapement-capture-XXXXXX";
        // mkdtemp writes the name it chose over the X's, so pattern is the folder's real path
        // afterwards.
        if (!mkdtemp(pattern.data())) {
            error = "cannot make a folder for the segments in " + pattern.substr(0, pattern.rfind('/')) + ": " +
                    std::strerror(errno);
            sigaction(SIGINT, &oldInt, nullptr);
            sigaction(SIGTERM, &oldTerm, nullptr);
            return false;
        }
        folder = pattern;
    }
    const std::string stem = joined.direct ? folder + "/video" : joined.temporary;
    const std::string self = selfPath(argv[0]);
    std::vector<std::string> segments;
    std::vector<int64_t> lengths; // frames in each segment but the last
    std::vector<pid_t> children;
    bool renamed = false; // the joined video took the target's name
    for (int k = 0; k < workers; ++k) {
        // Multiplying before dividing spreads the remainder with no gap or overlap: 10 frames from
        // 0 among 3 workers start at 0, 3 and 6, and the last takes four.
        const int64_t from = first + frames * k / workers;
        // The last span is passed with an end of 0, so its entry in lengths means nothing; the
        // segment list leaves it out.
        const int64_t to = k + 1 == workers ? 0 : first + frames * (k + 1) / workers - 1;
        segments.push_back(stem + "-" + std::to_string(k) + ".nut");
        lengths.push_back((k == 0 ? lead : 0) + (to - from + 1));
        std::vector<std::string> args = {self};
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // Dropped with its value, so that a worker is not told to divide its span again.
            if (a == "--workers") {
                ++i;
                continue;
            }
            if (a == "--video" && i + 1 < argc) {
                args.push_back(a);
                args.push_back(segments.back());
                ++i;
                continue;
            }
            args.push_back(a);
        }
        args.push_back("--quiet");
        if (k > 0) args.push_back("--no-notice"); // the card opens the first span only
        args.push_back("--segment");
        args.push_back(std::to_string(from) + "," + std::to_string(to) + "," +
                       (kind == VideoKind::Mp4 ? "mp4" : "mkv"));
        const pid_t child = spawn(args, env.data());
        // No further workers are started, but those already running are still waited for below,
        // and the error set here keeps the join from running.
        if (child < 0) {
            error = "cannot start a capture worker: " + std::string(std::strerror(errno));
            break;
        }
        children.push_back(child);
    }
    bool ok = error.empty();
    // Every child is waited for even after one has failed, so that the segments are not removed
    // under a worker still writing. The first failure's message is kept.
    for (size_t k = 0; k < children.size(); ++k) {
        // On a stop, the workers end by the signal and remove their files.
        const int status = waitFor(children[k], children);
        if (status != 0 && ok) {
            ok = false;
            error = stopWorkers ? "stopped" : "capture worker " + std::to_string(k + 1) + " failed";
        }
    }

    if (ok && !stopWorkers) {
        // The sound: the segments' PCM one after the other, exactly.
        const std::string sound = stem + "-sound.pcm";
        FILE* all = std::fopen(sound.c_str(), "wb");
        for (const std::string& s : segments) {
            FILE* part = std::fopen((s + ".pcm").c_str(), "rb");
            if (!part || !all) {
                ok = false;
            } else {
                std::vector<char> buffer(1 << 20);
                size_t got;
                while ((got = std::fread(buffer.data(), 1, buffer.size(), part)) > 0)
                    if (std::fwrite(buffer.data(), 1, got, all) != got) ok = false;
            }
            if (part) std::fclose(part);
        }
        // fclose writes out the last buffered bytes, so a full disk may show only here.
        if ((all && std::fclose(all) != 0) || !all) ok = false;
        if (!ok) error = "cannot join the sound into " + sound;
        const std::string list = stem + "-segments.txt";
        FILE* f = ok ? std::fopen(list.c_str(), "w") : nullptr;
        for (size_t k = 0; k < segments.size(); ++k) {
            // The list names the segments beside itself, quoted for the
            // concat demuxer, each with its length, so that the next one's
            // first frame follows its last frame's end, not its start.
            const std::string& s = segments[k];
            std::string name = s.substr(s.find_last_of('/') + 1), quoted;
            // Nothing can be escaped within single quotes, so a quote closes the string, adds an
            // escaped quote and opens it again: a'b is written 'a'\''b'.
            for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            if (f) std::fprintf(f, "file '%s'\n", quoted.c_str());
            // At 60 frames a second, 90 frames give 1.500000. The first segment's length includes
            // the lead frames.
            if (f && k + 1 < segments.size()) std::fprintf(f, "duration %.6f\n", double(lengths[k]) / fps);
        }
        if (!ok) {
        } else if (!f || std::fclose(f) != 0) {
            ok = false;
            error = "cannot write " + list;
        } else {
            const std::string& temporary = joined.temporary;
            // Raw PCM has no header, so its format, rate and two channels stand before its -i and
            // must match what the workers wrote. -safe 0 lets the demuxer accept file names with
            // unusual characters.
            std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                             "-f", "concat", "-safe", "0", "-i", list,
                                             "-f", "s16le", "-ar", std::to_string(sampleRate), "-ac", "2", "-i", sound,
                                             "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy"};
            if (kind == VideoKind::Mp4)
                args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
            else
                args.insert(args.end(), {"-c:a", "pcm_s16le", "-f", "matroska"});
            args.push_back(temporary);
            const pid_t join = spawn(args, environ);
            // ffmpeg is passed as the only worker, so a stop during the join reaches it too.
            const int status = join < 0 ? -1 : waitFor(join, {join});
            if (status != 0) {
                ok = false;
                error = join < 0 ? "ffmpeg not found (Debian's package ffmpeg has it)" : "joining the segments failed";
            } else if (!joined.direct && std::rename(temporary.c_str(), joined.target.c_str()) != 0) {
                ok = false;
                error = "cannot rename " + temporary + " to " + joined.target + ": " + std::strerror(errno);
            } else {
                renamed = true;
            }
        }
        std::remove(list.c_str());
        std::remove(sound.c_str());
    }
    // Also reached after a failure; removing a segment that was never written fails without harm.
    for (const std::string& s : segments) {
        std::remove(s.c_str());
        std::remove((s + ".pcm").c_str());
    }
    // A direct output is a device or pipe and must not be removed.
    if (!renamed && !joined.direct) std::remove(joined.temporary.c_str());
    // rmdir takes only an empty folder, so it comes after the files in it are gone.
    if (!folder.empty()) rmdir(folder.c_str());
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    // Ending by the signal's default action tells the parent process that this was a stop, not an
    // ordinary exit. Nothing that must still run may be placed after it.
    if (stopWorkers) {
        const int signal = stopWorkers;
        std::signal(signal, SIG_DFL);
        raise(signal);
    }
    return ok;
}
