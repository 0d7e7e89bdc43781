// libFuzzer target: loads a module from memory by each rule set and renders
// two seconds of it through the block renderer; loads it for its facts
// alone too, which must load when the full one does and find the same end
// within a minute.
#include "music/loader.h"
#include "music/module_file.h"
#include "music/render.h"
#include "music/song_end.h"

#include <cstdlib>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7FFFFFFF) return 0;
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
        Song* song = songLoad(memorySource(data, uint32_t(size)), nullptr, nullptr, rules);
        Song* facts = songLoad(memorySource(data, uint32_t(size)), nullptr, nullptr, rules, nullptr, true);
        if ((facts != nullptr) != (song != nullptr)) std::abort();
        if (song && songLengthFrames(facts, 60 * 44100) != songLengthFrames(song, 60 * 44100)) std::abort();
        releaseSong(facts);
        if (!song) return 0;
        songReset(song);
        static std::vector<float> mix(size_t(blockFrames) * 2);
        static std::vector<int16_t> pcm(size_t(blockFrames) * 2);
        for (int block = 0; block < 2 * 1000 / 20; block++) {
            PositionRecord record{};
            fillBlock(song, mix.data(), pcm.data(), record);
        }
        releaseSong(song);
    }
    return 0;
}
