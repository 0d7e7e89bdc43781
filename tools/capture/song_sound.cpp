/*
 * Renders the song block by block and hands it out in pieces of any length. open leaves `used` at
 * blockFrames, meaning nothing is left, so the first take mixes a block.
 */
#include "tools/capture/song_sound.h"
#include "platform/platform.h"
#include "show/song_resource.h"

#include <algorithm>

SongSound::~SongSound() {
    if (song) releaseSong(song);
}

bool SongSound::open(int rate) {
    song = songLoad(resourceSource(platform::resourceData), resourceName(songResourceId), nullptr);
    if (!song) return false;
    // As songPlay starts the show's song, at the given rate before its first tick.
    songReset(song);
    songSetRate(song, rate);
    mix.assign(size_t(blockFrames) * 2, 0);
    block.assign(size_t(blockFrames) * 2, 0);
    used = blockFrames;
    return true;
}

void SongSound::take(int64_t frames, std::vector<int16_t>& out) {
    while (frames > 0) {
        if (used == blockFrames) {
            PositionRecord record{};
            fillBlock(song, mix.data(), block.data(), record);
            used = 0;
        }
        // If a block had 100 frames, a first take(250) would copy 100, 100 and 50 and leave 50 for
        // the next call.
        const int32_t n = int32_t(std::min<int64_t>(frames, blockFrames - used));
        out.insert(out.end(), block.begin() + size_t(used) * 2, block.begin() + size_t(used + n) * 2);
        used += n;
        frames -= n;
    }
}
