// MOD files: read into the song an XM of the same music would be, told
// apart from XM by their contents; broken ones load what they have.
#include "xm_builder.h"

#include "music/loader.h"
#include "music/render.h"
#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

namespace {
// Owns the loaded song and releases it at the end of the scope, also when an ASSERT leaves the
// test early. The song is null when loading failed, so tests check it before use. A copy would
// release the same song twice.
struct Loaded {
    Song* song;
    explicit Loaded(const std::vector<uint8_t>& bytes) : song(loadXm(bytes)) {}
    ~Loaded() {
        releaseSong(song);
    }
};

// One pattern, and a first sample that is a square wave of 64 values looped as a whole. Tests
// change the parts they are about before writing the bytes; the other samples stay as ModModule
// sets them.
ModModule oneSampleMod(int channels = 4, const char* signature = "M.K.") {
    ModModule m;
    std::strcpy(m.signature, signature);
    m.channels = channels;
    addModPattern(m);
    m.samples[0].values.assign(64, 0);
    for (int i = 0; i < 64; i++) m.samples[0].values[size_t(i)] = i < 32 ? 100 : -100;
    m.samples[0].loopStart = 0;
    m.samples[0].loopLength = 64;
    return m;
}

// Plays from the start and gathers the stereo 16-bit output of the given number of blocks. The
// buffers hold two values per frame and are used again for each block, so the output is copied out
// before the next one.
std::vector<int16_t> render(Song* song, int blocks) {
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> pcm(size_t(blockFrames) * 2), all;
    songReset(song);
    for (int b = 0; b < blocks; b++) {
        PositionRecord record{};
        fillBlock(song, mix.data(), pcm.data(), record);
        all.insert(all.end(), pcm.begin(), pcm.end());
    }
    return all;
}
} // namespace

TEST(ModLoader, HeaderAndSamples) {
    ModModule m = oneSampleMod();
    m.orders = {0, 1, 0};
    m.restart = 127; // the usual byte: no position of this song
    addModPattern(m);
    m.samples[0].volume = 70;    // fault: above 64
    m.samples[0].finetune = -3;
    // The loop covers indices 2 to 5, so the values 7 and 8 lie past its end and index 6 is where
    // the guard must go.
    m.samples[0].values = {1, -1, 127, -128, 5, 6, 7, 8};
    m.samples[0].loopStart = 2;
    m.samples[0].loopLength = 4;
    m.samples[1].values = {9, 9, 9, 9};
    m.samples[1].loopLength = 2; // one word: the format's "no loop"
    m.samples[1].finetune = 7;
    Loaded l(writeMod(m));
    ASSERT_NE(l.song, nullptr) << songLoadError();
    const Song& s = *l.song;
    EXPECT_EQ(s.channelCount, 4);
    EXPECT_EQ(s.songLength, 3);
    EXPECT_EQ(s.restartPosition, 0);
    EXPECT_EQ(s.flags, 0) << "the period table";
    EXPECT_EQ(s.defaultSpeed, 6);
    EXPECT_EQ(s.defaultBpm, 125);
    EXPECT_EQ(s.initialGlobalVolume, 64);
    // A song gets all 31 instruments, with or without data, so that the sample numbers in the
    // cells keep their meaning.
    EXPECT_EQ(s.instrumentCount, 31);
    EXPECT_EQ(s.patternCount, 2);
    EXPECT_EQ(s.patterns[1].rowCount, 64);
    for (int i = 0; i < 31; i++) {
        const Instrument& ins = s.instruments[i];
        EXPECT_EQ(ins.sampleCount, 1);
        EXPECT_EQ(ins.volumeEnvelopeFlags | ins.panningEnvelopeFlags | ins.fadeout, 0);
        // Each key leads to sample 0, the only one an instrument has here.
        for (uint8_t k : ins.keymap) EXPECT_EQ(k, 0);
    }
    const Sample& a = *s.instruments[0].samples[0];
    EXPECT_EQ(a.length, 8u);
    EXPECT_EQ(a.volume, 64);
    // The song counts finetune in sixteenths of a MOD's step: -3 becomes -48, and 7 in the second
    // sample becomes 112.
    EXPECT_EQ(a.finetune, -48);
    EXPECT_EQ(a.panning, 128);
    EXPECT_EQ(a.loopMode, LOOP_FORWARD);
    EXPECT_EQ(a.loopStart, 2u);
    EXPECT_EQ(a.loopLength, 4u);
    // 8-bit values are scaled by 256, so 127 becomes 32512 and -128 becomes -32768. The seventh
    // value is the guard: it repeats index 2, the loop start, in place of the 7 that was written
    // there.
    const int16_t plain[] = {256, -256, 32512, -32768, 1280, 1536, 32512}; // not delta-coded; then the guard
    for (int i = 0; i < 7; i++) EXPECT_EQ(a.data[i], plain[i]) << i;
    // The short loop's copy for the mixer, as an XM's: 512 loop lengths, then the guard.
    ASSERT_NE(a.unrolled, nullptr);
    ASSERT_EQ(a.unrolledLength, 2048u);
    // 512 x 4 = 2048 values and one more: index 2048 is the guard and must again be the value at
    // the loop start.
    for (uint32_t i = 0; i <= 2048; i++) ASSERT_EQ(a.unrolled[i], a.data[2 + i % 4]) << i;
    const Sample& b = *s.instruments[1].samples[0];
    EXPECT_EQ(b.loopMode, LOOP_NONE);
    EXPECT_EQ(b.unrolled, nullptr);
    EXPECT_EQ(b.finetune, 112);
    // A sample without data is still an object of length 0, not a null pointer.
    EXPECT_EQ(s.instruments[2].samples[0]->length, 0u);
}

TEST(ModLoader, CellsBecomeXmCells) {
    ModModule m = oneSampleMod();
    // The MOD cell is period, sample, effect and parameter; the XM cell is note, instrument,
    // volume column, effect and parameter. The volume column carries the channel's pan, 0xC1 on
    // channels 0 and 3 and 0xCF on 1 and 2, and only where the cell names a sample.
    struct Case { ModCell mod; int channel; NoteCell xm; const char* what; };
    const Case cases[] = {
        {{428, 1, 0x0, 0x37}, 0, {49, 1, 0xC1, 0x0, 0x37}, "C-4 of the XM, pan left, arpeggio"},
        {{856, 2, 0xC, 0x20}, 1, {37, 2, 0xCF, 0xC, 0x20}, "lowest MOD octave, pan right"},
        {{113, 31, 0xF, 0x7D}, 2, {72, 31, 0xCF, 0xF, 0x7D}, "highest MOD octave, tempo 125"},
        {{1712, 3, 0x9, 0x10}, 3, {25, 3, 0xC1, 0x9, 0x10}, "an octave below the table, pan left"},
        {{431, 0, 0x3, 0x08}, 0, {49, 0, 0, 0x3, 0x08}, "a finetuned period: the nearest note; no sample, no pan"},
        {{0, 0, 0x1, 0x00}, 0, {0, 0, 0, 0, 0}, "100 slides nothing (XM's 100 repeats the last slide)"},
        {{0, 0, 0x2, 0x00}, 0, {0, 0, 0, 0, 0}, "200 too"},
        {{0, 0, 0xA, 0x00}, 0, {0, 0, 0, 0, 0}, "A00 too"},
        {{0, 0, 0x5, 0x00}, 0, {0, 0, 0, 0x3, 0}, "500: the tone portamento alone"},
        {{0, 0, 0x6, 0x00}, 0, {0, 0, 0, 0x4, 0}, "600: the vibrato alone"},
        {{0, 0, 0xE, 0x10}, 0, {0, 0, 0, 0, 0}, "E10 too"},
        {{0, 0, 0xE, 0xB0}, 0, {0, 0, 0, 0, 0}, "EB0 too"},
        {{0, 0, 0xE, 0x93}, 0, {0, 0, 0, 0xE, 0x93}, "E93 as it is"},
        {{0, 0, 0xC, 0x50}, 0, {0, 0, 0, 0xC, 0x40}, "C50: 64 at most"},
        {{0, 0, 0xF, 0x00}, 0, {0, 0, 0, 0, 0}, "F00 sets no speed"},
        {{0, 0, 0xB, 0x02}, 0, {0, 0, 0, 0xB, 0x02}, "B02 as it is"},
        {{0, 0, 0xD, 0x32}, 0, {0, 0, 0, 0xD, 0x32}, "D32 as it is"},
        {{0, 0, 0x8, 0x80}, 0, {0, 0, 0, 0x8, 0x80}, "880 as it is"},
    };
    // Case i goes to row i, so the cases can share channels without overwriting one another. There
    // must be no more of them than the pattern's 64 rows.
    for (size_t i = 0; i < std::size(cases); i++) modCell(m, 0, int(i), cases[i].channel) = cases[i].mod;
    Loaded l(writeMod(m));
    ASSERT_NE(l.song, nullptr) << songLoadError();
    for (size_t i = 0; i < std::size(cases); i++) {
        // Cells lie row by row, four to a row here.
        const NoteCell& got = l.song->patterns[0].cells[i * 4 + size_t(cases[i].channel)];
        const NoteCell& want = cases[i].xm;
        EXPECT_EQ(got.note, want.note) << cases[i].what;
        EXPECT_EQ(got.instrument, want.instrument) << cases[i].what;
        EXPECT_EQ(got.volumeColumn, want.volumeColumn) << cases[i].what;
        EXPECT_EQ(got.effect, want.effect) << cases[i].what;
        EXPECT_EQ(got.effectParam, want.effectParam) << cases[i].what;
    }
}

