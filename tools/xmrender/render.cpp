#include "tools/xmrender/render.h"

#include "tools/common/output_file.h"
#include "tools/common/wav_file.h"
#include "tools/xmrender/events.h"
#include "tools/xmrender/outputs.h"
#include "tools/xmrender/player_setup.h"
#include "tools/xmrender/stems.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// The WAV's bytes, gathered over many blocks and written at once: the
// kernel's cost of a write goes mostly by call and by run of pages, which one
// block at a time (3.5 KB) would pay fifty times a second of audio.
// The buffer is never cleared: every byte taken is written over at once.
struct GatheredBytes {
    static constexpr size_t limit = size_t(blockFrames) * 4 * 255; // 5 s of 16-bit audio
    OutputFile& out;
    std::unique_ptr<uint8_t[]> bytes;
    size_t used = 0;
    explicit GatheredBytes(OutputFile& file) : out(file), bytes(new uint8_t[limit + size_t(blockFrames) * 8]) {}
    // Room for one block's frames at 8 bytes a frame at most, not yet taken.
    uint8_t* room() { return bytes.get() + used; }
    // n bytes to fill (or filled already in room()), one block's at most.
    uint8_t* grow(size_t n) {
        used += n;
        return bytes.get() + used - n;
    }
    void kept() {
        if (used >= limit) flush();
    }
    void flush() {
        if (used) out.write(bytes.get(), used);
        used = 0;
    }
};

struct RenderPlan {
    int64_t frames;       // output frames at most
    bool toTheEnd;        // stop where the song ends
    bool seekable;        // the header is written again at the end
    bool lengthUnknown;   // a pipe rendering to the end: the frames are the song's length less the start
    int64_t searchFrames; // --start is looked for in the song's first frames only: to its end
};

struct RenderResult {
    int64_t written = 0; // output frames
    int64_t skip = 0;    // player frames before the output
    bool started = true; // --start was reached
    bool cut = false;    // the song goes on past the frames rendered to its end
};

