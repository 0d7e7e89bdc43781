// Renders a module for a number of seconds with the reference mixer into a
// WAV file laid out as xmrender writes it; the benchmark compares the two.
// usage: music_reference_render SECONDS INPUT.xm OUTPUT.wav
//        music_reference_render --sample-bytes INPUT.xm   (decoded sample memory)
#include "reference_mixer.h"
#include "test_source.h"

#include "music/loader.h"
#include "music/module_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--sample-bytes") {
        useFileCallbacks();
        Song* song = songLoad(argv[2], nullptr);
        if (!song) return 1;
        unsigned long long bytes = 0;
        // Each decoded value counts two bytes, with eight extra values per sample: a length of
        // 1000 adds 2016. Samples with no data add nothing.
        for (int i = 0; i < song->instrumentCount; i++)
            for (int k = 0; k < song->instruments[i].sampleCount; k++)
                if (const Sample* s = instrumentSample(&song->instruments[i], unsigned(k)); s->data) bytes += (s->length + 8ull) * 2;
        std::printf("%llu\n", bytes);
        releaseSong(song);
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: music_reference_render SECONDS INPUT.xm OUTPUT.wav\n");
        return 2;
    }
    // Rounds to the nearest frame: 1.5 seconds gives 66150. Text that isn't a number reads as 0
    // and gives a file with only the header.
    const long frames = long(std::atof(argv[1]) * 44100 + 0.5);
    useFileCallbacks();
    Song* song = songLoad(argv[2], nullptr);
    if (!song) {
        std::fprintf(stderr, "%s: %s\n", argv[2], songLoadError());
        return 1;
    }
    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out) return 1;
    unsigned char header[44] = {'R', 'I', 'F', 'F'};
    // Writes the low byte first whatever the host's order: 44100 becomes 44 AC 00 00 in hex.
    auto put = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++) header[at + i] = uint8_t(v >> (8 * i));
    };
    // Two channels of 16 bits make 4 bytes a frame, so one second is 176400. The size at offset 4
    // leaves out the first 8 of the 44 header bytes, hence the 36.
    const uint32_t data = uint32_t(frames) * 4;
    put(4, 36 + data);
    // A format chunk of 16 bytes, then 1 for plain PCM and 2 for the channels.
    const unsigned char fmt[] = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
    for (int i = 0; i < 16; i++) header[8 + i] = fmt[i];
    put(24, 44100);
    put(28, 44100 * 4);
    header[32] = 4;
    header[34] = 16;
    header[36] = 'd', header[37] = 'a', header[38] = 't', header[39] = 'a';
    put(40, data);
    std::fwrite(header, 1, 44, out);
    songReset(song);
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> pcm(size_t(blockFrames) * 2);
    // Blocks are rendered whole and the last is cut by take, so the data matches the size already
    // written in the header.
    for (long done = 0; done < frames; done += blockFrames) {
        PositionRecord record{};
        referenceFillBlock(song, mix.data(), pcm.data(), record);
        long take = frames - done < blockFrames ? frames - done : blockFrames;
        std::fwrite(pcm.data(), 4, size_t(take), out); // little-endian hosts
    }
    std::fclose(out);
    releaseSong(song);
    return 0;
}