TEST(ModLoader, SignaturesAndChannels) {
    // An empty reason means the file loads, and the error text must then be empty too. 0 channels
    // marks a signature that is refused.
    const struct { const char* signature; int channels; const char* reason; } cases[] = {
        {"M.K.", 4, ""}, {"M!K!", 4, ""}, {"FLT4", 4, ""}, {"EXO4", 4, ""}, {"4CHN", 4, ""}, {"6CHN", 6, ""},
        {"8CHN", 8, ""}, {"10CH", 10, ""}, {"16CH", 16, ""}, {"32CH", 32, ""}, {"M&K!", 4, ""},
        {"N.T.", 4, ""}, {"FEST", 4, ""}, {"NSMS", 4, ""}, {"LARD", 4, ""}, {"CD61", 6, ""}, {"CD81", 8, ""},
        {"OKTA", 8, ""}, {"FA08", 8, ""}, {"FA04", 4, ""}, {"TDZ1", 1, ""}, {"TDZ3", 3, ""}, {"2CHN", 2, ""},
        {"33CH", 0, "MOD of 33 channels (signature 33CH): 32 at most"},
        {"05CH", 0, "MOD signature 05CH: a count of two digits names 10 to 32 channels (fewer are signed xCHN)"},
        {"M.K,", 0, "not an XM, MOD, S3M or IT module"},
        {"0CHN", 0, "not an XM, MOD, S3M or IT module"},
    };
    for (auto c : cases) {
        // A refused signature still gets a well-formed file of 4 channels, so that nothing but the
        // signature can be the cause.
        ModModule m = oneSampleMod(c.channels > 0 ? c.channels : 4, c.signature);
        // The very last cell of the pattern: it is found at its place only when the rows are read
        // with the right number of channels.
        modCell(m, 0, 63, m.channels - 1) = {214, 1, 0, 0};
        Loaded l(writeMod(m));
        EXPECT_STREQ(songLoadError(), c.reason) << c.signature;
        if (c.channels == 0) {
            EXPECT_EQ(l.song, nullptr) << c.signature;
            continue;
        }
        ASSERT_NE(l.song, nullptr) << c.signature;
        EXPECT_EQ(l.song->channelCount, c.channels) << c.signature;
        EXPECT_EQ(l.song->patterns[0].cells[63 * c.channels + c.channels - 1].note, 61) << c.signature;
        // A wrong channel count would also misjudge the pattern's size, and the sample data would
        // be taken from the wrong place.
        EXPECT_EQ(l.song->instruments[0].samples[0]->length, 64u) << "the data after the pattern: " << c.signature;
    }
}

// The same music written as a MOD and as the XM it should become (notes,
// pans and effects by hand) renders the same, byte for byte, once the XM
// plays on the MOD's clock.
TEST(ModLoader, PlaysAsTheXmOfTheSameMusic) {
    // With 8 channels the left, right, right, left order of the pans repeats for the second four.
    for (int channels : {4, 8}) {
        ModModule mod = oneSampleMod(channels, channels == 4 ? "M.K." : "8CHN");
        // A second sample with a short loop, a lower volume and a finetune, so that these
        // conversions are heard as well and not just the plain square wave.
        mod.samples[1].values = {0, 60, 120, 60, 0, -60, -120, -60, 0, 30};
        mod.samples[1].loopStart = 2;
        mod.samples[1].loopLength = 8;
        mod.samples[1].volume = 48;
        mod.samples[1].finetune = 5;
        XmModule xm;
        xm.channels = channels;
        xm.flags = 0;
        xm.patterns.push_back(emptyPattern(channels));
        // All 31 instruments, also the empty ones, as the MOD loader makes them. The values are
        // converted by hand here: finetune times 16, and a loop only when its length is above 2.
        for (int i = 0; i < 31; i++) {
            XmInstrument ins;
            ins.samples.emplace_back();
            XmSample& s = ins.samples[0];
            const ModSampleData& from = mod.samples[i];
            s.bits = 8;
            s.values = from.values;
            s.volume = from.volume;
            s.finetune = int8_t(from.finetune * 16);
            s.loopMode = from.loopLength > 2 ? LOOP_FORWARD : LOOP_NONE;
            s.loopStart = from.loopStart;
            s.loopLength = from.loopLength;
            xm.instruments.push_back(ins);
        }
        // Each period beside the XM note it must become. Periods halve per octave, so 856, 428 and
        // 214 are notes 37, 49 and 61.
        const struct { uint16_t period; uint8_t note; } notes[] = {{428, 49}, {404, 50}, {381, 51}, {856, 37}, {214, 61}, {320, 54}};
        // Every effect letter with a parameter that means the same in both.
        const uint8_t effects[16][2] = {{0x0, 0x47}, {0x1, 0x03}, {0x2, 0x02}, {0x3, 0x08}, {0x4, 0x46}, {0x5, 0x02},
                                        {0x6, 0x30}, {0x7, 0x38}, {0x8, 0x40}, {0x9, 0x01}, {0xA, 0x04}, {0xB, 0x00},
                                        {0xC, 0x30}, {0xD, 0x00}, {0xE, 0xC3}, {0xF, 0x05}};
        for (int row = 0; row < 64; row++) {
            const int channel = row % channels;
            const auto& n = notes[row % 6];
            const uint8_t sample = uint8_t(1 + row % 2);
            uint8_t effect = effects[row % 16][0], param = effects[row % 16][1];
            if (effect == 0xB || effect == 0xD) effect = param = 0; // keep one pass through the pattern
            // With 3xx and 5xx a note is a slide's target rather than a new start, so it is given
            // on some rows and left out on others; the other effects have a note on each row.
            const bool note = effect != 0x3 && effect != 0x5 ? true : row % 3 == 0;
            modCell(mod, 0, row, channel) = {uint16_t(note ? n.period : 0), sample, effect, param};
            // Each of these cells names a sample, so each one sets the pan in the volume column.
            const uint8_t pan = channel % 4 == 0 || channel % 4 == 3 ? 0xC1 : 0xCF;
            cellAt(xm, 0, row, channel) = {uint8_t(note ? n.note : 0), sample, pan, effect, param};
        }
        // The last row's own cell lies in the last channel, so channel 0 is free for the break. It
        // names no sample, and the XM cell therefore has no pan.
        modCell(mod, 0, 63, 0) = {0, 0, 0xD, 0x00};
        cellAt(xm, 0, 63, 0) = {0, 0, 0, 0xD, 0x00};
        Loaded fromMod(writeMod(mod));
        ASSERT_NE(fromMod.song, nullptr) << songLoadError();
        const std::vector<int16_t> a = render(fromMod.song, 150);
        Loaded fromXm(writeXm(xm));
        ASSERT_NE(fromXm.song, nullptr) << songLoadError();
        // Set only after loading, since the file itself is an XM. It must come before the render,
        // or the two would be timed differently and the bytes would not match.
        fromXm.song->format = ModuleFormat::mod; // on the MOD's clock
        const std::vector<int16_t> b = render(fromXm.song, 150);
        // Two silent renders would be equal as well, so more than half of the output must be other
        // than zero before the comparison counts.
        size_t audible = 0;
        for (int16_t v : a) audible += v != 0;
        EXPECT_GT(audible, a.size() / 2) << channels;
        EXPECT_TRUE(a == b) << channels << " channels: the MOD plays as the XM";
    }
}

