// Checks the committed assets/song.xm: the header the show is cut to, that
// every record is well formed and accounted for to the last byte, that the
// drum channel lands on the rows where the show beats, and that the
// generator rebuilds the file byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/gen/songgen/song.h"

namespace {

std::vector<uint8_t> committedSong() {
    std::ifstream in(SONG_FILE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t le(const std::vector<uint8_t>& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(at + i < d.size() ? d[at + i] : 0) << (8 * i);
    return v;
}

struct Cell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct Parsed {
    std::vector<int> patternRows;
    std::vector<std::vector<Cell>> cells;  // per pattern, row-major over 4 channels
    std::vector<uint32_t> sampleCounts;
    std::vector<uint32_t> sampleLengths;  // in bytes
    std::vector<uint32_t> sampleTypes;
    size_t end = 0;  // offset just past the last sample's data
    std::string error;
};

// Walks the file as the loader does, but strictly: the packed size of each
// pattern must be exactly what its cells take.
Parsed parse(const std::vector<uint8_t>& d) {
    Parsed p;
    const int channels = int(le(d, 68, 2));
    size_t at = 60 + le(d, 60, 4);
    for (uint32_t i = 0, n = le(d, 70, 2); i < n; ++i) {
        int rows = int(le(d, at + 5, 2));
        size_t packed = le(d, at + 7, 2);
        if (le(d, at, 4) != 9) p.error = "pattern header length";
        at += 9;
        size_t dataEnd = at + packed;
        std::vector<Cell> cells(size_t(rows * channels));
        for (Cell& c : cells) {
            uint8_t b = uint8_t(le(d, at++, 1));
            uint8_t* f[5] = {&c.note, &c.instrument, &c.volume, &c.effect, &c.param};
            for (int k = 0; k < 5; ++k)
                if (!(b & 0x80) ? k > 0 : (b >> k) & 1) *f[k] = uint8_t(le(d, at++, 1));
            if (!(b & 0x80)) c.note = b;
        }
        if (at != dataEnd) p.error = "packed size of pattern " + std::to_string(i);
        p.patternRows.push_back(rows);
        p.cells.push_back(cells);
    }
    for (uint32_t i = 0, n = le(d, 72, 2); i < n; ++i) {
        size_t start = at;
        uint32_t headerSize = le(d, at, 4);
        uint32_t samples = le(d, at + 27, 2);
        if (samples && le(d, at + 29, 4) != 40) p.error = "sample header size";
        p.sampleCounts.push_back(samples);
        at = start + headerSize;
        uint32_t data = 0;
        for (uint32_t s = 0; s < samples; ++s, at += 40) {
            p.sampleLengths.push_back(le(d, at, 4));
            p.sampleTypes.push_back(le(d, at + 14, 1));
            data += le(d, at, 4);
        }
        at += data;
    }
    p.end = at;
    return p;
}

class SongFile : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = committedSong();
        ASSERT_FALSE(bytes.empty()) << "cannot read " << SONG_FILE;
        song = parse(bytes);
    }
    std::vector<uint8_t> bytes;
    Parsed song;
};

TEST_F(SongFile, HeaderHasTheShapeTheShowIsCutTo) {
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 17), "Extended Module: ");
    EXPECT_EQ(bytes[37], 0x1A);
    struct Field {
        const char* name;
        size_t offset;
        int size;
        uint32_t value;
    };
    const Field fields[] = {
        {"format version", 58, 2, 0x0104}, {"header size", 60, 4, 276},  {"song length", 64, 2, 29},
        {"restart position", 66, 2, 5},    {"channels", 68, 2, 4},        {"patterns", 70, 2, 28},
        {"instruments", 72, 2, 31},        {"flags", 74, 2, 1},           {"speed", 76, 2, 3},
        {"BPM", 78, 2, 125},
    };
    for (const Field& f : fields) EXPECT_EQ(le(bytes, f.offset, f.size), f.value) << f.name;
    for (int i = 0; i < 29; ++i) EXPECT_LT(bytes[80 + i], 28) << "order " << i;
    for (int i = 29; i < 256; ++i) EXPECT_EQ(bytes[80 + i], 0) << "unused order " << i;
}

TEST_F(SongFile, EveryRecordIsWellFormedToTheLastByte) {
    EXPECT_EQ(song.error, "");
    ASSERT_EQ(song.patternRows.size(), 28u);
    for (int rows : song.patternRows) EXPECT_EQ(rows, 64);
    ASSERT_EQ(song.sampleCounts.size(), 31u);
    for (uint32_t n : song.sampleCounts) EXPECT_EQ(n, 1u);
    EXPECT_EQ(song.end, bytes.size());

    int withData = 0;
    for (size_t i = 0; i < song.sampleLengths.size(); ++i) {
        if (song.sampleLengths[i] == 0) continue;
        ++withData;
        if (song.sampleTypes[i] & 0x10) {
            EXPECT_EQ(song.sampleLengths[i] % 2, 0u) << "16-bit sample " << i;
        }
    }
    EXPECT_EQ(withData, 12);

    // notes 1..96 or key-off, instruments that have samples
    for (size_t p = 0; p < song.cells.size(); ++p)
        for (const Cell& c : song.cells[p]) {
            EXPECT_TRUE(c.note <= 97) << "pattern " << p;
            if (c.instrument) {
                EXPECT_GT(song.sampleLengths[c.instrument - 1], 0u) << "pattern " << p;
            }
        }
}

// The show beats on rows 8, 24, 40 and 56 of every position; the drum
// channel (0) has its backbeat there in every pattern, and the first
// position of every section opens with a note on row 0.
TEST_F(SongFile, DrumsLandOnTheShowsBeatRows) {
    ASSERT_EQ(song.cells.size(), 28u);
    for (size_t p = 0; p < song.cells.size(); ++p)
        for (int row : {8, 24, 40, 56}) {
            const Cell& c = song.cells[p][size_t(row * 4)];
            EXPECT_TRUE(c.note >= 1 && c.note <= 96 && c.instrument != 0)
                << "pattern " << p << " row " << row;
        }
    for (int order : {0, 1, 2, 4, 8, 12, 16, 20, 24, 28}) {
        const std::vector<Cell>& cells = song.cells[bytes[80 + order]];
        EXPECT_EQ(cells[0].instrument, 1) << "kick at order " << order;
    }
}

TEST(SongGenerator, RebuildsTheCommittedFileByteForByte) {
    std::vector<uint8_t> committed = committedSong();
    std::vector<uint8_t> rebuilt = songgen::buildSong();
    ASSERT_EQ(rebuilt.size(), committed.size());
    size_t firstDifference = 0;
    while (firstDifference < rebuilt.size() && rebuilt[firstDifference] == committed[firstDifference])
        ++firstDifference;
    EXPECT_EQ(firstDifference, rebuilt.size()) << "first differing byte";
    EXPECT_EQ(rebuilt, songgen::buildSong()) << "two builds differ";
}

}  // namespace
