// escapement-capture: runs the show on a simulated clock with the song
// through the virtual sound device, stepped with the clock, and writes
// chosen frames as PNG, the sound as WAV and a span as a video (see the
// usage text in options.cpp).
//
// Frame n is drawn at n / fps seconds. The sound device is moved on before
// each frame to exactly the time since the song started, so what it played
// in iteration n is the sound of the interval from frame n - 1 to frame n;
// the video takes it for frame n - 1, and silence for the frames before the
// song. The frames go to the PNG files and to the video from one read-back,
// the sound to the WAV file and to the video from one chunk: both paths
// carry the same bytes. Nothing grows with the length of the run except the
// files.
#include "base/screen.h"
#include "base/state.h"
#include "music/music.h"
#include "tools/virtual_output.h"
#include "platform/gl.h"
#include "platform/platform.h"
#include "scene/scene.h"
#include "shell/intro.h"
#include "shell/keys.h"
#include "shell/window.h"
#include "show/frame.h"
#include "show/song_resource.h"
#include "show/state.h"
#include "tools/capture/allocations.h"
#include "tools/capture/ending.h"
#include "tools/capture/image.h"
#include "tools/capture/options.h"
#include "tools/capture/progress.h"
#include "tools/capture/show_window.h"
#include "tools/capture/sim_clock.h"
#include "tools/capture/song_sound.h"
#include "tools/capture/video_encoder.h"
#include "tools/capture/wav_writer.h"
#include "tools/capture/workers.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

const int sampleRate = 44100;
// The order position at which the page cycle starts over with its first
// page (the song's last position, before it wraps to 5): the default span
// ends where it is first heard, just after the sixth page has faded out.
const int cycleEndPosition = 28;
// How far the default span looks for it, in song seconds.
const double longestShow = 1800;
// The notice card's length, and the default span's fade, in seconds.
const double noticeSeconds = 3;
const double defaultFade = 2;

volatile sig_atomic_t stopSignal = 0;
extern "C" void onStopSignal(int signal) { stopSignal = signal; }

bool* layerSwitch(const std::string& name) {
    static const struct {
        const char* name;
        bool* layer;
    } layers[] = {{"backdrop", &show.backdropOn}, {"clockwork", &show.clockworkOn}, {"emblem", &show.emblemOn},
                  {"letterbox", &show.letterboxOn}, {"noise", &show.noiseOn},         {"scanlines", &show.scanlinesOn},
                  {"ticker", &show.tickerOn},       {"pages", &show.pagesOn}};
    for (const auto& l : layers)
        if (name == l.name) return l.layer;
    return nullptr;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "escapement-capture: %s\n", message.c_str());
    return 1;
}

// Makes the folder, or the folder a file goes in; false with `error` set.
bool makeFolder(const std::filesystem::path& folder, std::string& error) {
    if (folder.empty()) return true;
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) error = "cannot make the folder " + folder.string() + ": " + code.message();
    return !code;
}
bool makeFolderFor(const std::string& file, std::string& error) {
    return file.empty() || makeFolder(std::filesystem::path(file).parent_path(), error);
}

// Moves the virtual device to `frames` frames played since the song
// started, in steps well inside its two-second ring, keeping what it plays.
void playUpTo(uint64_t frames, std::vector<int16_t>* heard) {
    const uint64_t wanted = frames * 4, stepLimit = 88200;
    while (virtualOutput::position() < wanted) {
        const uint64_t step = std::min<uint64_t>(wanted - virtualOutput::position(), stepLimit);
        virtualOutput::advance(uint32_t(step), heard);
    }
}

int64_t frameAt(double seconds, int fps) { return std::max<int64_t>(1, std::llround(seconds * fps)); }

// Sound frames (one left and one right sample) at `rate` from the start to frame n.
int64_t soundFramesAt(int64_t n, int fps, int rate) { return n * rate / fps; }