TEST(ModLoader, BrokenFilesLoadWhatTheyHave) {
    ModModule m = oneSampleMod();
    m.orders = {0, 1};
    addModPattern(m);
    // The last cell of the last pattern shows whether the patterns were read in full.
    modCell(m, 1, 63, 3) = {428, 1, 0, 0};
    const std::vector<uint8_t> full = writeMod(m);
    // The header is 20 + 31 x 30 = 950 bytes, then song length, restart byte, 128 orders and the
    // 4-byte signature: 1084. A pattern is 64 rows of 4 channels at 4 bytes each, 1024.
    const size_t patternsAt = 1084, patternBytes = 64 * 4 * 4;
    {
        // fault: cut in the second pattern
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(patternsAt + patternBytes + 100));
        Loaded l(cut);
        ASSERT_NE(l.song, nullptr) << songLoadError();
        // The 100 bytes left of this pattern reach into its seventh row; what the file does not
        // hold becomes empty cells, and the sample has no data.
        EXPECT_EQ(l.song->patterns[1].cells[63 * 4 + 3].note, 0);
        EXPECT_EQ(l.song->instruments[0].samples[0]->length, 0u);
    }
    {
        // fault: cut 10 bytes into the sample data, which loops over 64
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(patternsAt + 2 * patternBytes + 10));
        Loaded l(cut);
        ASSERT_NE(l.song, nullptr) << songLoadError();
        const Sample& s = *l.song->instruments[0].samples[0];
        // The length is what the file holds, not the 64 the header claims, and the loop is cut
        // with it. Otherwise the mixer would read past the data.
        EXPECT_EQ(s.length, 10u);
        EXPECT_EQ(s.loopLength, 10u) << "the loop ends at the length";
        EXPECT_EQ(l.song->patterns[1].cells[63 * 4 + 3].note, 49);
    }
    {
        // fault: shorter than the signature's offset
        std::vector<uint8_t> cut(full.begin(), full.begin() + 1083);
        // The signature takes bytes 1080 to 1083, so a file of 1083 bytes lacks its last letter.
        EXPECT_EQ(loadXm(cut), nullptr);
        EXPECT_STREQ(songLoadError(), "not an XM, MOD, S3M or IT module");
    }
    {
        // fault: an order entry past the song length names pattern 90, which
        // the file does not hold; the two patterns played are read right
        ModModule odd = m;
        odd.orders.resize(5, 0);
        // The fifth order lies past the two that are played. Were it counted, the loader would
        // look for the sample data behind 91 patterns.
        odd.orders[4] = 90;
        std::vector<uint8_t> bytes = writeMod(odd);
        // Byte 950 is the song length. It is changed after writing so that the order table keeps
        // its odd entry while only two orders are played.
        bytes[950] = 2; // song length 2
        Loaded l(bytes);
        ASSERT_NE(l.song, nullptr) << songLoadError();
        EXPECT_EQ(l.song->patternCount, 2);
        EXPECT_EQ(l.song->patterns[1].cells[63 * 4 + 3].note, 49);
        EXPECT_EQ(l.song->instruments[0].samples[0]->length, 64u);
    }
    {
        // fault: the file ends with its header (no patterns, no samples): nothing to play
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(patternsAt));
        EXPECT_EQ(loadXm(cut), nullptr);
        EXPECT_STREQ(songLoadError(), "the file ends with its header: no patterns and no samples");
    }
    {
        // fault: no order entries
        std::vector<uint8_t> bytes = full;
        bytes[950] = 0;
        EXPECT_EQ(loadXm(bytes), nullptr);
        EXPECT_STREQ(songLoadError(), "empty order list");
    }
}

namespace {
// The same module in the first Soundtrackers' layout: 15 sample headers, no
// signature, patterns at 600.
std::vector<uint8_t> fifteenSamples(const ModModule& m) {
    const std::vector<uint8_t> full = writeMod(m);
    std::vector<uint8_t> out;
    out.reserve(full.size());
    // The title and the first 15 sample headers take 20 + 15 x 30 = 470 bytes. Song length, the
    // byte after it and the 128 orders follow, which puts them at 470, 471 and 472 and the
    // patterns at 600.
    out.assign(full.begin(), full.begin() + 20 + 15 * 30);
    out.insert(out.end(), full.begin() + 950, full.begin() + 1080);
    size_t tail = 0;
    // Samples 16 to 31 have no header in this layout, so their data is cut off the end. Sizes are
    // rounded down to even, as the format counts in words of two bytes.
    for (int i = 15; i < 31; i++) tail += m.samples[i].values.size() / 2 * 2;
    out.insert(out.end(), full.begin() + 1084, full.end() - long(tail));
    return out;
}

// Soundtracker 2.6's layout: each order position names four single tracks.
std::vector<uint8_t> singleTracks(const ModModule& m, const char* magic, const std::vector<std::vector<uint8_t>>& positions,
                                  const std::vector<std::vector<ModCell>>& tracks) {
    const std::vector<uint8_t> full = writeMod(m);
    // The title and all 31 sample headers stay as they are; after them come the number of
    // positions, the number of tracks, 128 x 4 track numbers and the magic.
    std::vector<uint8_t> out(full.begin(), full.begin() + 950);
    out.push_back(uint8_t(positions.size()));
    out.push_back(uint8_t(tracks.size()));
    for (size_t i = 0; i < 128; i++)
        for (size_t c = 0; c < 4; c++) out.push_back(i < positions.size() ? positions[i][c] : 0);
    // Four bytes are copied whatever they are, since one magic ends in a zero byte that a copy by
    // string length would lose.
    out.insert(out.end(), magic, magic + 4);
    for (const auto& track : tracks)
        for (const ModCell& c : track) {
            // The sample number is split over the first and third bytes, and the period has 12
            // bits in the first two. Period 428 (0x1AC) with sample 1 and no effect becomes 01 AC
            // 10 00.
            out.push_back(uint8_t((c.sample & 0xF0) | (c.period >> 8 & 15)));
            out.push_back(uint8_t(c.period));
            out.push_back(uint8_t((c.sample & 15) << 4 | (c.effect & 15)));
            out.push_back(c.param);
        }
    // The sample data is the end of the written file, so its size counted back from there finds it
    // without knowing the size of the patterns.
    size_t samples = 0;
    for (const ModSampleData& s : m.samples) samples += s.values.size() / 2 * 2;
    out.insert(out.end(), full.end() - long(samples), full.end());
    return out;
}
} // namespace

