// escapement-capture: runs the show on a simulated clock with the song
// through the virtual sound device, stepped with the clock, and writes
// chosen frames as PNG, the sound as WAV and a span as a video (see the
// usage text in options.cpp).
//
// Frame n is drawn at n / fps seconds. The sound device is moved on before
// each frame to exactly the time since the song started, so what it played
// in iteration n is the sound of the interval from frame n - 1 to frame n;
// the video takes it for frame n - 1, and silence for the frames before the
// song. At another sound rate (--rate) the song is rendered at that rate by
// a player of its own and taken in the same intervals, counted at that rate,
// while the show plays and follows its song at its own. The frames go to
// the PNG files and to the video from one read-back, the sound to the WAV
// file and to the video from one chunk: both paths carry the same bytes.
// Nothing grows with the length of the run except the files.
#include "base/screen.h"
#include "base/state.h"
#include "music/music.h"
#include "tools/common/virtual_output.h"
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
#include "tools/common/option_table.h"
#include "tools/common/output_file.h"
#include "tools/capture/progress.h"
#include "tools/capture/show_window.h"
#include "tools/capture/sim_clock.h"
#include "tools/capture/song_sound.h"
#include "tools/capture/sound_clock.h"
#include "tools/capture/stop_signals.h"
#include "tools/capture/video_encoder.h"
#include "tools/capture/wav_writer.h"
#include "tools/capture/workers.h"
#include "tools/common/wav_file.h"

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

// How far the default span looks for the end of the page cycle, in song seconds.
const double longestShow = 1800;
// The notice card's length, and the default span's fade, in seconds.
const double noticeSeconds = 3;
const double defaultFade = 2;

// The files being written. Static: when the process ends through exit()
// (Xlib does so when the X server goes away, as xvfb-run's does on Ctrl+C),
// their destructors still stop ffmpeg and remove the unfinished files.
SongSound native; // the sound at a rate other than the show's: the song rendered at it
WavWriter wav;
VideoEncoder encoder;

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

// Where the page cycle starts over with its first page: the song's last
// order position, before the song returns to its restart position. The
// default span ends where that position is first heard, just after the
// last page has faded out.
struct CycleEnd {
    int position = -1;
    int64_t block = -1; // the first block of the song at that position; -1 when not within longestShow
};

// From a quick render of the song of its own, at the show's rate.
CycleEnd songCycleEnd() {
    CycleEnd end;
    Song* probe = songLoad(resourceSource(platform::resourceData), resourceName(songResourceId), nullptr);
    if (!probe) return end;
    end.position = probe->songLength - 1;
    songReset(probe);
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> pcm(size_t(blockFrames) * 2);
    PositionRecord record{};
    for (int64_t block = 0; double(block) * blockFrames < longestShow * showRate; ++block) {
        fillBlock(probe, mix.data(), pcm.data(), record);
        if (record.order == end.position) {
            end.block = block;
            break;
        }
    }
    releaseSong(probe);
    return end;
}

// Frames from the song's start until the device plays `block`: the shown
// position is that of the block under the play cursor, so the first frame
// after which the device has played block x blockFrames sound frames.
int64_t framesUntilBlock(int64_t block, int fps) {
    const int64_t sound = block * blockFrames;
    return (sound * fps + showRate - 1) / showRate;
}

int64_t noticeFrameCount(int fps) { return std::llround(noticeSeconds * fps); }