// The first block of the song whose position is cycleEndPosition, from a
// quick render of its own; -1 when it is not reached within longestShow.
int64_t songCycleEndBlock() {
    Song* probe = songLoad(resourceSource(platform::resourceData), resourceName(songResourceId), nullptr);
    if (!probe) return -1;
    songReset(probe);
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> pcm(size_t(blockFrames) * 2);
    PositionRecord record{};
    int64_t found = -1;
    for (int64_t block = 0; double(block) * blockFrames < longestShow * sampleRate; ++block) {
        fillBlock(probe, mix.data(), pcm.data(), record);
        if (record.order == cycleEndPosition) {
            found = block;
            break;
        }
    }
    releaseSong(probe);
    return found;
}

// Frames from the song's start until the device plays `block`: the shown
// position is that of the block under the play cursor, so the first frame
// after which the device has played block x blockFrames sound frames.
int64_t framesUntilBlock(int64_t block, int fps) {
    const int64_t sound = block * blockFrames;
    return (sound * fps + sampleRate - 1) / sampleRate;
}

int64_t noticeFrameCount(int fps) { return std::llround(noticeSeconds * fps); }

// The notice card, each frame with its share of silence.
bool writeNotice(VideoEncoder& encoder, int width, int height, int fps, int rate) {
    const int64_t frames = noticeFrameCount(fps);
    const Image card = noticeCard(width, height, 1);
    std::vector<int16_t> silence;
    for (int64_t i = 0; i < frames; ++i) {
        std::vector<uint8_t> rgb = card.rgb;
        fadePicture(rgb, noticeLevel(i, frames, fps));
        silence.assign(size_t(soundFramesAt(i + 1, fps, rate) - soundFramesAt(i, fps, rate)) * 2, 0);
        if (!encoder.writeFrame(std::move(rgb)) || !encoder.writeAudio(silence.data(), silence.size())) return false;
    }
    return true;
}

