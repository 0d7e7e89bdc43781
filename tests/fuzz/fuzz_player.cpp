// libFuzzer target: loads a module from memory by each rule set and renders
// two seconds of it through the block renderer on every mixer path, which
// must give the same bytes; loads it for its facts
// alone too, which must load when the full one does and find the same end
// within a minute.
#include "music/loader.h"
#include "music/mixer.h"
#include "music/module_file.h"
#include "music/render.h"
#include "music/song_end.h"

#include <cstdlib>
#include <cstring>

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
        // The two seconds on every mixer path this processor has, each from
        // a fresh load: the same float mix and the same 16-bit values, block
        // for block.
        const MixerPath paths[] = {MixerPath::avx2, MixerPath::sse2, MixerPath::portable};
        static std::vector<float> mix(size_t(blockFrames) * 2), firstMix;
        static std::vector<int16_t> pcm(size_t(blockFrames) * 2), firstPcm;
        bool first = true;
        for (MixerPath path : paths) {
            if (!mixerPathAvailable(path)) continue;
            if (!first) {
                releaseSong(song);
                song = songLoad(memorySource(data, uint32_t(size)), nullptr, nullptr, rules);
                if (!song) std::abort(); // it loaded a moment ago
            }
            song->mixerPath = path;
            songReset(song);
            for (int block = 0; block < 2 * 1000 / 20; block++) {
                PositionRecord record{};
                fillBlock(song, mix.data(), pcm.data(), record);
                const size_t at = size_t(block) * mix.size();
                if (first) {
                    firstMix.resize(at + mix.size());
                    firstPcm.resize(at + pcm.size());
                    std::memcpy(firstMix.data() + at, mix.data(), mix.size() * sizeof(float));
                    std::memcpy(firstPcm.data() + at, pcm.data(), pcm.size() * sizeof(int16_t));
                } else if (std::memcmp(firstMix.data() + at, mix.data(), mix.size() * sizeof(float)) != 0 ||
                           std::memcmp(firstPcm.data() + at, pcm.data(), pcm.size() * sizeof(int16_t)) != 0)
                    std::abort(); // a path's bytes differ from the first path's
            }
            first = false;
        }
        releaseSong(song);
    }
    return 0;
}
