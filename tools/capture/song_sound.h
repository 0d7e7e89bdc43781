// The video's sound at a rate other than the show's own: the show's song
// rendered natively at that rate by a player of its own, from the song's
// start, frame after frame as the show's clock asks for them. The show
// itself goes on playing (and reading positions) at its own rate.
#pragma once
#include "music/music.h"

#include <cstdint>
#include <vector>

class SongSound {
public:
    SongSound() = default;
    SongSound(const SongSound&) = delete;
    SongSound& operator=(const SongSound&) = delete;
    ~SongSound();
    // Loads the show's song and sets it to `rate`; false when it cannot be loaded.
    bool open(int rate);
    bool isOpen() const { return song != nullptr; }
    // Appends the song's next `frames` frames (left and right values) to `out`.
    void take(int64_t frames, std::vector<int16_t>& out);

private:
    Song* song = nullptr;
    std::vector<float> mix;
    std::vector<int16_t> block; // the block mixed last
    int32_t used = blockFrames; // its frames already taken
};