// The show's window; false when it cannot be had, with the reason said.
bool openShow(int width, int height) {
    std::string error;
    if (openCaptureShow(width, height, error)) return true;
    if (!error.empty()) fail(error);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    CaptureOptions options;
    std::string error;
    if (!parseCaptureOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "escapement-capture: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(captureUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("escapement-capture %s\n", ESCAPEMENT_VERSION);
        return 0;
    }
    const int fps = options.fps;
    std::vector<bool*> off;
    for (const std::string& name : options.off) off.push_back(layerSwitch(name));

    struct Shot {
        std::string name;
        int64_t frame;
    };
    std::vector<Shot> shots;
    int64_t lastShot = 0;
    for (size_t i = 0; i < options.times.size(); ++i) {
        shots.push_back({options.times[i], frameAt(options.seconds[i], fps)});
        lastShot = std::max(lastShot, shots.back().frame);
    }

    const bool video = !options.video.empty();
    const int64_t firstVideo = frameAt(options.from, fps);
    int64_t lastVideo = options.toGiven ? firstVideo + std::llround((options.to - options.from) * fps) - 1 : 0;
    if (video && options.toGiven && lastVideo < firstVideo) lastVideo = firstVideo;

    for (const std::string* file : {&options.sheet, &options.wav, &options.video, &options.frameTimes})
        if (!makeFolderFor(*file, error)) return fail(error);
    if (!options.out.empty() && !makeFolder(options.out, error)) return fail(error);

    // Where the default span ends, for the progress bar, the workers' spans
    // and to refuse a start past it; the run itself ends the video
    // spanFrames after the frame the song started in.
    int64_t expectedEnd = lastShot;
    int64_t spanFrames = 0; // the default span: frames from the song's start to its end
    if (video && !options.toGiven) {
        const int64_t block = songCycleEndBlock();
        if (block < 0) return fail("the song does not reach its position " + std::to_string(cycleEndPosition) + "; give --to");
        spanFrames = framesUntilBlock(block, fps);
        // The song starts at the first frame after 0.75 seconds.
        const int64_t end = int64_t(0.75 * fps) + 1 + spanFrames;
        if (firstVideo >= end) return fail("--from is past the end of the show (" + std::to_string(end / fps) + " s)");
        expectedEnd = std::max(expectedEnd, end - 1);
    } else if (video) {
        expectedEnd = std::max(expectedEnd, lastVideo);
    }
    if (options.workers > 1 && !options.segment) {
        const int64_t lead = options.notice ? noticeFrameCount(fps) : 0;
        if (!runWorkers(argc, argv, options.video, options.workers, firstVideo, expectedEnd, lead, fps, options.rate,
                        error))
            return fail(error);
        return 0;
    }
    // A worker's span: the frames before it are computed but not drawn.
    const int64_t segmentFirst = options.segment ? std::max(firstVideo, options.segmentFirst) : firstVideo;
    const int64_t segmentLast = options.segment ? options.segmentLast : 0;

    resetIntroState();
    setSimulatedFrameRate(fps);
    if (!openShow(options.width, options.height)) return 1;
    loadSongResource();
    setOutputDevice(song, virtualOutput::device());

    // Static: when the process ends through exit() (Xlib does so when the X
    // server goes away, as xvfb-run's does on Ctrl+C), their destructors
    // still stop ffmpeg and remove the unfinished files.
    // At a rate other than the show's, the sound is the song rendered at it.
    static SongSound native;
    if (options.rate != sampleRate && !native.open(options.rate)) return fail("cannot load the song");
    static WavWriter wav;
    if (!options.wav.empty() && !wav.open(options.wav, options.rate))
        return fail("cannot write " + options.wav + ": " + std::strerror(errno));
    static VideoEncoder encoder;
    const VideoKind kind = !options.segment       ? videoKindOf(options.video)
                           : options.segmentOfMp4 ? VideoKind::Mp4Segment
                                                  : VideoKind::MkvSegment;
    if (video && !encoder.start(options.video, kind, options.width, options.height, fps, options.rate, error))
        return fail(error);
    const int64_t fadeFrames = std::llround((options.fade >= 0 ? options.fade : options.toGiven ? 0 : defaultFade) * fps);
    // Ctrl+C or a SIGTERM: no half-written video or WAV file is left.
    struct sigaction stop = {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    FILE* timing = options.frameTimes.empty() ? nullptr : std::fopen(options.frameTimes.c_str(), "w");
    if (!options.frameTimes.empty() && !timing) return fail("cannot write " + options.frameTimes);
    Progress progress(!options.quiet);
    progress.setTotal(expectedEnd);
    std::vector<Image> sheetFrames;
    std::vector<std::string> labels;
    std::vector<bool> keyDone(options.keys.size(), false);
    int64_t songStartFrame = -1;
    std::vector<int16_t> heard;   // what the device played in this iteration
    std::vector<int16_t> silence; // the sound of a frame before the song
    bool videoOpen = video;       // frames still going into the video
    int status = 0;
    if (video && options.notice && !writeNotice(encoder, options.width, options.height, fps, options.rate))
        videoOpen = false;
    int64_t n = 1;
    for (; n <= lastShot || videoOpen; ++n) {
        if (stopSignal) break;
        for (size_t k = 0; k < options.keys.size(); ++k)
            if (!keyDone[k] && frameAt(options.keys[k].seconds, fps) <= n) {
                toggleKey(options.keys[k].code);
                keyDone[k] = true;
            }
        for (bool* layer : off) *layer = false;
        advanceSimulatedFrame();
        // The sound device has played exactly the time since the song started.
        heard.clear();
        if (songStartFrame >= 0 && virtualOutput::ring()) {
            playUpTo(uint64_t(soundFramesAt(n - songStartFrame, fps, sampleRate)), native.isOpen() ? nullptr : &heard);
            if (native.isOpen())
                native.take(soundFramesAt(n - songStartFrame, fps, options.rate) -
                                soundFramesAt(n - 1 - songStartFrame, fps, options.rate),
                            heard);
        }
        if (wav.isOpen() && !heard.empty() && !wav.append(heard.data(), heard.size())) {
            status = fail("cannot write " + options.wav + " (full, or longer than a WAV file can be)");
            wav.discard();
            break;
        }

        if (videoOpen) {
            const int64_t previous = n - 1; // the frame whose sound this is
            if (previous >= segmentFirst) {
                bool ok = true;
                if (songStartFrame < 0 || previous < songStartFrame) {
                    silence.assign(size_t(soundFramesAt(n, fps, options.rate) - soundFramesAt(previous, fps, options.rate)) * 2, 0);
                    ok = encoder.writeAudio(silence.data(), silence.size());
                } else {
                    if (songStartFrame >= 0 || options.toGiven)
                        fadeSound(heard.data(), heard.size(), fadeLevel(previous, lastVideo + 1, fadeFrames),
                                  fadeLevel(n, lastVideo + 1, fadeFrames));
                    ok = encoder.writeAudio(heard.data(), heard.size());
                }
                if (!ok) break; // ffmpeg stopped: finish() below says why
            }
            // The default span's end is known once the song has started.
            const bool endKnown = options.toGiven || songStartFrame >= 0;
            const bool end = (endKnown && previous >= lastVideo) || (segmentLast > 0 && previous >= segmentLast);
            if (end) {
                videoOpen = false;
                if (!encoder.finish(error)) status = fail(error);
                if (n > lastShot) break;
            }
        }

        const auto start = std::chrono::steady_clock::now();
        const uint64_t allocationsBefore = allocationCount();
        // Before a worker's span nothing reaches the pixels: every fragment
        // falls outside an empty scissor box, while the frame's state moves on.
        const bool undrawn = n < segmentFirst;
        if (undrawn) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 0, 0);
        }
        renderFrame();
        if (undrawn) glDisable(GL_SCISSOR_TEST);
        glFinish();
        const uint64_t frameAllocations = allocationCount() - allocationsBefore;
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (songStartFrame < 0 && show.musicStarted) {
            songStartFrame = n;
            if (!options.toGiven) lastVideo = n + spanFrames - 1;
        }

        Image image;
        const bool toVideo = videoOpen && n >= segmentFirst;
        for (const Shot& shot : shots) {
            if (shot.frame != n) continue;
            if (image.rgb.empty()) image = readBackBuffer(screen.screenWidth, screen.screenHeight);
            const std::string path = options.out + "/frame-" + shot.name + ".png";
            if (!writePng(path, image)) status = fail("cannot write " + path);
            char label[64];
            std::snprintf(label, sizeof label, "%.2fs %02d-%02d", double(frameClock.secondsNow), show.musicOrder,
                          show.musicRow);
            progress.clearLine();
            std::printf("%s %s\n", path.c_str(), label);
            std::fflush(stdout);
            if (!options.sheet.empty()) {
                sheetFrames.push_back(image);
                labels.push_back(label);
            }
        }
        if (toVideo) {
            if (image.rgb.empty()) image = readBackBuffer(screen.screenWidth, screen.screenHeight);
            if (songStartFrame >= 0 || options.toGiven)
                fadePicture(image.rgb, fadeLevel(n + 1, lastVideo + 1, fadeFrames));
            if (!encoder.writeFrame(std::move(image.rgb))) break;
        }
        // The read-back and the files are not part of the frame's time.
        const auto swapStart = std::chrono::steady_clock::now();
        platform::swapBuffers();
        glFinish();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - swapStart).count();
        if (timing) {
            std::fprintf(timing, "%lld %.4f %d %d %.3f %llu\n", (long long)n, double(frameClock.secondsNow),
                         show.musicOrder, show.musicRow, ms, (unsigned long long)frameAllocations);
        }
        progress.update(n);
    }
    progress.finish(n - 1);
    if (timing) std::fclose(timing);

    songFree(song);
    destroyShowWindow();

    if (stopSignal) {
        encoder.abort();
        wav.discard();
        std::signal(stopSignal, SIG_DFL);
        raise(stopSignal);
        return 1;
    }
    if (encoder.running()) {
        if (videoOpen && status == 0) {
            encoder.finish(error); // a write to ffmpeg failed: it tells why
            status = fail(error);
        } else {
            encoder.abort(); // a failed WAV write ended the run early
        }
    }
    if (!options.sheet.empty() && !writePng(options.sheet, contactSheet(sheetFrames, labels)))
        status = fail("cannot write " + options.sheet);
    if (wav.isOpen() && !wav.close()) status = fail("cannot write " + options.wav);
    return status;
}