// The notice card, each frame with its share of silence.
bool writeNotice(int width, int height, int fps, int rate) {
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

struct Shot {
    std::string name;
    int64_t frame;
};

// What the run is to do, worked out from the options before anything opens.
struct Plan {
    std::vector<Shot> shots;
    int64_t lastShot = 0;
    std::vector<bool*> off; // the layers held off
    bool video = false;
    int64_t firstVideo = 0;
    int64_t lastVideo = 0;   // with --to; for the default span, known once the song has started
    int64_t spanFrames = 0;  // the default span: frames from the song's start to its end
    int64_t expectedEnd = 0; // the last frame, for the progress bar and the workers' spans
    // A worker's span: the frames before it are computed but not drawn.
    int64_t segmentFirst = 0, segmentLast = 0;
    int64_t fadeFrames = 0;
    int64_t wavFrames = 0; // the sound frames of --wav: from the song's start to the run's last frame
};

// The run's state as the frames go by.
struct Run {
    Run(const CaptureOptions& o, Plan& p) : options(o), plan(p), progress(false) {}
    const CaptureOptions& options;
    Plan& plan;
    FILE* timing = nullptr;
    Progress progress;
    std::vector<Image> sheetFrames;
    std::vector<std::string> labels;
    std::vector<bool> keyDone;
    int64_t songStartFrame = -1;
    std::vector<int16_t> heard;   // the sound of the interval that ended with this frame
    std::vector<int16_t> silence; // the sound of a frame before the song
    bool videoOpen = false;       // frames still going into the video
    int status = 0;
};

// -1 to go on; else the exit status after --help, --version or bad usage.
int parseCommandLine(int argc, char** argv, CaptureOptions& options) {
    std::string error;
    if (!parseCaptureOptions(argc, argv, options, error)) {
        return usageError("escapement-capture", error);
    }
    if (options.help) {
        std::fputs(captureUsage, stdout);
        return 0;
    }
    if (options.version) {
        printVersionLine("escapement-capture");
        return 0;
    }
    return -1;
}

// Every output a file of its own (one would be lost); false with `error`
// saying which two are one.
bool distinctOutputs(const CaptureOptions& options, std::string& error) {
    std::vector<std::pair<std::string, std::string>> outputs = {
        {"video", options.video}, {"WAV file", options.wav}, {"contact sheet", options.sheet},
        {"frame times file", options.frameTimes}};
    for (const std::string& time : options.times) outputs.push_back({"frame", options.out + "/frame-" + time + ".png"});
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            const auto &a = outputs[i], &b = outputs[j];
            if (a.second.empty() || b.second.empty() || !sameFile(identify(a.second), identify(b.second))) continue;
            error = "the " + b.first + " " + b.second + " is the " + a.first + " " + a.second;
            return false;
        }
    return true;
}

// The frames to write, the video's span and the folders for the files;
// false with `error` set.
bool planCapture(const CaptureOptions& options, Plan& plan, std::string& error) {
    const int fps = options.fps;
    for (const std::string& name : options.off) plan.off.push_back(layerSwitch(name));
    for (size_t i = 0; i < options.times.size(); ++i) {
        plan.shots.push_back({options.times[i], frameAt(options.seconds[i], fps)});
        plan.lastShot = std::max(plan.lastShot, plan.shots.back().frame);
    }

    plan.video = !options.video.empty();
    plan.firstVideo = frameAt(options.from, fps);
    if (options.toGiven) plan.lastVideo = plan.firstVideo + std::llround((options.to - options.from) * fps) - 1;
    if (plan.video && options.toGiven && plan.lastVideo < plan.firstVideo) plan.lastVideo = plan.firstVideo;

    for (const std::string* file : {&options.sheet, &options.wav, &options.video, &options.frameTimes})
        if (!makeFolderFor(*file, error)) return false;
    if (!options.out.empty() && !makeFolder(options.out, error)) return false;

    // Where the default span ends, for the progress bar, the workers' spans
    // and to refuse a start past it; the run itself ends the video
    // spanFrames after the frame the song started in.
    plan.expectedEnd = plan.lastShot;
    if (plan.video && !options.toGiven) {
        const CycleEnd cycle = songCycleEnd();
        if (cycle.block < 0) {
            error = "the song does not reach its position " + std::to_string(cycle.position) + "; give --to";
            return false;
        }
        plan.spanFrames = framesUntilBlock(cycle.block, fps);
        const int64_t end = songStartFrameAt(fps) + plan.spanFrames;
        if (plan.firstVideo >= end) {
            error = "--from is past the end of the show (" + std::to_string(end / fps) + " s)";
            return false;
        }
        plan.expectedEnd = std::max(plan.expectedEnd, end - 1);
    } else if (plan.video) {
        plan.expectedEnd = std::max(plan.expectedEnd, plan.lastVideo);
    }
    plan.segmentFirst = options.segment ? std::max(plan.firstVideo, options.segmentFirst) : plan.firstVideo;
    plan.segmentLast = options.segment ? options.segmentLast : 0;
    plan.fadeFrames = std::llround((options.fade >= 0 ? options.fade : options.toGiven ? 0 : defaultFade) * fps);

    // The run goes on until the last shot and, with a video, until the frame
    // after the video's last (which plays that frame's sound).
    const int64_t songStart = songStartFrameAt(fps);
    const int64_t lastVideo = !plan.video ? 0 : options.toGiven ? plan.lastVideo : songStart + plan.spanFrames - 1;
    const int64_t lastFrame = std::max(plan.lastShot, plan.video ? lastVideo + 1 : 0);
    plan.wavFrames = lastFrame > songStart ? soundFramesAt(lastFrame - songStart, fps, options.rate) : 0;
    if (!options.wav.empty() && uint64_t(plan.wavFrames) > wavMaxFrames(WavFormat::s16)) {
        error = "the sound of this run is longer than a WAV file holds";
        return false;
    }
    return true;
}

