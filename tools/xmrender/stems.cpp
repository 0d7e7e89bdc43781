#include "tools/xmrender/stems.h"

#include "tools/common/little_endian.h"
#include "tools/common/progress.h"
#include "tools/common/wav_file.h"
#include "tools/xmrender/events.h"
#include "tools/xmrender/player_setup.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// One channel's player, handing out its output frames (those after the
// start) as floats.
struct StemSource {
    escapement_player* player = nullptr;
    int channel = 0;
    Watcher watcher;
    int64_t skip = -1;   // player frames before the output; -1 until the start is heard
    int64_t stream = 0;  // player frames taken
    int64_t written = 0; // output frames handed out
    bool ended = false;
    std::vector<float> block = std::vector<float>(size_t(blockFrames) * 2);
    int64_t blockStart = 0, blockTake = 0; // the block in hand: its player frames
    bool audible = false;

    // Up to `n` output frames into `out`; fewer only at the song's end.
    int64_t next(float* out, int64_t n, long rate) {
        int64_t done = 0;
        while (done < n && !ended) {
            if (stream == blockStart + blockTake) {
                blockStart = stream;
                blockTake = escapement_render(player, block.data(), blockFrames, ESCAPEMENT_FLOAT, rate);
                if (blockTake <= 0) {
                    blockTake = 0;
                    ended = true;
                    break;
                }
                if (skip < 0 && watcher.startFrame >= 0) skip = watcher.startFrame;
            }
            const int64_t end = blockStart + blockTake;
            if (skip < 0 || end <= skip) {
                stream = end;
                continue;
            }
            if (stream < skip) stream = skip;
            int64_t k = end - stream;
            if (k > n - done) k = n - done;
            std::memcpy(out + 2 * done, block.data() + 2 * (stream - blockStart), size_t(k) * 2 * sizeof(float));
            stream += k;
            done += k;
        }
        written += done;
        return done;
    }
};

// The stem's file name: its channel's number and the names of the
// instruments its notes play, in the order first heard, as letters, digits
// and a few signs.
std::string stemName(const StemSource& stem, escapement_player* player) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", stem.channel + 1);
    std::string name = number;
    std::vector<int> seen;
    for (const Event& e : stem.watcher.events) {
        if (e.channel != stem.channel || e.frame < stem.skip || e.cell.instrument == 0) continue;
        bool known = false;
        for (int i : seen) known = known || i == e.cell.instrument;
        if (known) continue;
        seen.push_back(e.cell.instrument);
        std::string instrument;
        for (char c : std::string(escapement_instrument_name(player, e.cell.instrument - 1))) {
            const bool plain =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
            instrument += plain ? c : ' ';
        }
        // Runs of other characters become one underscore, none at the ends.
        std::string cleaned;
        for (size_t i = 0; i < instrument.size(); i++) {
            if (instrument[i] != ' ')
                cleaned += instrument[i];
            else if (!cleaned.empty() && cleaned.back() != '_')
                cleaned += '_';
        }
        while (!cleaned.empty() && cleaned.back() == '_') cleaned.pop_back();
        if (cleaned.empty() || name.size() + cleaned.size() > 64) continue;
        name += (name.size() == 2 ? "-" : "+") + cleaned;
    }
    return name + ".wav";
}