TEST(ModLoader, FifteenSampleFilesByTheirHeader) {
    ModModule m = oneSampleMod();
    m.samples[0].finetune = 3; // the first trackers had none: the byte is no finetune
    m.samples[1].values.assign(20, 7);
    m.samples[1].loopLength = 12;
    m.orders = {0, 1};
    addModPattern(m);
    modCell(m, 1, 2, 3) = {428, 2, 0xC, 0x20};
    std::vector<uint8_t> bytes = fifteenSamples(m);
    {
        // loop start 6 in bytes, as the first Soundtracker wrote it: read as
        // words the loop would end at 24 of 20 bytes
        bytes[20 + 30 + 26] = 0;
        bytes[20 + 30 + 27] = 6;
        Loaded l(bytes);
        ASSERT_NE(l.song, nullptr) << songLoadError();
        EXPECT_EQ(l.song->format, ModuleFormat::mod);
        EXPECT_EQ(l.song->channelCount, 4);
        EXPECT_EQ(l.song->songLength, 2);
        EXPECT_EQ(l.song->patterns[1].cells[2 * 4 + 3].note, 49);
        EXPECT_EQ(l.song->patterns[1].cells[2 * 4 + 3].instrument, 2);
        EXPECT_EQ(l.song->instruments[0].samples[0]->length, 64u);
        EXPECT_EQ(l.song->instruments[0].samples[0]->finetune, 0);
        const Sample& b = *l.song->instruments[1].samples[0];
        EXPECT_EQ(b.length, 20u);
        EXPECT_EQ(b.loopStart, 6u);
        EXPECT_EQ(b.loopLength, 12u);
        // The song has 31 instruments here too; those past the fifteenth are empty.
        EXPECT_EQ(l.song->instruments[20].samples[0]->length, 0u);
    }
    // faults that make the header implausible: none of these is a module
    struct Case { size_t at; uint8_t value; const char* what; };
    // Without a signature only the header's values speak for a module, so one impossible value is
    // enough to refuse the file. Offset 45 is the first sample's volume, 470 the song length and
    // 473 the second order.
    const Case faults[] = {
        {20 + 25, 65, "a volume above 64"},
        {470, 0, "no order entries"},
        {472 + 1, 64, "a pattern number of 64"},
    };
    for (const Case& c : faults) {
        // Each case changes one byte of a fresh copy, so the faults do not add up.
        std::vector<uint8_t> bad = bytes;
        bad[c.at] = c.value;
        EXPECT_EQ(loadXm(bad), nullptr) << c.what;
        EXPECT_STREQ(songLoadError(), "not an XM, MOD, S3M or IT module") << c.what;
    }
    // what real files hold and still are modules
    const Case odd[] = {
        {20 + 3, 7, "a control character in a sample name"},
        {20 + 30 + 5, 13, "a carriage return in one"},
        {472 + 5, 90, "an order entry past the song's end naming a pattern the file lacks"},
    };
    for (const Case& c : odd) {
        std::vector<uint8_t> fine = bytes;
        fine[c.at] = c.value;
        Loaded l(fine);
        ASSERT_NE(l.song, nullptr) << c.what << ": " << songLoadError();
        // The note in the second pattern shows that the patterns were found at their place. Had
        // the unplayed order of 90 been counted, the file would seem far too short.
        EXPECT_EQ(l.song->patterns[1].cells[2 * 4 + 3].note, 49) << c.what;
    }
    // the byte after the song length is the tempo (the tracker's rules; 120: 125 BPM)
    for (const auto& [byte, bpm] : std::initializer_list<std::pair<uint8_t, int>>{{120, 125}, {100, 104}, {150, 162}, {0, 125}})
        for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
            std::vector<uint8_t> timed = bytes;
            timed[471] = byte;
            Song* song = loadXm(timed, rules);
            ASSERT_NE(song, nullptr) << songLoadError();
            EXPECT_EQ(song->defaultBpm, rules == RuleSet::tracker ? bpm : 125) << int(byte) << " " << ruleSetName(rules);
            EXPECT_EQ(song->restartPosition, 0);
            releaseSong(song);
        }
    // cut so that the patterns the orders name are not in the file
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 600 + 1024 + 500);
    // The second pattern is cut after 500 of its 1024 bytes. With a signature such a file still
    // loads; without one, the patterns must all be there for it to pass as a module.
    EXPECT_EQ(loadXm(cut), nullptr);
}

TEST(ModLoader, PatternsInHalvesAndSingleTracks) {
    {
        // FLT8: pattern k is stored as 4-channel patterns 2k (channels 1-4)
        // and 2k + 1 (5-8); the orders count the 4-channel ones.
        ModModule m = oneSampleMod(4, "FLT8");
        // Four stored patterns make two of 8 channels.
        for (int i = 0; i < 3; i++) addModPattern(m);
        // The orders name the first half of each pair, so stored 2 and 0 become patterns 1 and 0.
        m.orders = {2, 0};
        modCell(m, 0, 5, 1) = {428, 1, 0, 0};
        // Stored pattern 1 is the second half of pattern 0, so its channel 2 becomes channel 4 + 2
        // = 6. Likewise channel 3 of stored pattern 3 becomes channel 7 of pattern 1.
        modCell(m, 1, 6, 2) = {214, 1, 0, 0};
        modCell(m, 3, 63, 3) = {856, 1, 0, 0};
        Loaded l(writeMod(m));
        ASSERT_NE(l.song, nullptr) << songLoadError();
        EXPECT_EQ(l.song->channelCount, 8);
        EXPECT_EQ(l.song->orders[0], 1);
        EXPECT_EQ(l.song->orders[1], 0);
        EXPECT_EQ(l.song->patterns[0].cells[5 * 8 + 1].note, 49);
        EXPECT_EQ(l.song->patterns[0].cells[6 * 8 + 6].note, 61);
        EXPECT_EQ(l.song->patterns[1].cells[63 * 8 + 7].note, 37);
        EXPECT_EQ(l.song->instruments[0].samples[0]->length, 64u) << "the data after the patterns";
    }
    // The first magic ends in a written zero byte, which singleTracks copies as part of its four.
    for (const char* magic : {"MTN\0", "IT10"}) {
        ModModule m = oneSampleMod();
        m.samples[0].finetune = 5; // no finetune in this tracker
        std::vector<std::vector<ModCell>> tracks(3, std::vector<ModCell>(64));
        tracks[1][4] = {428, 1, 0, 0};
        tracks[2][9] = {214, 1, 0xC, 0x10};
        // Four track numbers per position, one for each channel. Track 0 is empty, 1 has a note on
        // row 4 and 2 on row 9; naming a track twice must give the same cells in both channels.
        Loaded l(singleTracks(m, magic, {{0, 1, 0, 2}, {2, 2, 1, 7}}, tracks));
        ASSERT_NE(l.song, nullptr) << songLoadError();
        EXPECT_EQ(l.song->channelCount, 4);
        EXPECT_EQ(l.song->songLength, 2);
        // Each position becomes a pattern of its own, so the orders simply count up.
        EXPECT_EQ(l.song->orders[1], 1);
        const NoteCell* p0 = l.song->patterns[0].cells;
        const NoteCell* p1 = l.song->patterns[1].cells;
        EXPECT_EQ(p0[4 * 4 + 1].note, 49);
        EXPECT_EQ(p0[9 * 4 + 3].note, 61);
        EXPECT_EQ(p1[9 * 4 + 0].note, 61);
        EXPECT_EQ(p1[9 * 4 + 1].effectParam, 0x10);
        EXPECT_EQ(p1[4 * 4 + 2].note, 49);
        EXPECT_EQ(p1[9 * 4 + 3].note, 0) << "track 7 is not in the file: empty";
        EXPECT_EQ(l.song->instruments[0].samples[0]->length, 64u);
        EXPECT_EQ(l.song->instruments[0].samples[0]->finetune, 0);
    }
}

