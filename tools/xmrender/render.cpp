#include "tools/xmrender/render.h"

#include "tools/common/output_file.h"
#include "tools/common/wav_file.h"
#include "tools/xmrender/events.h"
#include "tools/xmrender/outputs.h"
#include "tools/xmrender/player_setup.h"
#include "tools/xmrender/stems.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
// The WAV's bytes, gathered over many blocks and written at once: the
// kernel's cost of a write goes mostly by call and by run of pages, which one
// block at a time (3.5 KB) would pay fifty times a second of audio.
struct GatheredBytes {
    static constexpr size_t limit = size_t(blockFrames) * 4 * 255; // 5 s of 16-bit audio
    OutputFile& out;
    std::vector<uint8_t> bytes;
    explicit GatheredBytes(OutputFile& file) : out(file) { bytes.reserve(limit + size_t(blockFrames) * 8); }
    uint8_t* grow(size_t n) {
        bytes.resize(bytes.size() + n);
        return bytes.data() + bytes.size() - n;
    }
    void kept() {
        if (bytes.size() >= limit) flush();
    }
    void flush() {
        if (!bytes.empty()) out.write(bytes.data(), bytes.size());
        bytes.clear();
    }
};

struct RenderPlan {
    int64_t frames;        // output frames at most
    bool toTheEnd;         // stop where the song ends
    bool seekable;         // the header is written again at the end
    bool lengthUnknown;    // a pipe rendering to the end: the frames are the song's length less the start
    int64_t searchFrames;  // --start is looked for in the song's first frames only: to its end
};

struct RenderResult {
    int64_t written = 0;   // output frames
    int64_t skip = 0;      // player frames before the output
    bool started = true;   // --start was reached
};

// Renders from the song's start (the player just opened): the frames before
// the start silently, the rest into the WAV, with the positions. Blocks of the
// player's 884 frames throughout, so the positions are the full render's.
RenderResult render(escapement_player* player, const Options& options, RenderPlan plan, Watcher& watcher, OutputFile& out,
                    std::FILE* positions, bool progress) {
    RenderResult result;
    escapement_stop_at_end(player, plan.toTheEnd);
    const bool floats = options.format != WavFormat::s16;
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
        if (skip >= 0 && stream + asked > skip + plan.frames) asked = skip + plan.frames - stream; // the last block, cut short
        const long take = escapement_render(player, floats ? static_cast<void*>(mix.data()) : pcm.data(), long(asked),
                                            floats ? ESCAPEMENT_FLOAT : ESCAPEMENT_INT16, options.rate);
        if (take <= 0) break; // the song's end
        if (skip < 0 && watcher.startFrame >= 0) skip = watcher.startFrame;
        if (skip >= 0 && stream + take > skip) {
            if (!headerDone) {
                if (plan.lengthUnknown) plan.frames = plan.frames > skip ? plan.frames - skip : 0;
                writeHeader(plan.seekable ? 0 : plan.frames);
            }
            int64_t from = skip > stream ? skip - stream : 0;
            int64_t n = take - from;
            if (n > plan.frames - result.written) n = plan.frames - result.written;
            if (n > 0) {
                uint8_t* bytes = wav.grow(size_t(n) * size_t(frameBytes));
                if (floats) wavEncode(options.format, mix.data() + 2 * from, size_t(2 * n), bytes);
                else wavEncode16(pcm.data() + 2 * from, size_t(2 * n), bytes);
                wav.kept();
            }
            result.written += n > 0 ? n : 0;
            if (positions) {
                escapement_position at;
                escapement_get_position(player, &at);
                // The block starts `stream` frames into the song: stream / rate s, rounded to 1/1000 ms.
                const int64_t micro = (stream * 2000000 + options.rate) / (2 * options.rate);
                std::fprintf(positions, "%lld %d %d %ld %lld.%03lld\n", (long long)block, at.order & 255, at.row & 255, at.clock_ms,
                             (long long)(micro / 1000), (long long)(micro % 1000));
            }
        }
        stream += take;
        const int64_t done = result.written;
        if (progress && (block % 50 == 0 || done >= plan.frames || take < asked)) {
            const int width = plan.toTheEnd ? int(double(done) / double(options.rate) / 10.0) % 31
                                            : int(30.0 * double(done) / double(plan.frames > 0 ? plan.frames : 1));
            std::fprintf(stderr, "\r[%-30s] %8.1f s", std::string(size_t(width), '#').c_str(), double(done) / double(options.rate));
        }
        if (take < asked) break;
    }
    result.started = skip >= 0;
    result.skip = skip >= 0 ? skip : 0;
    if (!headerDone) writeHeader(plan.seekable ? 0 : result.written);
    wav.flush();
    if (progress) std::fprintf(stderr, "\n");
    return result;
}

} // namespace