// The video drawn by several processes of this program, joined.
int captureByWorkers(int argc, char** argv, const CaptureOptions& options, const Plan& plan) {
    std::string error;
    WorkersJob job;
    job.target = options.video;
    job.workers = options.workers;
    job.first = plan.firstVideo;
    job.last = plan.expectedEnd;
    job.lead = options.notice ? noticeFrameCount(options.fps) : 0;
    job.fps = options.fps;
    job.sampleRate = options.rate;
    job.quiet = options.quiet;
    if (!runWorkers(argc, argv, job, error)) return fail(error);
    return 0;
}

// The show's window and song, the sound, the files and the stop signals:
// 0, or the exit status with the reason said.
int openCapture(Run& run) {
    const CaptureOptions& options = run.options;
    std::string error;
    resetIntroState();
    setSimulatedFrameRate(options.fps);
    if (!openCaptureShow(options.width, options.height, error)) {
        if (!error.empty()) fail(error);
        return 1;
    }
    loadSongResource();
    setOutputDevice(song, virtualOutput::device());

    if (options.rate != showRate && !native.open(options.rate)) return fail("cannot load the song");
    if (!options.wav.empty() && !wav.open(options.wav, options.rate, uint64_t(run.plan.wavFrames)))
        return fail("cannot write " + options.wav + ": " + std::strerror(errno));
    const VideoKind kind = !options.segment       ? videoKindOf(options.video)
                           : options.segmentOfMp4 ? VideoKind::Mp4Segment
                                                  : VideoKind::MkvSegment;
    if (run.plan.video &&
        !encoder.start(options.video, kind, options.width, options.height, options.fps, options.rate, error))
        return fail(error);

    run.timing = options.frameTimes.empty() ? nullptr : std::fopen(options.frameTimes.c_str(), "w");
    if (!options.frameTimes.empty() && !run.timing) return fail("cannot write " + options.frameTimes);
    run.progress = Progress(!options.quiet, options.reportFd); // its clock starts with the frames
    run.progress.setTotal(run.plan.expectedEnd);
    run.keyDone.assign(options.keys.size(), false);
    run.videoOpen = run.plan.video;
    if (run.plan.video && options.notice && !writeNotice(options.width, options.height, options.fps, options.rate))
        run.videoOpen = false;
    return 0;
}

// The keys due by frame n, pressed as the main loop would.
void pressKeys(Run& run, int64_t n) {
    const std::vector<CaptureOptions::Key>& keys = run.options.keys;
    for (size_t k = 0; k < keys.size(); ++k)
        if (!run.keyDone[k] && frameAt(keys[k].seconds, run.options.fps) <= n) {
            toggleKey(keys[k].code);
            run.keyDone[k] = true;
        }
}