TEST(ModLoader, EightChannelsSignedMKBySize) {
    ModModule m = oneSampleMod(8, "M.K.");
    modCell(m, 0, 0, 7) = {428, 1, 0, 0};
    m.restart = 127; // as ProTracker writes it: its 4 channels, whatever the size
    {
        Loaded l(writeMod(m));
        ASSERT_NE(l.song, nullptr) << songLoadError();
        // The file has the size of 8 channels, yet the restart byte of 127 decides for the
        // signature's 4.
        EXPECT_EQ(l.song->channelCount, 4);
    }
    m.restart = 0;
    std::vector<uint8_t> bytes = writeMod(m);
    {
        Loaded l(bytes);
        ASSERT_NE(l.song, nullptr) << songLoadError();
        // With restart 0 the size decides: 1084 + 64 x 8 x 4 + 64 = 3196 bytes fit 8 channels
        // exactly. The note in channel 7 and the full sample confirm it.
        EXPECT_EQ(l.song->channelCount, 8);
        EXPECT_EQ(l.song->patterns[0].cells[7].note, 49);
        EXPECT_EQ(l.song->instruments[0].samples[0]->length, 64u);
    }
    bytes.push_back(0); // one byte more: not the 8-channel size, so the signature's 4
    Loaded l(bytes);
    ASSERT_NE(l.song, nullptr) << songLoadError();
    EXPECT_EQ(l.song->channelCount, 4);
}

TEST(ModLoader, AdpcmSamplesAndNoiseTrackerFinetune) {
    ModModule m = oneSampleMod(4, "M&K!");
    m.samples[0].finetune = -2; // NoiseTracker had no finetune
    m.samples[0].values.assign(10, 0); // 10 values packed in 5 bytes
    m.samples[0].loopLength = 0;
    m.samples[1].values = {1, 2, 3, 4};
    std::vector<uint8_t> bytes = writeMod(m);
    // The two samples end the file with 10 + 4 bytes, so the first one's data starts 14 before the
    // end.
    const size_t data = bytes.size() - 14;
    // The packed form is this marker, then the table of 16 steps, then two values to a byte. It
    // takes 26 bytes where the header speaks of 10 values, so the reader must go on from what it
    // used, not from the header's length.
    std::vector<uint8_t> packed = {'A', 'D', 'P', 'C', 'M'};
    const int8_t table[16] = {0, 1, 2, 4, 8, 16, 32, 64, -1, -2, -4, -8, -16, -32, -64, -128};
    packed.insert(packed.end(), table, table + 16);
    // deltas 1, 2, 4, 8, 16, -1, -2, -4, -128, 0: low nibble first
    const uint8_t pairs[5] = {0x21, 0x43, 0x85, 0xA9, 0x0F};
    packed.insert(packed.end(), pairs, pairs + 5);
    // The 10 plain bytes come out first and the packed ones go in at the same place, in front of
    // the second sample.
    bytes.erase(bytes.begin() + long(data), bytes.begin() + long(data) + 10);
    bytes.insert(bytes.begin() + long(data), packed.begin(), packed.end());
    Loaded l(bytes);
    ASSERT_NE(l.song, nullptr) << songLoadError();
    const Sample& a = *l.song->instruments[0].samples[0];
    EXPECT_EQ(a.finetune, 0);
    // Each value adds a step to the one before it: 1, 1 + 2 = 3, 3 + 4 = 7, down to 24 - 128 =
    // -104 and a last step of 0. The song holds them times 256.
    const int want[10] = {1, 3, 7, 15, 31, 30, 28, 24, -104, -104};
    ASSERT_EQ(a.length, 10u);
    for (int i = 0; i < 10; i++) EXPECT_EQ(a.data[i], want[i] * 256) << i;
    const Sample& b = *l.song->instruments[1].samples[0];
    ASSERT_EQ(b.length, 4u) << "the next sample after the packed bytes";
    // The last value of the second sample comes out right only if reading went on exactly behind
    // the packed bytes.
    EXPECT_EQ(b.data[3], 4 * 256);
}

namespace {
// A tiny song that plays as a MOD file does, by the given rules.
struct ModSong : TinySong {
    RuleSet set;
    // Two channels and the given number of patterns. Flags of 0 choose the period table, as the
    // MOD loader does.
    explicit ModSong(RuleSet s, int patterns = 1) : TinySong(2, patterns), set(s) { module.flags = 0; }
    // The format and the rules are set after the base has loaded the module, so that they replace
    // what loading chose. The writer is read here, so a test that needs another one sets it before
    // this call.
    void load() {
        TinySong::load();
        song->format = ModuleFormat::mod;
        song->rules = playbackRules(set, ModuleFormat::mod, writer);
    }
    Writer writer = Writer::protracker;
};
// Notes in cells count from 1, while classicPeriod and periodOfNote count from 0: C4 is 49 in a
// cell and 48 there.
constexpr uint8_t C4 = 49, C5 = 61;
} // namespace

// EB2 on a row that EE2 plays three times: under tracker each time.
TEST(ModRules, FineSlidesActOnEachRepeatOfARow) {
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
        ModSong t(rules);
        // EB2 takes 2 off the volume. Three plays of the row give 64 - 6 = 58 when it acts on
        // each, and 62 when it acts once.
        t.cell(0, 0) = {C4, 1, 0, EFFECT_EXTENDED, 0xB2};
        t.cell(0, 1) = {0, 0, 0, EFFECT_EXTENDED, 0xE2};
        t.cell(1, 0) = {0, 0, 0, EFFECT_EXTENDED, 0x12}; // and E12 beside no delay: once
        t.load();
        // A row lasts 6 ticks, and EE2 adds two repeats to the first play.
        t.tick(18); // the three plays of row 0
        EXPECT_EQ(t.song->channels[0].volume, rules == RuleSet::tracker ? 58 : 62) << ruleSetName(rules);
        const int period = t.song->channels[0].period;
        t.tick(6);
        // Periods are held at four times the Amiga's, so E12 moves this one by 2 x 4 = 8.
        EXPECT_EQ(t.song->channels[0].period, period - 8) << ruleSetName(rules);
    }
}

TEST(ModRules, VibratoLowersThePitchFirst) {
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
        ModSong t(rules);
        t.cell(0, 0) = {C4, 1, 0, EFFECT_VIBRATO, 0x48};
        t.load();
        // At the start of the wave the change is still 0, so its sign first shows one tick later.
        t.tick(3); // the row tick, the first tick (at the wave's start) and the second
        const int delta = t.song->channels[0].periodDelta;
        EXPECT_NE(delta, 0);
        EXPECT_EQ(delta > 0, rules == RuleSet::tracker) << ruleSetName(rules) << ": a higher period is a lower pitch";
    }
}

TEST(ModRules, ABreakOnADelayedRowLandsOneRowFurther) {
    // The parameter's two hex digits are read as decimal ones: 0x10 is row 10 and 0x63 row 63.
    // Under tracker the delay adds a row, so 63 becomes 64, which is past the pattern and gives 0.
    const struct { uint8_t breakParam; int landsTracker, landsIntro; } cases[] = {
        {0x00, 1, 0}, {0x10, 11, 10}, {0x63, 0, 63}, // past the last row: row 0
    };
    for (auto c : cases)
        for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
            ModSong t(rules, 2);
            // The delay and the break share row 1 in different channels, so it must work across
            // channels.
            t.cell(1, 0) = {0, 0, 0, EFFECT_EXTENDED, 0xE2};
            t.cell(1, 1) = {0, 0, 0, EFFECT_PATTERN_BREAK, c.breakParam};
            t.cell(5, 1) = {0, 0, 0, EFFECT_PATTERN_BREAK, c.breakParam}; // no delay: as named
            t.load();
            // The delayed row counts as one entry, so the third is the row the break lands on.
            auto rows = t.playRows(3);
            EXPECT_EQ(rows[2], std::make_pair(1, rules == RuleSet::tracker ? c.landsTracker : c.landsIntro))
                << ruleSetName(rules) << " D" << std::hex << int(c.breakParam);
        }
    ModSong t(RuleSet::tracker, 2);
    t.cell(1, 1) = {0, 0, 0, EFFECT_PATTERN_BREAK, 0x05};
    t.load();
    // Without a delay the tracker's rules land on the named row as well, so the extra row comes
    // from the delay alone.
    EXPECT_EQ(t.playRows(3)[2], std::make_pair(1, 5));
}