// Makes the stems of `values` values add up to the mix. Integer stems carry
// each value's rounding on to the next channel's (each is the rounded sum
// of the channels so far less the rounded sum of those before it), so that
// they add up to the rounded sum of all; the difference from the mix as its
// file holds it (the mix adds the same voices in float, in another order: a
// few units at 24 bits) then goes to the loudest channel of that value,
// where it is least heard. Where the mix goes past full scale it is clipped
// and the stems are left to add up to what it would have been; a channel
// past full scale alone is clipped in its stem. Float stems take the
// mix's difference from their exact sum the same way.
void addUpToTheMix(std::vector<std::vector<float>>& stems, const std::vector<float>& mix, int64_t values,
                   WavFormat format, std::vector<std::vector<int32_t>>& whole) {
    const double scale = format == WavFormat::s24 ? 8388608.0 : 32768.0, top = scale - 1;
    for (size_t k = 0; k < size_t(values); k++) {
        size_t loudest = 0;
        for (size_t i = 1; i < stems.size(); i++)
            if (std::fabs(stems[i][k]) > std::fabs(stems[loudest][k])) loudest = i;
        if (format == WavFormat::f32) {
            double sum = 0;
            for (const std::vector<float>& stem : stems) sum += double(stem[k]);
            if (!stems.empty() && std::isfinite(mix[k]))
                stems[loudest][k] = float(double(stems[loudest][k]) + (double(mix[k]) - sum));
            continue;
        }
        double partial = 0, before = 0;
        for (size_t i = 0; i < stems.size(); i++) {
            partial += double(stems[i][k]) * scale;
            const double rounded = std::nearbyint(partial);
            whole[i][k] = int32_t(rounded - before);
            before = rounded;
        }
        const double target = std::nearbyint(double(mix[k]) * scale);
        if (!stems.empty() && target >= -scale && target <= top) whole[loudest][k] += int32_t(target - before);
        for (size_t i = 0; i < stems.size(); i++)
            whole[i][k] = int32_t(std::max(-scale, std::min(top, double(whole[i][k]))));
    }
}

} // namespace