// The sound device moved on to exactly the time since the song started;
// run.heard gets the sound of the interval from frame n - 1 to frame n, as
// the device played it, or at another rate as the song renders at that rate.
void takeSound(Run& run, int64_t n) {
    run.heard.clear();
    if (run.songStartFrame < 0 || !virtualOutput::ring()) return;
    const int fps = run.options.fps, rate = run.options.rate;
    const int64_t since = n - run.songStartFrame;
    playUpTo(uint64_t(soundFramesAt(since, fps, showRate)), native.isOpen() ? nullptr : &run.heard);
    if (native.isOpen()) native.take(soundFramesAt(since, fps, rate) - soundFramesAt(since - 1, fps, rate), run.heard);
}

// Frame n - 1's sound into the video (silence before the song, faded at the
// span's end), and the video finished after its last frame; false to stop.
bool writeVideoSound(Run& run, int64_t n) {
    const CaptureOptions& options = run.options;
    const Plan& plan = run.plan;
    const int64_t previous = n - 1; // the frame whose sound this is
    if (previous >= plan.segmentFirst) {
        bool ok = true;
        if (run.songStartFrame < 0 || previous < run.songStartFrame) {
            run.silence.assign(
                size_t(soundFramesAt(n, options.fps, options.rate) - soundFramesAt(previous, options.fps, options.rate)) *
                    2,
                0);
            ok = encoder.writeAudio(run.silence.data(), run.silence.size());
        } else {
            fadeSound(run.heard.data(), run.heard.size(), fadeLevel(previous, plan.lastVideo + 1, plan.fadeFrames),
                      fadeLevel(n, plan.lastVideo + 1, plan.fadeFrames));
            ok = encoder.writeAudio(run.heard.data(), run.heard.size());
        }
        if (!ok) return false; // ffmpeg stopped: finishCapture says why
    }
    // The default span's end is known once the song has started.
    const bool endKnown = options.toGiven || run.songStartFrame >= 0;
    const bool end = (endKnown && previous >= plan.lastVideo) || (plan.segmentLast > 0 && previous >= plan.segmentLast);
    if (end) {
        run.videoOpen = false;
        std::string error;
        if (!encoder.finish(error) && !stopSignal()) run.status = fail(error);
        if (n > plan.lastShot) return false;
    }
    return true;
}

// Draws frame n (before a worker's span without touching a pixel); the
// milliseconds it took and the allocations meanwhile.
double drawFrame(Run& run, int64_t n, uint64_t& allocations) {
    const auto start = std::chrono::steady_clock::now();
    const uint64_t allocationsBefore = allocationCount();
    // Before a worker's span nothing reaches the pixels: every fragment
    // falls outside an empty scissor box, while the frame's state moves on.
    const bool undrawn = n < run.plan.segmentFirst;
    if (undrawn) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
    }
    renderFrame();
    if (undrawn) glDisable(GL_SCISSOR_TEST);
    glFinish();
    allocations = allocationCount() - allocationsBefore;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (run.songStartFrame < 0 && show.musicStarted) {
        run.songStartFrame = n;
        if (!run.options.toGiven) run.plan.lastVideo = n + run.plan.spanFrames - 1;
    }
    return ms;
}

// The PNG files and contact sheet entries of frame n, from `image` (read
// back here when still empty).
void writeShots(Run& run, int64_t n, Image& image) {
    const CaptureOptions& options = run.options;
    for (const Shot& shot : run.plan.shots) {
        if (shot.frame != n) continue;
        if (image.rgb.empty()) image = readBackBuffer(screen.screenWidth, screen.screenHeight);
        const std::string path = options.out + "/frame-" + shot.name + ".png";
        if (!writePng(path, image)) run.status = fail("cannot write " + path);
        char label[64];
        std::snprintf(label, sizeof label, "%.2fs %02d-%02d", double(frameClock.secondsNow), show.musicOrder,
                      show.musicRow);
        run.progress.clearLine();
        std::printf("%s %s\n", path.c_str(), label);
        std::fflush(stdout);
        if (!options.sheet.empty()) {
            run.sheetFrames.push_back(image);
            run.labels.push_back(label);
        }
    }
}

