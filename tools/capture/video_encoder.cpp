#include "tools/capture/video_encoder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

VideoKind videoKindOf(const std::string& path) {
    auto endsWith = [&](const char* ending) {
        const size_t n = std::strlen(ending);
        return path.size() > n && path.compare(path.size() - n, n, ending) == 0;
    };
    if (endsWith(".mp4")) return VideoKind::Mp4;
    if (endsWith(".mkv")) return VideoKind::Mkv;
    return VideoKind::None;
}

VideoEncoder::~VideoEncoder() {
    if (running()) abort();
}

bool VideoEncoder::start(const std::string& path, VideoKind kind, int width, int height, int fps,
                         std::string& error) {
    target = path;
    temporary = path + ".part";
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string rate = std::to_string(fps);
    // Video on standard input, audio on descriptor 3.
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate", rate,
                                     "-i", "pipe:0",
                                     "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "pipe:3",
                                     "-map", "0:v:0", "-map", "1:a:0"};
    const std::vector<std::string> mp4 = {
        "-c:v", "libx264", "-preset", "medium", "-crf", "18",
        // The frames are RGB; players read H.264 of this size as BT.709.
        "-vf", "scale=out_color_matrix=bt709:out_range=tv:flags=bicubic+accurate_rnd+full_chroma_int",
        "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
        "-color_range", "tv", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"};
    const std::vector<std::string> mkv = {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0",
                                          "-c:a", "pcm_s16le", "-f", "matroska"};
    const std::vector<std::string>& codec = kind == VideoKind::Mp4 ? mp4 : mkv;
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(temporary);

    int video[2], audio[2];
    if (pipe2(video, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(audio, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        close(video[0]), close(video[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video[0], 0);
    posix_spawn_file_actions_adddup2(&actions, audio[0], 3);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&process, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(video[0]);
    close(audio[0]);
    if (spawned != 0) {
        process = -1;
        close(video[1]), close(audio[1]);
        error = spawned == ENOENT ? "ffmpeg not found (Debian's package ffmpeg has it)"
                                  : std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    videoPipe = video[1];
    audioPipe = audio[1];
    // A write to an ffmpeg that has stopped fails instead of ending this process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

bool VideoEncoder::writeAll(int fd, const void* data, size_t bytes) {
    const char* p = static_cast<const char*>(data);
    while (bytes > 0 && !failed) {
        const ssize_t n = write(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = true;
            break;
        }
        p += n;
        bytes -= size_t(n);
    }
    return !failed;
}

bool VideoEncoder::writeFrame(const uint8_t* rgb, size_t bytes) { return running() && writeAll(videoPipe, rgb, bytes); }

bool VideoEncoder::writeAudio(const int16_t* samples, size_t values) {
    if (!running()) return false;
    // Little-endian, as the s16le input reads it.
    std::vector<uint8_t> bytes(values * 2);
    for (size_t i = 0; i < values; ++i) {
        bytes[2 * i] = uint8_t(uint16_t(samples[i]));
        bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    return writeAll(audioPipe, bytes.data(), bytes.size());
}

bool VideoEncoder::finish(std::string& error) {
    if (!running()) {
        error = "ffmpeg is not running";
        return false;
    }
    close(videoPipe);
    close(audioPipe);
    videoPipe = audioPipe = -1;
    int status = 0;
    while (waitpid(process, &status, 0) < 0 && errno == EINTR) {
    }
    process = -1;
    if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = failed ? "ffmpeg stopped reading" : "ffmpeg failed";
        if (WIFEXITED(status)) error += " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + target + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void VideoEncoder::abort() {
    if (videoPipe >= 0) close(videoPipe);
    if (audioPipe >= 0) close(audioPipe);
    videoPipe = audioPipe = -1;
    if (process > 0) {
        kill(process, SIGTERM);
        int status = 0;
        while (waitpid(process, &status, 0) < 0 && errno == EINTR) {
        }
        process = -1;
    }
    std::remove(temporary.c_str());
}