TEST(ModRules, TonePortamentoTargetKeptAcrossPlainNotesUntilReached) {
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
        SCOPED_TRACE(ruleSetName(rules));
        ModSong t(rules);
        t.cell(0, 0) = {C4, 1, 0, 0, 0};
        // 8 x 4 = 32 per tick on the 5 ticks after the row tick makes 160, far from the 856
        // between C4 and C5. The target is thus still open when the plain note comes.
        t.cell(1, 0) = {C5, 1, 0, EFFECT_TONE_PORTA, 0x08}; // towards C5, not reached in a row
        t.cell(2, 0) = {C4, 1, 0, 0, 0};                    // a plain note
        t.cell(3, 0) = {0, 0, 0, EFFECT_TONE_PORTA, 0x08};
        t.load();
        t.tick(6 * 3);
        const int c4 = t.song->channels[0].period;
        // Row 3 slides without a note of its own, so what moves the period is the remembered
        // target. The tracker goes from 1712 to 1552; under the intro's rules the target is where
        // the voice already is.
        t.tick(6);
        if (rules == RuleSet::tracker) EXPECT_EQ(t.song->channels[0].period, c4 - 5 * 32) << "slides on towards C5";
        else EXPECT_EQ(t.song->channels[0].period, c4) << "the plain note's period is the target";
    }
    // Once reached, the target is gone: a later 3xx without a note stays.
    ModSong t(RuleSet::tracker);
    t.cell(0, 0) = {C4, 1, 0, 0, 0};
    // 255 x 4 = 1020 per tick is more than the 856 to go, so the first slide tick reaches C5 and
    // must stop there.
    t.cell(1, 0) = {C5, 1, 0, EFFECT_TONE_PORTA, 0xFF};
    t.cell(2, 0) = {0, 0, 0, EFFECT_PORTA_DOWN, 0x10};
    t.cell(3, 0) = {0, 0, 0, EFFECT_TONE_PORTA, 0xFF};
    t.load();
    t.tick(6 * 2);
    EXPECT_EQ(t.song->channels[0].period, classicPeriod(60, 0));
    EXPECT_EQ(t.song->channels[0].portaTarget, 0);
    t.tick(6);
    const int down = t.song->channels[0].period;
    // The slide down takes the period 5 x 16 x 4 = 320 away from C5. A target still kept would
    // pull it back on the next row, where it must stay put.
    EXPECT_EQ(down, classicPeriod(60, 0) + 5 * 64);
    t.tick(6);
    EXPECT_EQ(t.song->channels[0].period, down);
}

TEST(ModRules, SampleOffsetMovesTheChannelsStartUntilAnInstrument) {
    // Offsets in units of 256 values; the sample holds 40 of them, unlooped.
    struct Row { NoteCell cell; int64_t start; const char* what; }; // start in units, -1: no note
    // The rows run one after the other in a single song, so each start depends on the rows before
    // it.
    const Row rows[] = {
        {{C4, 1, 0, EFFECT_SAMPLE_OFFSET, 0x05}, 5, "9xx with a note: from +5, the start moves by 10"},
        {{C4, 0, 0, 0, 0}, 10, "a plain note: from the moved start"},
        {{0, 0, 0, EFFECT_SAMPLE_OFFSET, 0x00}, -1, "900 without a note: +5 more"},
        {{C4, 0, 0, 0, 0}, 15, ""},
        {{0, 1, 0, EFFECT_SAMPLE_OFFSET, 0x03}, -1, "an instrument number: back to 0, then +3"},
        {{C4, 0, 0, 0, 0}, 3, ""},
        {{C4, 1, 0, 0, 0}, 0, "a note with an instrument: from 0"},
        {{C4, 0, 0, EFFECT_SAMPLE_OFFSET, 0x20}, 32, "+32, the start moves to 64"},
        {{C4, 0, 0, 0, 0}, 64, "past the end: the last value"},
    };
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
        SCOPED_TRACE(ruleSetName(rules));
        ModSong t(rules);
        t.module.instruments[0] = simpleInstrument(std::vector<int>(40 * 256, 1000));
        for (size_t i = 0; i < std::size(rows); i++) t.cell(int(i), 0) = rows[i].cell;
        t.load();
        for (size_t i = 0; i < std::size(rows); i++) {
            // One row per turn. The ticks do not mix, so the voice still stands where its note
            // started.
            t.tick(6);
            // Under the intro's rules the rows are only played through, with no start checked;
            // rows without a note have none to check.
            if (rules == RuleSet::intro || rows[i].start < 0) continue;
            // A start past the sample's 40 units is held at its last value, 40 x 256 - 1 = 10239.
            const int64_t want = rows[i].start < 40 ? rows[i].start * 256 : 40 * 256 - 1;
            EXPECT_EQ(int64_t(t.song->channels[0].voice->position), want) << i << ": " << rows[i].what;
        }
    }
}

// Another tracker's file in ProTracker's layout: 9xx without a note only
// sets the memory (the peers start the next plain note from 0; the intro's
// engine keeps the offset for it).
TEST(ModRules, AnotherTrackersOffsetWithoutANoteOnlyRemembers) {
    // Each row has a start for both rule sets, as they part on the plain note after a lone 903:
    // the tracker begins at 0, the intro at 3 x 256.
    struct Row { NoteCell cell; int64_t tracker, intro; const char* what; }; // starts in units of 256, -1: no note
    const Row rows[] = {
        {{C4, 1, 0, EFFECT_SAMPLE_OFFSET, 0x05}, 5, 5, "9xx with a note"},
        {{0, 0, 0, EFFECT_SAMPLE_OFFSET, 0x03}, -1, -1, "903 alone: the memory"},
        {{C4, 0, 0, 0, 0}, 0, 3, "a plain note: from 0"},
        {{C4, 0, 0, EFFECT_SAMPLE_OFFSET, 0x00}, 3, 3, "900: the remembered 3"},
    };
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
        SCOPED_TRACE(ruleSetName(rules));
        ModSong t(rules);
        // Must come before load, which derives the rules from it.
        t.writer = Writer::protrackerLayout;
        t.module.instruments[0] = simpleInstrument(std::vector<int>(40 * 256, 1000));
        for (size_t i = 0; i < std::size(rows); i++) t.cell(int(i), 0) = rows[i].cell;
        t.load();
        for (size_t i = 0; i < std::size(rows); i++) {
            t.tick(6);
            const int64_t want = rules == RuleSet::tracker ? rows[i].tracker : rows[i].intro;
            if (want < 0) continue;
            EXPECT_EQ(int64_t(t.song->channels[0].voice->position), want * 256) << i << ": " << rows[i].what;
        }
    }
}