// Frame n into the video, faded at the span's end; false when ffmpeg stopped.
bool writeVideoFrame(Run& run, int64_t n, Image& image) {
    if (image.rgb.empty()) image = readBackBuffer(screen.screenWidth, screen.screenHeight);
    if (run.songStartFrame >= 0 || run.options.toGiven)
        fadePicture(image.rgb, fadeLevel(n + 1, run.plan.lastVideo + 1, run.plan.fadeFrames));
    return encoder.writeFrame(std::move(image.rgb));
}

// One frame of the run: keys, clock, sound, drawing, files; false to stop.
bool captureFrame(Run& run, int64_t n) {
    if (stopSignal()) return false;
    pressKeys(run, n);
    for (bool* layer : run.plan.off) *layer = false;
    advanceSimulatedFrame();
    takeSound(run, n);
    if (wav.isOpen() && !run.heard.empty() && !wav.append(run.heard.data(), run.heard.size())) {
        run.status = fail("cannot write " + run.options.wav + ": " + std::strerror(errno));
        wav.discard();
        return false;
    }
    if (run.videoOpen && !writeVideoSound(run, n)) return false;

    uint64_t allocations = 0;
    double ms = drawFrame(run, n, allocations);
    Image image;
    const bool toVideo = run.videoOpen && n >= run.plan.segmentFirst;
    writeShots(run, n, image);
    if (toVideo && !writeVideoFrame(run, n, image)) return false;
    // The read-back and the files are not part of the frame's time.
    const auto swapStart = std::chrono::steady_clock::now();
    platform::swapBuffers();
    glFinish();
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - swapStart).count();
    if (run.timing) {
        std::fprintf(run.timing, "%lld %.4f %d %d %.3f %llu\n", (long long)n, double(frameClock.secondsNow),
                     show.musicOrder, show.musicRow, ms, (unsigned long long)allocations);
    }
    run.progress.update(n);
    return true;
}

// Closes everything after the frames up to `last`: the exit status.
int finishCapture(Run& run, int64_t last) {
    run.progress.finish(last);
    if (run.timing) std::fclose(run.timing);

    songFree(song);
    destroyShowWindow();

    if (stopSignal()) {
        encoder.abort();
        wav.discard();
        endByStopSignal();
        return 1;
    }
    int status = run.status;
    if (encoder.running()) {
        if (run.videoOpen && status == 0) {
            std::string error;
            encoder.finish(error); // a write to ffmpeg failed: it tells why
            status = fail(error);
        } else {
            encoder.abort(); // a failed WAV write ended the run early
        }
    }
    // The outputs of a run are kept together or not at all: once the video
    // has failed (a full disk, ffmpeg's error), the WAV is not given its
    // name and no contact sheet is written, so an earlier run's files stay.
    const CaptureOptions& options = run.options;
    if (status != 0) {
        wav.discard();
        return status;
    }
    if (!options.sheet.empty() && !writePng(options.sheet, contactSheet(run.sheetFrames, run.labels)))
        status = fail("cannot write " + options.sheet);
    if (status != 0) wav.discard();
    if (wav.isOpen() && !wav.close()) status = fail("cannot write " + options.wav + ": " + std::strerror(errno));
    return status;
}

} // namespace

int main(int argc, char** argv) {
    CaptureOptions options;
    if (const int status = parseCommandLine(argc, argv, options); status >= 0) return status;
    Plan plan;
    std::string error;
    if (!distinctOutputs(options, error)) return fail(error), 2;
    if (!planCapture(options, plan, error)) return fail(error);
    if (options.workers > 1 && !options.segment) return captureByWorkers(argc, argv, options, plan);

    // Ctrl+C, SIGTERM or SIGHUP: the run stops within a frame, and no
    // half-written video or WAV file is left.
    StopSignals stopping;
    Run run(options, plan);
    if (const int status = openCapture(run); status != 0) return status;
    int64_t n = 1;
    for (; n <= plan.lastShot || run.videoOpen; ++n)
        if (!captureFrame(run, n)) break;
    return finishCapture(run, n - 1);
}