// Renders from the song's start (the player just opened): the frames before
// the start silently, the rest into the WAV, with the positions. Blocks of the
// player's 884 frames throughout, so the positions are the full render's.
RenderResult render(escapement_player* player, const Options& options, RenderPlan plan, Watcher& watcher,
                    OutputFile& out, std::FILE* positions, int64_t songFrames) {
    RenderResult result;
    // The bar's total: the frames asked for, or the song's to its end (or the limit).
    Progress progress(!options.quiet, secondsOfAudio(options.rate));
    auto expected = [&](int64_t skipped) {
        if (options.secondsText || songFrames < 0) return plan.frames;
        return std::min(plan.frames, std::max<int64_t>(0, songFrames - skipped));
    };
    progress.setTotal(expected(options.startOrder >= 0 ? 0 : options.startFrames));
    escapement_stop_at_end(player, plan.toTheEnd);
    const bool floats = options.format != WavFormat::s16;
    const bool direct = !floats && std::endian::native == std::endian::little;
    std::vector<int16_t> pcm(size_t(blockFrames) * 2);
    std::vector<float> mix(size_t(blockFrames) * 2);
    GatheredBytes wav(out);
    const int frameBytes = wavBytesPerFrame(options.format);
    const bool byOrder = options.startOrder >= 0;
    int64_t skip = byOrder ? -1 : options.startFrames; // -1 until the start is heard
    int64_t stream = 0;                                // player frames taken
    bool headerDone = false;
    auto writeHeader = [&](int64_t frames) {
        const std::vector<uint8_t> header = wavHeader(options.format, uint32_t(options.rate), uint64_t(frames));
        out.write(header.data(), header.size());
        headerDone = true;
    };
    for (int64_t block = 0;; block++) {
        if (skip >= 0 && result.written >= plan.frames) break;
        if (skip < 0 && stream >= plan.searchFrames) break; // the song ended without playing the start
        int64_t asked = blockFrames;
        if (skip >= 0 && stream + asked > skip + plan.frames)
            asked = skip + plan.frames - stream; // the last block, cut short
        // 16-bit frames in the file's byte order go straight into the file's bytes.
        int16_t* into = direct ? reinterpret_cast<int16_t*>(wav.room()) : pcm.data();
        const long take = escapement_render(player, floats ? static_cast<void*>(mix.data()) : into, long(asked),
                                            floats ? ESCAPEMENT_FLOAT : ESCAPEMENT_INT16, options.rate);
        if (take <= 0) break; // the song's end
        if (skip < 0 && watcher.startFrame >= 0) {
            skip = watcher.startFrame;
            progress.setTotal(expected(skip));
        }
        if (skip >= 0 && stream + take > skip) {
            if (!headerDone) {
                if (plan.lengthUnknown) plan.frames = plan.frames > skip ? plan.frames - skip : 0;
                writeHeader(plan.seekable ? 0 : plan.frames);
            }
            int64_t from = skip > stream ? skip - stream : 0;
            int64_t n = take - from;
            if (n > plan.frames - result.written) n = plan.frames - result.written;
            if (n > 0) {
                if (direct && from > 0) std::memmove(into, into + 2 * from, size_t(n) * 4);
                uint8_t* bytes = wav.grow(size_t(n) * size_t(frameBytes));
                if (floats)
                    wavEncode(options.format, mix.data() + 2 * from, size_t(2 * n), bytes);
                else if (!direct)
                    wavEncode16(pcm.data() + 2 * from, size_t(2 * n), bytes);
                wav.kept();
            }
            result.written += n > 0 ? n : 0;
            if (positions) {
                escapement_position at;
                escapement_get_position(player, &at);
                // The block starts `stream` frames into the song: stream / rate s, rounded to 1/1000 ms.
                const int64_t micro = (stream * 2000000 + options.rate) / (2 * options.rate);
                std::fprintf(positions, "%lld %d %d %ld %lld.%03lld\n", (long long)block, at.order & 255, at.row & 255,
                             at.clock_ms, (long long)(micro / 1000), (long long)(micro % 1000));
            }
        }
        stream += take;
        progress.update(result.written);
        if (take < asked || out.failed()) break;
    }
    result.started = skip >= 0;
    result.skip = skip >= 0 ? skip : 0;
    // Stopped by the limit, not by the song: one frame more tells.
    if (!options.secondsText && result.started && result.written >= plan.frames) {
        float probe[2];
        result.cut = escapement_render(player, probe, 1, ESCAPEMENT_FLOAT, options.rate) > 0;
    }
    if (!headerDone) writeHeader(plan.seekable ? 0 : result.written);
    wav.flush();
    progress.finish(result.written);
    return result;
}

} // namespace

