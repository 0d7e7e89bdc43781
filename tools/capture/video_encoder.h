// The video file: raw RGB frames and 16-bit stereo PCM piped to Debian's
// ffmpeg, which encodes them into a temporary file beside the target; the
// file takes its name only when the encode has finished well.
//   .mp4  H.264 in yuv420p (BT.709, limited range) and AAC at 192 kbit/s
//   .mkv  FFV1 (lossless RGB) and 16-bit PCM, for exact copies of the frames
#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>

enum class VideoKind { None, Mp4, Mkv };
// From the file name's extension; None for any other.
VideoKind videoKindOf(const std::string& path);

class VideoEncoder {
public:
    ~VideoEncoder();
    // Starts ffmpeg; false with `error` set when it cannot.
    bool start(const std::string& path, VideoKind kind, int width, int height, int fps, std::string& error);
    // One frame of width x height x 3 bytes, top row first.
    bool writeFrame(const uint8_t* rgb, size_t bytes);
    // `values` interleaved left and right samples at 44,100 Hz.
    bool writeAudio(const int16_t* samples, size_t values);
    // Closes the streams, waits for ffmpeg and renames the file.
    bool finish(std::string& error);
    // Ends ffmpeg and removes the temporary file.
    void abort();
    bool running() const { return process > 0; }

private:
    bool writeAll(int fd, const void* data, size_t bytes);
    pid_t process = -1;
    int videoPipe = -1, audioPipe = -1;
    std::string target, temporary;
    bool failed = false;
};