int prepareStemsFolder(const char* dir, bool& made) {
    struct stat st;
    made = false;
    if (::stat(dir, &st) != 0) {
        if (::mkdir(dir, 0777) != 0) return failed(dir, errno);
        made = true;
    }
    if (::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return failed(dir, ENOTDIR);
    return 0;
}

int renderStems(const Options& options, const char* dir, int64_t frames, const PathIdentity& input,
                std::vector<OutputFile>& files) {
    int status = 0;
    escapement_player* facts = openPlayer(options, status, -1);
    if (!facts) return status;
    const int channels = escapement_channels(facts) < 32 ? escapement_channels(facts) : 32;
    std::vector<StemSource> stems;
    for (int c = 0; c < channels; c++) {
        const bool silenced = options.solo ? !(options.solo >> c & 1) : (options.mute >> c & 1);
        if (!silenced) stems.emplace_back().channel = c;
    }
    auto release = [&] {
        for (StemSource& stem : stems) escapement_free(stem.player);
        escapement_free(facts);
    };
    // Each source as long as the mix, whatever the end rule would say, its
    // output from the start on.
    auto follow = [&](StemSource& source) {
        escapement_stop_at_end(source.player, 0);
        source.watcher.wanted = true;
        source.watcher.startOrder = options.startOrder;
        source.watcher.startRow = options.startRow;
        source.skip = options.startOrder >= 0 ? -1 : options.startFrames;
        escapement_on_tick(source.player, watchTick, &source.watcher);
    };
    for (StemSource& stem : stems) {
        stem.player = openPlayer(options, status, stem.channel);
        if (!stem.player) {
            release();
            return status;
        }
        follow(stem);
    }
    // The mix again, beside the stems, for the values they add up to.
    StemSource mix;
    mix.player = facts;
    follow(mix);
    files.clear();
    files.resize(stems.size());
    auto discardFiles = [&] {
        for (OutputFile& f : files) f.discard();
        files.clear();
    };
    for (size_t i = 0; i < stems.size(); i++) {
        char name[16];
        std::snprintf(name, sizeof name, "%02d.wav", stems[i].channel + 1);
        if (!files[i].open(std::string(dir) + "/" + name)) {
            const int code = failed(std::string(dir) + "/" + name, files[i].error());
            discardFiles();
            release();
            return code;
        }
        const std::vector<uint8_t> header = wavHeader(options.format, uint32_t(options.rate), uint64_t(frames));
        files[i].write(header.data(), header.size());
    }
    // Chunks of 64 blocks: each thread renders its stems' chunk, then the
    // chunk is converted and written.
    constexpr int64_t chunkFrames = int64_t(blockFrames) * 64;
    std::vector<std::vector<float>> chunks(stems.size(), std::vector<float>(size_t(chunkFrames) * 2));
    std::vector<int64_t> got(stems.size());
#if defined(__EMSCRIPTEN__)
    const unsigned hardware = 1; // WebAssembly without shared memory has one thread
#else
    const unsigned hardware = std::thread::hardware_concurrency();
#endif
    const size_t workers = std::max<size_t>(1, std::min<size_t>(stems.size(), hardware ? hardware : 2));
    const int frameBytes = wavBytesPerFrame(options.format);
    std::vector<uint8_t> bytes(size_t(chunkFrames) * size_t(frameBytes));
    std::vector<std::vector<int32_t>> whole(stems.size(), std::vector<int32_t>(size_t(chunkFrames) * 2));
    std::vector<float> mixChunk(size_t(chunkFrames) * 2);
    Progress progress(!options.quiet, secondsOfAudio(options.rate), "stems ");
    progress.setTotal(frames);
    int64_t done = 0;
    while (done < frames && !stems.empty()) {
        const int64_t want = frames - done < chunkFrames ? frames - done : chunkFrames;
        auto work = [&](size_t w) {
            if (w == 0) {
                const int64_t m = mix.next(mixChunk.data(), want, options.rate);
                std::fill(mixChunk.begin() + long(2 * m), mixChunk.begin() + long(2 * want), 0.0f);
            }
            for (size_t i = w; i < stems.size(); i += workers) {
                got[i] = stems[i].next(chunks[i].data(), want, options.rate);
                std::fill(chunks[i].begin() + long(2 * got[i]), chunks[i].begin() + long(2 * want), 0.0f);
            }
        };
        std::vector<std::thread> threads;
        if (workers == 1) work(0);
        for (size_t w = 0; w < workers && workers > 1; w++) {
            try {
                threads.emplace_back(work, w);
            } catch (const std::system_error&) {
                work(w); // no thread to be had: this one does the work
            }
        }
        for (std::thread& t : threads) t.join();
        int64_t n = 0;
        for (int64_t g : got) n = std::max(n, g);
        if (n == 0) break;
            const int64_t values = 2 * n;
        for (size_t i = 0; i < stems.size(); i++)
            for (int64_t k = 0; k < values && !stems[i].audible; k++) stems[i].audible = chunks[i][size_t(k)] != 0.0f;
        addUpToTheMix(chunks, mixChunk, values, options.format, whole);
        for (size_t i = 0; i < stems.size(); i++) {
            if (options.format == WavFormat::f32) {
                wavEncode(options.format, chunks[i].data(), size_t(values), bytes.data());
            } else {
                uint8_t* out = bytes.data();
                for (int64_t k = 0; k < values; k++)
                    out = storeLittleEndian(out, uint32_t(whole[i][size_t(k)]), options.format == WavFormat::s24 ? 3 : 2);
            }
            files[i].write(bytes.data(), size_t(n) * size_t(frameBytes));
        }
        done += n;
        progress.update(done);
        if (n < want || std::any_of(files.begin(), files.end(), [](const OutputFile& f) { return f.failed(); })) break;
    }
    progress.finish(done);
    // Finished and named here; the caller commits them with the run's other outputs.
    int code = 0;
    std::vector<OutputFile> kept;
    for (size_t i = 0; i < stems.size() && !code; i++) {
        OutputFile& file = files[i];
        if (!stems[i].audible) {
            file.discard();
            continue;
        }
        const std::string target = std::string(dir) + "/" + stemName(stems[i], facts);
        if (!file.finish()) {
            code = failed(file.target(), file.error());
        } else if (sameFile(input, identify(target))) {
            std::fprintf(stderr, "xmrender: the stem %s is the input %s\n", target.c_str(), options.input);
            code = 2;
        } else {
            file.retarget(target);
            kept.push_back(std::move(file));
        }
    }
    release();
    if (code) {
        for (OutputFile& f : kept) f.discard();
        discardFiles();
        return code;
    }
    discardFiles();
    files = std::move(kept);
    return 0;
}
