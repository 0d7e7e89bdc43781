/*
 * Runs one ffmpeg process and feeds it through two pipes, each behind a bounded queue with its own
 * writer thread. start() builds the arguments, spawns ffmpeg and only then creates the writers,
 * whose presence marks the encoder as running. Frames and samples are queued as byte blocks, which
 * the threads take out and write. finish() closes both streams before it waits for ffmpeg; abort()
 * kills ffmpeg before it joins the writers. push() and close() wake every 50 ms, because a stop
 * signal sets its flag without notifying them.
 */
#include "tools/capture/video_encoder.h"
#include "tools/common/output_file.h"
#include "tools/capture/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <utility>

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

// The thread is the last member declared, so the queue, flags, mutex and condition variable are
// constructed before run() can touch them.
PipeWriter::PipeWriter(int descriptor, size_t capacityBytes)
    : fd(descriptor), capacity(capacityBytes), thread([this] { run(); }) {}

PipeWriter::~PipeWriter() {
    if (!close()) cancel();
}

bool PipeWriter::push(std::vector<uint8_t>&& bytes) {
    std::unique_lock<std::mutex> lock(mutex);
    // One block always fits, however large, so that a frame is never refused.
    while (!failed && !stopSignal() && queuedBytes != 0 && queuedBytes + bytes.size() > capacity)
        changed.wait_for(lock, std::chrono::milliseconds(50));
    if (failed || stopSignal()) return false;
    // The bytes stay counted until run() has written the whole block, not just taken it. With a
    // capacity of four frames, a fifth push waits until the first frame is entirely in the pipe.
    queuedBytes += bytes.size();
    queue.push_back(std::move(bytes));
    changed.notify_all();
    return true;
}

bool PipeWriter::close() {
    {
        std::unique_lock<std::mutex> lock(mutex);
        closing = true;
        changed.notify_all();
        while (!finished && !stopSignal()) changed.wait_for(lock, std::chrono::milliseconds(50));
        if (!finished) return false; // stopped: cancel() ends the writes
    }
    if (thread.joinable()) thread.join();
    if (fd >= 0) ::close(fd);
    fd = -1;
    return !failed;
}

void PipeWriter::cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The failed flag makes run() stop after the block in hand even if its write succeeds;
        // closing wakes it when it is waiting on an empty queue.
        failed = closing = true;
        queue.clear();
        queuedBytes = 0;
        changed.notify_all();
    }
    // A write under way ends when the reader has gone.
    if (thread.joinable()) thread.join();
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void PipeWriter::run() {
    for (;;) {
        std::vector<uint8_t> block;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return closing || !queue.empty(); });
            if (queue.empty()) {
                finished = true; // closing, all written
                changed.notify_all();
                return;
            }
            // Moved out so that the write below runs without the lock; otherwise push() and
            // close() would be stuck for as long as the pipe is full.
            block = std::move(queue.front());
            queue.pop_front();
        }
        const uint8_t* p = block.data();
        size_t left = block.size();
        bool ok = true;
        while (left > 0) {
            const ssize_t n = write(fd, p, left);
            // A caught signal can interrupt the write before any byte went, which is no failure. A
            // short write goes on from where it ended.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            p += n;
            left -= size_t(n);
        }
        std::lock_guard<std::mutex> lock(mutex);
        // Checked before the subtraction below: cancel() has already set queuedBytes to 0, and
        // taking the block's size off would wrap it round. finished is set too, or close() would
        // wait on after a failed write.
        if (!ok || failed) { // a write failed, or cancel() came
            failed = finished = true;
            queue.clear();
            queuedBytes = 0;
            changed.notify_all();
            return;
        }
        queuedBytes -= block.size();
        changed.notify_all();
    }
}

VideoEncoder::~VideoEncoder() {
    if (running()) abort();
}