int renderToFiles(const Options& options) {
    const bool toStdout = !std::strcmp(options.output, "-");
    PathIdentity output;
    if (const int status = checkWavLimit(options)) return status;
    if (const int status = checkPaths(options, toStdout, output)) return status;
    bool madeStemsFolder = false;
    if (options.stems)
        if (const int status = prepareStemsFolder(options.stems, madeStemsFolder)) return status;
    int status = 0;
    escapement_player* player = openPlayer(options, status);
    if (!player) {
        if (madeStemsFolder) ::rmdir(options.stems);
        return status;
    }

    // Every output of the run: written beside its target, committed together
    // at the end, or all discarded (on a failure, and by a signal).
    guardTemporaries();
    OutputFile wav, positions, events, eventsJson;
    std::vector<OutputFile> stems;
    struct Named {
        OutputFile& file;
        const char* path;
    };
    const Named texts[] = {{positions, options.positions}, {events, options.events}, {eventsJson, options.eventsJson}};
    auto end = [&](int code) {
        wav.discard();
        for (const Named& t : texts) t.file.discard();
        for (OutputFile& f : stems) f.discard();
        if (player) escapement_free(player);
        if (madeStemsFolder) ::rmdir(options.stems);
        return code;
    };
    if (toStdout)
        wav.openStdout();
    else if (!wav.open(options.output))
        return end(failed(options.output, wav.error()));
    for (const Named& t : texts)
        if (t.path && !t.file.open(t.path)) return end(failed(t.path, t.file.error()));
    bool seekable = std::fseek(wav.file(), 0, SEEK_SET) == 0;
#if defined(__EMSCRIPTEN__)
    // WebAssembly's runtime seeks on a pipe and then appends: only a regular file is rewound.
    if (toStdout && !output.regular) seekable = false;
#endif
    if (options.cues && !seekable)
        return end(usageError("--cues needs an output file that can be rewound, not a pipe"));
    // The song's length: the frames of an output that cannot be rewound,
    // the bar's total, and the end of the search for --start. Found only
    // for those: it plays the whole song's flow once more.
    const bool barShown = !options.quiet && isatty(2);
    const bool lengthNeeded = options.startOrder >= 0 || (!options.secondsText && (!seekable || barShown));
    const double length = lengthNeeded ? escapement_length(player, options.maxSeconds) : -1;
    const int64_t songFrames = length < 0 ? -1 : std::llround(length * double(options.rate));
    RenderPlan plan{};
    plan.seekable = seekable;
    plan.toTheEnd = !options.secondsText && seekable;
    plan.lengthUnknown = !options.secondsText && !seekable;
    if (options.secondsText)
        plan.frames = options.frames;
    else if (seekable || songFrames < 0)
        plan.frames = options.maxFrames;
    else
        plan.frames = songFrames;
    plan.searchFrames = options.startOrder >= 0 && songFrames >= 0 ? songFrames : options.maxFrames;
    Watcher watcher;
    watcher.wanted = options.events || options.eventsJson || options.cues;
    watcher.startOrder = options.startOrder;
    watcher.startRow = options.startRow;
    if (watcher.wanted || options.startOrder >= 0) escapement_on_tick(player, watchTick, &watcher);

    const RenderResult result = render(player, options, plan, watcher, wav, positions.file(), songFrames);
    escapement_free(player);
    player = nullptr;
    if (!result.started)
        return end(usageError("the song ends before it plays row " + std::to_string(options.startRow) +
                              " of order position " + std::to_string(options.startOrder)));
    const std::vector<WavCue> cues =
        options.cues ? orderCues(watcher.events, result.skip, result.written) : std::vector<WavCue>();
    if (!cues.empty()) {
        const std::vector<uint8_t> trailer = wavTrailer(options.format, uint64_t(result.written), cues);
        wav.write(trailer.data(), trailer.size());
    }
    if (seekable && std::fseek(wav.file(), 0, SEEK_SET) == 0) {
        const std::vector<uint8_t> header =
            wavHeader(options.format, uint32_t(options.rate), uint64_t(result.written), cues);
        wav.write(header.data(), header.size());
    }
    if (options.events) writeEvents(events.file(), watcher.events, result.skip, result.written, options.rate, false);
    if (options.eventsJson)
        writeEvents(eventsJson.file(), watcher.events, result.skip, result.written, options.rate, true);

    if (!wav.finish()) return end(failed(wav.direct() ? wav.target() : options.output, wav.error()));
    for (const Named& t : texts)
        if (t.path && !t.file.finish()) return end(failed(t.path, t.file.error()));
    if (options.stems)
        if (const int code = renderStems(options, options.stems, result.written, identify(options.input), stems))
            return end(code);

    // All written: each takes its name.
    if (!wav.commit()) return end(failed(options.output, wav.error()));
    for (const Named& t : texts)
        if (t.path && !t.file.commit()) return end(failed(t.path, t.file.error()));
    for (OutputFile& f : stems)
        if (!f.commit()) return end(failed(f.target(), f.error()));
    madeStemsFolder = false;
    if (result.cut)
        std::fprintf(
            stderr,
            "xmrender: the render stopped at %s s, the limit of --max-seconds, before the song's end (a larger "
            "--max-seconds renders more)\n",
            options.maxSecondsText);
    return end(0);
}
