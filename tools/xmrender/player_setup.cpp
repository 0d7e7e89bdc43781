/*
 * Turns the run's options into a player ready to render from the song's start. The steps in
 * openPlayer depend on their order: the start row is tried on a player that is then thrown away,
 * and channels are checked before they are muted. Every failure leaves no player behind and sets
 * `status`; success leaves `status` as the caller had it.
 */
#include "tools/xmrender/player_setup.h"

#include "tools/common/arguments.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {
// Opens the module for its facts and length alone: a regular file is
// mapped, so that the pages of sample data the loader skips are never read.
escapement_player* openForFacts(const char* path, int rules, escapement_error* error) {
#if defined(__unix__) && !defined(__EMSCRIPTEN__)
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        void* map = MAP_FAILED;
        size_t size = 0;
        // An empty file is left to the file reader too, since mmap refuses a length of 0.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            st.st_size <= (256 << 20)) { // larger: the file reader says why not
            size = size_t(st.st_size);
            map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        }
        ::close(fd);
        // The mapping outlives the closed descriptor. If any step failed, the path is opened the
        // ordinary way below.
        if (map != MAP_FAILED) {
            escapement_player* player = escapement_open_memory(map, size, rules | ESCAPEMENT_OPEN_FACTS, error);
            ::munmap(map, size);
            // The map is already gone here, so the player must keep no pointer into it.
            return player;
        }
    }
#endif
    return escapement_open_file(path, rules | ESCAPEMENT_OPEN_FACTS, error);
}

} // namespace

escapement_player* openPlayer(const Options& options, int& status, int soloChannel, bool factsOnly) {
    escapement_error error;
    const auto open = [&] {
        return factsOnly ? openForFacts(options.input, options.rules, &error)
                         : escapement_open_file(options.input, options.rules, &error);
    };
    escapement_player* player = open();
    if (!player) {
        std::fprintf(stderr, "xmrender: %s: %s\n", options.input, error.reason);
        status = 1;
        return nullptr;
    }
    if (options.startOrder >= 0) {
        // The seek only checks the place: the song is played from its start.
        const bool there = escapement_seek(player, options.startOrder, options.startRow) == ESCAPEMENT_OK;
        escapement_free(player);
        if (!there) {
            status = usageError("the song has no row " + std::to_string(options.startRow) + " at order position " +
                                std::to_string(options.startOrder));
            return nullptr;
        }
        // Opened afresh because the seek moved the first player.
        player = open();
        if (!player) {
            std::fprintf(stderr, "xmrender: %s: %s\n", options.input, error.reason);
            status = 1;
            return nullptr;
        }
    }
    const int channels = escapement_channels(player);
    const uint64_t chosen = options.mute | options.solo;
    // Bit c stands for channel c + 1. With 8 channels and bit 9 set, chosen >> 8 is 2, and 64 - 54
    // leading zeros names channel 10, the highest one chosen.
    if (channels < maxChannels && chosen >> channels) {
        status = usageError("the song has " + std::to_string(channels) + " channels: no channel " +
                            std::to_string(64 - __builtin_clzll(chosen)));
        escapement_free(player);
        return nullptr;
    }
    for (int c = 0; c < channels && c < maxChannels; c++) {
        // `soloChannel` overrides both masks, so a caller must itself pass over silenced channels;
        // a solo mask overrides the mute mask.
        const bool silent = soloChannel >= 0 ? c != soloChannel
                            : options.solo   ? !(options.solo >> c & 1)
                                             : (options.mute >> c & 1);
        if (silent) escapement_mute(player, c, 1);
    }
    escapement_set_loops(player, int(options.loops));
    // The rate counts the length's frames too.
    int16_t none[2];
    // Zero frames are asked for: the call only passes the rate, before any length is worked out.
    escapement_render(player, none, 0, ESCAPEMENT_INT16, options.rate);
    // Subsongs count from 0 here and from 1 in the message; 0 needs no selecting.
    if (options.subsong > 0) {
        const int count = escapement_subsongs(player, options.maxSeconds);
        if (escapement_select_subsong(player, options.subsong) != ESCAPEMENT_OK) {
            status = usageError("the song has " + std::to_string(count) + (count == 1 ? " subsong" : " subsongs") + ": no subsong " +
                                std::to_string(options.subsong + 1));
            escapement_free(player);
            return nullptr;
        }
    }
    return player;
}

Progress::Describe secondsOfAudio(long rate) {
    // At rate 48000, 480000 of 1440000 frames at 4800000 a second gives "10.0 of 30.0 s (33%),
    // 100x as fast as played".
    return [rate](int64_t done, int64_t total, double perSecond) {
        char text[128];
        std::snprintf(text, sizeof text, "%.1f of %.1f s (%d%%), %.0fx as fast as played", double(done) / double(rate),
                      double(total) / double(rate), total > 0 ? int(100 * done / total) : 0, perSecond / double(rate));
        return std::string(text);
    };
}