TEST(ModRules, AnInstrumentWithoutANoteWaitsForTheLoopEnd) {
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
        SCOPED_TRACE(ruleSetName(rules));
        ModSong t(rules);
        // The second sample has values and a loop of its own, so that it can take over when the
        // first reaches its loop end.
        t.module.instruments.push_back(simpleInstrument(std::vector<int>(500, -3000), LOOP_FORWARD, 100, 400));
        t.cell(0, 0) = {C4, 1, 0, 0, 0};
        t.cell(1, 0) = {0, 2, 0, 0, 0};                       // alone
        t.cell(2, 0) = {0, 3, 0, 0, 0};                       // an instrument the song lacks: nothing
        t.cell(3, 0) = {C4, 1, 0, 0, 0};
        t.cell(4, 0) = {C5, 2, 0, EFFECT_TONE_PORTA, 0x01};   // with a tone portamento
        t.load();
        // Compared by address, so the test tells which sample the voice holds and not just one
        // that sounds alike.
        const Sample* first = t.song->instruments[0].samples[0];
        const Sample* second = t.song->instruments[1].samples[0];
        t.tick(6);
        // Six ticks play row 0 and one more starts row 1. From here each step of six lands on the
        // first tick of the next row.
        t.tick();
        Voice* v = t.song->channels[0].voice;
        EXPECT_EQ(v->sample, first);
        EXPECT_EQ(v->nextSample, rules == RuleSet::tracker ? second : nullptr);
        t.tick(6);
        // For an instrument the song lacks, the empty sample waits in place of the second one,
        // which makes the voice fall silent at the loop end.
        EXPECT_EQ(t.song->channels[0].voice->nextSample, rules == RuleSet::tracker ? &emptySample : nullptr);
        t.tick(6);
        // The note starts its sample at once, so nothing may be left waiting from the rows before.
        EXPECT_EQ(t.song->channels[0].voice->nextSample, nullptr) << "a new note";
        t.tick(6);
        EXPECT_EQ(t.song->channels[0].voice->sample, first);
        EXPECT_EQ(t.song->channels[0].voice->nextSample, rules == RuleSet::tracker ? second : nullptr);
        // The volume does not wait: under tracker it is the new instrument's at once, while the
        // first sample still sounds.
        EXPECT_EQ(t.song->channels[0].volume, rules == RuleSet::tracker ? second->volume : first->volume);
    }
}

// ProTracker's files: B-3 and C-1 of the channel's finetune, B-3 no higher
// than 113 (the periods here are 4 x the Amiga's). Another tracker's file
// in its layout (a sample without a loop stored as loop length 0) has none.
TEST(ModRules, SlidesStopAtTheAmigaPeriodLimits) {
    // The limit a ProTracker file must stop at, in the song's periods of four times the Amiga's.
    // At finetune 0 the lower limit, C-1, is 856 x 4 = 3424.
    struct Case { NoteCell slide; int finetune, tracker; const char* what; };
    const Case cases[] = {
        {{0, 0, 0, EFFECT_PORTA_UP, 0xFF}, 0, 453, "1xx: at B-3, 453 / 4"},
        {{0, 0, 0, EFFECT_PORTA_DOWN, 0xFF}, 0, 856 * 4, "2xx: at 856"},
        {{0, 0, 0, EFFECT_EXTENDED, 0x1F}, 0, 453, "E1x"},
        {{0, 0, 0, EFFECT_EXTENDED, 0x2F}, 0, 856 * 4, "E2x"},
        {{0, 0, 0, EFFECT_PORTA_UP, 0xFF}, 1, 113 * 4, "1xx at +1: B-3 is 450 / 4, the Amiga stops at 113"},
        {{0, 0, 0, EFFECT_PORTA_DOWN, 0xFF}, 1, 850 * 4, "2xx at +1: C-1 is 850"},
        {{0, 0, 0, EFFECT_PORTA_UP, 0xFF}, -8, 480, "1xx at -8: B-3 is 480 / 4"},
        {{0, 0, 0, EFFECT_PORTA_DOWN, 0xFF}, -8, 907 * 4, "2xx at -8: C-1 is 907"},
    };
    for (const Case& c : cases)
        for (RuleSet rules : {RuleSet::intro, RuleSet::tracker})
            for (Writer writer : {Writer::protracker, Writer::protrackerLayout}) {
                ModSong t(rules);
                t.writer = writer;
                t.module.instruments[0].samples[0].finetune = int8_t(c.finetune * 16);
                // Slides down start from C4 and slides up from C5, so that each is on the way to
                // its limit.
                t.cell(0, 0) = {c.slide.effect == EFFECT_PORTA_DOWN || c.slide.effectParam == 0x2F ? C4 : C5, 1, 0, 0, 0};
                // Enough rows for the slowest case: a fine slide moves 15 x 4 = 60 a row, and the
                // 1712 from C4 to the lower limit take 29 of them.
                for (int row = 1; row < 40; row++) t.cell(row, 0) = c.slide;
                t.load();
                t.tick(6 * 40);
                // Only the tracker's rules with ProTracker's own file stop there. In the other
                // three combinations the slide must have run past 452 or 3424, which shows that no
                // limit held it.
                if (rules == RuleSet::tracker && writer == Writer::protracker) EXPECT_EQ(t.song->channels[0].period, c.tracker) << c.what;
                else EXPECT_TRUE(t.song->channels[0].period < 113 * 4 || t.song->channels[0].period > 856 * 4) << c.what << ": no such limit";
            }
}

TEST(ModRules, ASoundtrackerFileTakesFxxAsASpeedFromItsLowNibble) {
    // The first Soundtrackers timed a song by the screen's refresh: no Fxx
    // is a tempo, and only its low nibble counts (0: no change).
    const struct { uint8_t param; int speed, bpm, introSpeed, introBpm; } cases[] = {
        {0x05, 5, 125, 5, 125},
        {0x21, 1, 125, 6, 33},
        {0x3F, 15, 125, 6, 63},
        {0x10, 6, 125, 16, 125},
        {0x20, 6, 125, 6, 32},
    };
    for (const auto& c : cases)
        for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
            SCOPED_TRACE(std::to_string(c.param) + " " + ruleSetName(rules));
            ModModule m = oneSampleMod();
            modCell(m, 0, 0, 0) = {428, 1, 0xF, c.param};
            std::vector<uint8_t> bytes = fifteenSamples(m);
            // Without this the byte would be whatever the module's restart was, and the tempo
            // expected below would depend on it.
            bytes[471] = 120; // the tempo byte: 125 BPM
            Song* song = loadXm(bytes, rules);
            ASSERT_NE(song, nullptr) << songLoadError();
            songReset(song);
            // The effect stands on row 0, so two ticks are enough for the new speed and tempo to
            // be in place.
            for (int tick = 0; tick < 2; tick++) songUpdate(song);
            EXPECT_EQ(song->speed, rules == RuleSet::tracker ? c.speed : c.introSpeed);
            EXPECT_EQ(song->bpm, rules == RuleSet::tracker ? c.bpm : c.introBpm);
            releaseSong(song);
        }
}

TEST(ModRules, AStartrekkerFileTakesFxxAsASpeedUpTo31) {
    // Startrekker timed its songs by the screen's refresh too: Fxx of 32
    // and above is the speed 31, never a tempo.
    const struct { uint8_t param; int speed, bpm, introSpeed, introBpm; } cases[] = {
        {0x05, 5, 125, 5, 125},
        {0x1F, 31, 125, 31, 125},
        {0x20, 31, 125, 6, 32},
        {0xFF, 31, 125, 6, 255},
    };
    for (const auto& c : cases)
        for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
            SCOPED_TRACE(std::to_string(c.param) + " " + ruleSetName(rules));
            // The signature is what marks the file as Startrekker's; the rest of the module is the
            // plain one.
            ModModule m = oneSampleMod(4, "FLT4");
            modCell(m, 0, 0, 0) = {428, 1, 0xF, c.param};
            Song* song = loadXm(writeMod(m), rules);
            ASSERT_NE(song, nullptr) << songLoadError();
            songReset(song);
            for (int tick = 0; tick < 2; tick++) songUpdate(song);
            EXPECT_EQ(song->speed, rules == RuleSet::tracker ? c.speed : c.introSpeed);
            EXPECT_EQ(song->bpm, rules == RuleSet::tracker ? c.bpm : c.introBpm);
            releaseSong(song);
        }
}