int renderToFiles(const Options& options) {
    const bool toStdout = !std::strcmp(options.output, "-");
    PathIdentity output;
    if (const int status = checkWavLimit(options)) return status;
    if (const int status = checkPaths(options, toStdout, output)) return status;
    int status = 0;
    escapement_player* player = openPlayer(options, status);
    if (!player) return status;

    guardTemporaries();
    OutputFile wav, positions, events;
    auto discardAll = [&] {
        wav.discard();
        positions.discard();
        events.discard();
        escapement_free(player);
    };
    if (toStdout) wav.openStdout();
    else if (!wav.open(options.output)) {
        discardAll();
        return failed(options.output, wav.error());
    }
    if (options.positions && !positions.open(options.positions)) {
        discardAll();
        return failed(options.positions, positions.error());
    }
    if (options.events && !events.open(options.events)) {
        discardAll();
        return failed(options.events, events.error());
    }
    const bool progress = !options.quiet && isatty(2);
    bool seekable = std::fseek(wav.file(), 0, SEEK_SET) == 0;
#if defined(__EMSCRIPTEN__)
    // WebAssembly's runtime seeks on a pipe and then appends: only a regular file is rewound.
    if (toStdout && !output.regular) seekable = false;
#endif
    if (options.cues && !seekable) {
        discardAll();
        return usageError("--cues needs an output file that can be rewound, not a pipe");
    }
    RenderPlan plan{};
    plan.seekable = seekable;
    plan.toTheEnd = !options.secondsText && seekable;
    plan.lengthUnknown = !options.secondsText && !seekable;
    if (options.secondsText) plan.frames = options.frames;
    else if (seekable) plan.frames = options.maxFrames;
    else {
        // Found before rendering for an output that cannot be rewound.
        const double length = escapement_length(player, options.maxSeconds);
        plan.frames = length < 0 ? options.maxFrames : std::llround(length * double(options.rate));
    }
    plan.searchFrames = options.maxFrames;
    if (options.startOrder >= 0) {
        const double length = escapement_length(player, options.maxSeconds);
        if (length >= 0) plan.searchFrames = std::llround(length * double(options.rate));
    }
    Watcher watcher;
    watcher.wanted = options.events || options.cues;
    watcher.startOrder = options.startOrder;
    watcher.startRow = options.startRow;
    if (watcher.wanted || options.startOrder >= 0) escapement_on_tick(player, watchTick, &watcher);

    const RenderResult result = render(player, options, plan, watcher, wav, positions.file(), progress);
    escapement_free(player);
    if (!result.started) {
        wav.discard();
        positions.discard();
        events.discard();
        return usageError("the song ends before it plays row " + std::to_string(options.startRow) + " of order position " +
                          std::to_string(options.startOrder));
    }
    const std::vector<WavCue> cues = options.cues ? orderCues(watcher.events, result.skip, result.written) : std::vector<WavCue>();
    if (!cues.empty()) {
        const std::vector<uint8_t> trailer = wavTrailer(options.format, uint64_t(result.written), cues);
        wav.write(trailer.data(), trailer.size());
    }
    if (seekable && std::fseek(wav.file(), 0, SEEK_SET) == 0) {
        const std::vector<uint8_t> header = wavHeader(options.format, uint32_t(options.rate), uint64_t(result.written), cues);
        wav.write(header.data(), header.size());
    }
    if (options.events) writeEvents(events.file(), watcher.events, result.skip, result.written, options.rate, options.eventsJson);

    const bool wavWritten = wav.finish();
    const bool positionsWritten = !options.positions || positions.finish();
    const bool eventsWritten = !options.events || events.finish();
    if (!wavWritten || !positionsWritten || !eventsWritten) {
        const int code = !wavWritten ? failed(wav.direct() ? wav.target() : options.output, wav.error())
                         : !positionsWritten ? failed(options.positions, positions.error())
                                             : failed(options.events, events.error());
        wav.discard();
        positions.discard();
        events.discard();
        return code;
    }
    if (!wav.commit()) {
        positions.discard();
        events.discard();
        return failed(options.output, wav.error());
    }
    if (options.positions && !positions.commit()) {
        events.discard();
        return failed(options.positions, positions.error());
    }
    if (options.events && !events.commit()) return failed(options.events, events.error());
    return options.stems ? renderStems(options, options.stems, result.written, identify(options.input)) : 0;
}
