// The video file: raw RGB frames and 16-bit stereo PCM piped to Debian's
// ffmpeg, which encodes them into a temporary file of its own beside the
// target; the file takes its name only when the encode has finished well,
// and the temporary file is removed on any failure or stop (a symbolic link
// is followed, a device or pipe written directly: tools/common/output_file.h).
//   .mp4  H.264 in yuv420p (BT.709, limited range) and AAC at 192 kbit/s
//   .mkv  FFV1 (lossless RGB) and 16-bit PCM, for exact copies of the frames
//
// ffmpeg reads its two inputs in an order of its own (first each input's
// opening bytes, one input after the other, then both side by side), so each
// pipe has a writer thread of its own: the pictures may run a few frames
// ahead of what ffmpeg has taken, the sound as far as it likes (it is small),
// and neither side can wait for the other for ever. Memory stays flat: at
// most a few frames are queued.
#pragma once
#include "tools/capture/child_process.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// Mp4Segment, MkvSegment: one worker's span of either, its pictures alone
// in NUT (exact time stamps) and its sound as raw 16-bit PCM in the file's
// name with ".pcm" added, for the workers' join (tools/capture/workers.h).
enum class VideoKind { None, Mp4, Mkv, Mp4Segment, MkvSegment };
// From the file name's extension; None for any other.
VideoKind videoKindOf(const std::string& path);

// A queue of byte blocks that a thread of its own writes to one descriptor.
class PipeWriter {
public:
    PipeWriter(int fd, size_t capacityBytes);
    ~PipeWriter();
    // Waits while the queue is full; false once a write has failed or a
    // stop signal has come.
    bool push(std::vector<uint8_t>&& bytes);
    // Writes what is queued, then closes the descriptor; false if a write
    // failed, or at once on a stop signal (the writes go on until cancel()).
    bool close();
    // Drops what is queued and closes the descriptor once the write under
    // way has ended (the reader has gone, or goes first).
    void cancel();

private:
    void run();
    int fd;
    size_t capacity, queuedBytes = 0;
    std::deque<std::vector<uint8_t>> queue;
    bool closing = false, failed = false, finished = false;
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
};

class VideoEncoder {
public:
    ~VideoEncoder();
    // Starts ffmpeg; false with `error` set when it cannot.
    bool start(const std::string& path, VideoKind kind, int width, int height, int fps, int sampleRate,
               std::string& error);
    // One frame of width x height x 3 bytes, top row first.
    bool writeFrame(std::vector<uint8_t>&& rgb);
    // `values` interleaved left and right samples at the rate given to start.
    bool writeAudio(const int16_t* samples, size_t values);
    // Closes the streams, waits for ffmpeg and renames the file.
    bool finish(std::string& error);
    // Ends ffmpeg and removes the temporary file.
    void abort();
    bool running() const { return video != nullptr; }

private:
    void stopWriters();
    void removeTemporary(); // unless written directly
    ChildProcess ffmpeg;
    PipeWriter *video = nullptr, *audio = nullptr;
    std::string target, temporary;
    std::string sideFile; // a segment's sound, which ffmpeg writes itself
    bool direct = false; // a device or pipe, written without a temporary file
};