// In ProTracker's files; another tracker's (here its layout with a sample
// storing no loop as length 0) take the tempo at once, as the peers play them.
TEST(ModRules, ATempoLastsFromTheNextTick) {
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker})
        for (Writer writer : {Writer::protracker, Writer::protrackerLayout, Writer::otherMod}) {
            SCOPED_TRACE(std::string(ruleSetName(rules)) + " " + std::to_string(int(writer)));
            ModSong t(rules);
            t.writer = writer;
            t.cell(0, 0) = {C4, 1, 0, EFFECT_SPEED_TEMPO, 0x40}; // 64 BPM
            // In the same row as the tempo but another channel, so one tick shows that the speed
            // is taken at once even where the tempo waits.
            t.cell(0, 1) = {0, 0, 0, EFFECT_SPEED_TEMPO, 0x03};  // speed 3: at once under both
            t.load();
            // Read before the first tick, as this is the length the late case must still have
            // after it.
            const int32_t at125 = t.song->samplesPerTick;
            t.tick();
            EXPECT_EQ(t.song->speed, 3);
            // Only ProTracker's own files under the tracker's rules wait. By the second tick all
            // six combinations must agree on 1722 samples.
            const bool late = rules == RuleSet::tracker && writer == Writer::protracker;
            EXPECT_EQ(t.song->samplesPerTick, late ? at125 : 1722) << "the row tick";
            t.tick();
            EXPECT_EQ(t.song->samplesPerTick, 1722) << "the tick after it";
            EXPECT_EQ(t.song->bpm, 64);
        }
}

TEST(ModRules, FinetuneBelongsToTheChannel) {
    const int c4 = classicPeriod(48, 0);
    struct Row { NoteCell cell; int finetune; const char* what; };
    // The finetune each row must play with, in sixteenths: E53 is 3 x 16 = 48, and E5F is -1 x 16
    // = -16. It stays with the channel until a row names an instrument or sets another.
    const Row rows[] = {
        {{C4, 1, 0, EFFECT_EXTENDED, 0x53}, 48, "E53 with a note: that note"},
        {{C4, 0, 0, 0, 0}, 48, "and the notes after it"},
        {{C4, 1, 0, 0, 0}, -32, "an instrument number: its sample's (-2)"},
        {{C4, 0, 0, EFFECT_EXTENDED, 0x5F}, -16, "E5F"},
    };
    ModSong t(RuleSet::tracker);
    t.module.instruments[0].samples[0].finetune = -32;
    for (size_t i = 0; i < std::size(rows); i++) t.cell(int(i), 0) = rows[i].cell;
    t.load();
    for (const Row& r : rows) {
        t.tick(6);
        // Compared with the period the song itself gives that note, so the rules' own table is
        // used on both sides.
        EXPECT_EQ(t.song->channels[0].notePeriod, periodOfNote(t.song, 48, r.finetune)) << r.what;
    }
    EXPECT_EQ(t.song->instruments[0].samples[0]->finetune, -32) << "the sample keeps its own";
    // Guards the test: if finetune 48 gave the plain period, the rows above could not tell whether
    // E53 was kept.
    EXPECT_NE(periodOfNote(t.song, 48, 48), c4);
}

// The notes of ProTracker's five octaves take its own periods (4 x the
// Amiga's here): at finetune 0 the cells' values, at another finetune C-1 to
// B-1 of that finetune, doubled or halved per octave to a quarter period (as
// the peers play them; the formula missed them by up to a quarter period).
TEST(ModRules, NotesTakeTheTrackersOwnPeriods) {
    // An empty song is enough, as the period depends on the format, the rules, the note and the
    // finetune alone.
    Song song{};
    song.format = ModuleFormat::mod;
    // Notes count from 0 here, and both expected periods are four times the Amiga's: B-2 is 226 x
    // 4 = 904 for the tracker, where the formula gives 906. The writer is unknown unless the case
    // names one.
    const struct { int note, finetune, tracker, intro; Writer writer = Writer::unknown; } cases[] = {
        {48, 0, 1712, 1712}, {59, 0, 904, 906}, {71, 0, 452, 453}, {35, 0, 3628, 3627}, // B-0: 907
        {24, 0, 6848, 6848}, {83, 0, 224, 226}, {84, 0, 214, 214}, // beyond the five octaves: the formula
        {59, 64, 882, classicPeriod(59, 64)},   // B-2 at +4: 441 / 2
        {48, -32, 1736, classicPeriod(48, -32)}, // C-2 at -2: 434
        {72, 16, 425, classicPeriod(72, 16)},   // C-4 at +1: 850 / 8
        {24, -128, 7256, classicPeriod(24, -128)}, // C-0 at -8: 907 x 2
        {71, 16, 450, classicPeriod(71, 16)},   // B-3 at +1: 450 / 4
        // ProTracker's own files: B-3 is heard at the highest a slide goes.
        {71, 0, 453, 453, Writer::protracker}, {71, 16, 452, classicPeriod(71, 16), Writer::protracker},
        {71, -16, 457, classicPeriod(71, -16), Writer::protracker},
    };
    for (auto c : cases) {
        // The rules are replaced before each check, as the same song serves both rule sets and the
        // different writers.
        song.rules = playbackRules(RuleSet::tracker, ModuleFormat::mod, c.writer);
        EXPECT_EQ(periodOfNote(&song, c.note, c.finetune), c.tracker) << c.note << "/" << c.finetune;
        song.rules = playbackRules(RuleSet::intro, ModuleFormat::mod, c.writer);
        EXPECT_EQ(periodOfNote(&song, c.note, c.finetune), c.intro) << c.note << "/" << c.finetune;
    }
}

// A period written between notes plays at the nearest note under both rule
// sets, as the other players of MOD files play it.
TEST(ModRules, ACellsOwnPeriodPlaysAtTheNearestNote) {
    ModModule m = oneSampleMod();
    m.samples[1] = m.samples[0];
    // Two steps of 16 make the 32 that the finetuned period is computed with. It differs from
    // C-4's own, so playing the written 428 as it stands would be noticed.
    m.samples[1].finetune = 2;
    const int c4 = 4 * 428, finetuned = classicPeriod(48, 32);
    // Each case has a channel to itself, so all four play in one song. A `nearest` of 0 means that
    // the test names no note and only asks that the written period is not played.
    struct Case { int channel; ModCell row0, row1; int written, nearest; const char* what; };
    const Case cases[] = {
        {0, {431, 1, 0, 0}, {}, 4 * 431, c4, "between B-3 and C-4"},
        {1, {428, 2, 0, 0}, {}, finetuned, finetuned, "on a note: the note at the sample's finetune"},
        {2, {428, 1, 0, 0}, {431, 0, 0x3, 0xFF}, 4 * 431, c4, "a tone portamento's target"},
        {3, {1800, 1, 0, 0}, {}, 4 * 1800, 0, "below the lowest note"},
    };
    for (const Case& c : cases) {
        modCell(m, 0, 0, c.channel) = c.row0;
        // Only the portamento case needs its second row: it slides from 428 towards 431, whose
        // nearest note is the 428 already sounding, so the period must not move.
        modCell(m, 0, 1, c.channel) = c.row1;
    }
    for (RuleSet rules : {RuleSet::intro, RuleSet::tracker}) {
        SCOPED_TRACE(ruleSetName(rules));
        Song* song = loadXm(writeMod(m), rules);
        ASSERT_NE(song, nullptr) << songLoadError();
        songReset(song);
        for (int t = 0; t < 12; t++) songUpdate(song); // rows 0 and 1
        for (const Case& c : cases) {
            const int period = song->channels[c.channel].period;
            if (c.nearest) EXPECT_EQ(period, c.nearest) << c.what;
            else EXPECT_NE(period, c.written) << c.what;
        }
        releaseSong(song);
    }
}