bool VideoEncoder::start(const std::string& path, VideoKind kind, int width, int height, int fps, int sampleRate,
                         std::string& error) {
    const OutputPath where = outputPath(path);
    target = where.target;
    temporary = where.temporary;
    direct = where.direct;
    if (temporary.empty()) {
        error = "cannot write " + path + ": " + std::strerror(where.error);
        return false;
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string rate = std::to_string(fps);
    // Pictures on standard input, sound on descriptor 3.
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                     // Both inputs are fully described: ffmpeg need not read ahead to
                                     // learn them (it would wait for seconds of sound at the start).
                                     "-probesize", "32", "-analyzeduration", "0",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate", rate,
                                     "-i", "pipe:0",
                                     "-probesize", "32", "-analyzeduration", "0",
                                     "-f", "s16le", "-ar", std::to_string(sampleRate), "-ac", "2", "-i", "pipe:3",
                                     "-map", "0:v:0", "-map", "1:a:0"};
    // The last eight entries here, and the last four of the mkv list, are the sound codec and the
    // container. Segments cut them off by count, so picture options belong before "-c:a".
    const std::vector<std::string> mp4 = {
        "-c:v", "libx264", "-preset", "medium", "-crf", "18",
        // The frames are RGB; players read H.264 of this size as BT.709.
        "-vf", "scale=out_color_matrix=bt709:out_range=tv:flags=bicubic+accurate_rnd+full_chroma_int",
        "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
        "-color_range", "tv", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"};
    const std::vector<std::string> mkv = {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0",
                                          "-c:a", "pcm_s16le", "-f", "matroska"};
    std::vector<std::string> codec = kind == VideoKind::Mp4 ? mp4 : mkv;
    if (kind == VideoKind::Mp4Segment || kind == VideoKind::MkvSegment) {
        // The pictures as the file's own; the sound, exact, to a file of its
        // own, which the join takes as it is or encodes once.
        if (kind == VideoKind::Mp4Segment) codec.assign(mp4.begin(), mp4.end() - 8); // not AAC and MP4
        else codec.assign(mkv.begin(), mkv.end() - 4);                               // not PCM and Matroska
        // Many encoders side by side: two threads each keep their memory small.
        codec.insert(codec.end(), {"-threads", "2"});
        args.resize(args.size() - 2);                                                // no "-map 1:a:0"
        sideFile = path + ".pcm";
        // ffmpeg applies options to the output named after them: those so far shape the NUT file,
        // and the ones after `temporary` shape the raw sound file.
        codec.insert(codec.end(), {"-f", "nut", temporary, "-map", "1:a:0", "-c:a", "pcm_s16le", "-f", "s16le",
                                   sideFile});
    } else {
        codec.push_back(temporary);
    }
    args.insert(args.end(), codec.begin(), codec.end());

    int pictures[2], sound[2];
    // O_CLOEXEC keeps the write ends out of ffmpeg, which would never see the end of an input
    // whose write end it held itself.
    if (pipe2(pictures, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        removeTemporary();
        return false;
    }
    if (pipe2(sound, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        ::close(pictures[0]), ::close(pictures[1]);
        removeTemporary();
        return false;
    }
    // The read ends are closed here once the start has been tried. If this process kept them, a
    // write to a full pipe would block for ever after ffmpeg's exit instead of failing.
    const int spawned = ffmpeg.start(args, {{pictures[0], 0}, {sound[0], 3}}, environ);
    ::close(pictures[0]);
    ::close(sound[0]);
    if (spawned != 0) {
        ::close(pictures[1]), ::close(sound[1]);
        error = spawned == ENOENT ? "ffmpeg not found (Debian's package ffmpeg has it)"
                                  : std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        removeTemporary();
        return false;
    }
    // At 800x500 a frame is 1,200,000 bytes and the picture queue holds 4,800,000. The sound
    // queue's 64 MiB last about 380 seconds at 44,100 sound frames a second.
    const size_t frameBytes = size_t(width) * size_t(height) * 3;
    video = new PipeWriter(pictures[1], 4 * frameBytes);
    audio = new PipeWriter(sound[1], size_t(64) << 20);
    return true;
}

bool VideoEncoder::writeFrame(std::vector<uint8_t>&& rgb) { return running() && video->push(std::move(rgb)); }

bool VideoEncoder::writeAudio(const int16_t* samples, size_t values) {
    if (!running()) return false;
    // Little-endian, as the s16le input reads it.
    std::vector<uint8_t> bytes(values * 2);
    // Shifting gives the same byte order on any host: -2 is 0xFFFE and goes out as FE, FF.
    for (size_t i = 0; i < values; ++i) {
        bytes[2 * i] = uint8_t(uint16_t(samples[i]));
        bytes[2 * i + 1] = uint8_t(uint16_t(samples[i]) >> 8);
    }
    return audio->push(std::move(bytes));
}

void VideoEncoder::stopWriters() {
    delete video;
    delete audio;
    video = audio = nullptr;
}

bool VideoEncoder::finish(std::string& error) {
    if (!running()) {
        error = "ffmpeg is not running";
        return false;
    }
    // The single & closes both streams even when one fails; ffmpeg needs the end of both inputs to
    // finish.
    const bool written = video->close() & audio->close();
    if (stopSignal()) {
        abort();
        error = "stopped";
        return false;
    }
    stopWriters();
    const int status = ffmpeg.wait();
    const std::string said = ffmpeg.error();
    // Error text alone fails the encode, even with exit status 0, so a temporary file ffmpeg
    // complained about is not renamed to the target.
    if (!written || status != 0 || !said.empty()) {
        error = !said.empty() ? "ffmpeg failed: " + said : !written ? "ffmpeg stopped reading" : "ffmpeg failed";
        if (said.empty() && status > 0) error += " (exit status " + std::to_string(status) + ")";
        removeTemporary();
        return false;
    }
    if (!direct && std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + target + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void VideoEncoder::abort() {
    // Ended first and at once (on SIGTERM ffmpeg would finish the file,
    // waiting for the rest of its input), so that the writers' blocked
    // writes fail.
    if (ffmpeg.started()) ffmpeg.kill();
    if (video) video->cancel();
    if (audio) audio->cancel();
    stopWriters();
    removeTemporary();
}

void VideoEncoder::removeTemporary() {
    if (!direct && !temporary.empty()) std::remove(temporary.c_str());
    // ffmpeg writes this file under its final name, so it is removed even when the video goes
    // directly to a device or pipe.
    if (!sideFile.empty()) std::remove(sideFile.c_str());
}
