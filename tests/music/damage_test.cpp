// Damaged copies of real modules: cut at every structural boundary, counts
// and lengths made huge, loops past the end, extreme effect parameters and
// random bytes, all from a fixed seed. Each copy is loaded and a few seconds
// of it rendered: it must not crash (the sanitizer builds run this too) and
// no render may take longer than the audio it makes.
//   DAMAGE_CASES       random cases per module (default 24)
//   DAMAGE_STRUCTURAL  structural cases per module, spread evenly over all of
//                      them (default 40; 0 = all)
//   DAMAGE_SECONDS     seconds rendered per case (default 2)
#include "real_modules.h"
#include "xm_builder.h"

#include "music/loader.h"
#include "music/module_file.h"
#include "music/render.h"
#include "music/song_end.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <string>

namespace {
using Bytes = std::vector<uint8_t>;

// An unset or empty variable gives the fallback. Text that is no number becomes 0 through atoi,
// which for DAMAGE_STRUCTURAL means that no case is left out.
int setting(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

// A path that can't be opened gives an empty vector rather than an error.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian number from its highest byte down: bytes 34 12 give 0x12, then 0x1234.
// Bytes past the end count as 0, so the layout functions can read a header that the file cuts
// short.
uint32_t le(const Bytes& b, size_t at, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; i--) v = v << 8 | (at + size_t(i) < b.size() ? b[at + size_t(i)] : 0);
    return v;
}

// Where a module's parts lie: the offsets to cut at, the fields that hold
// counts, lengths and loops (offset, size), and the effect bytes of cells.
struct Layout {
    // May hold offsets past the file's end, since they are computed from stored lengths;
    // damagedCopies drops those when it makes the cuts.
    std::vector<size_t> boundaries;
    // The loops come in pairs, the start field and then the length (XM, MOD) or end (S3M), and
    // damagedCopies takes them two at a time. Push both or neither, or all later pairs shift.
    std::vector<std::pair<size_t, int>> counts, lengths, loops;
    // The volume bytes get the same extreme values as the effect parameters. They stay empty for a
    // MOD, whose cells have no volume column.
    std::vector<size_t> effectTypes, effectParams, volumeBytes;
};

// Records where the volume, effect and parameter bytes of packed cells lie. The low five bits of a
// packed cell's first byte tell which fields follow, in order: 0x98 has bits 3 and 4 set, so only
// an effect and its parameter come after it.
void walkXmCells(const Bytes& b, size_t at, size_t end, Layout& l) {
    while (at < end && at < b.size()) {
        const uint8_t first = b[at++];
        // Without the high bit all five fields are present, hence the mask 0x1F.
        const uint8_t mask = first & 0x80 ? first : 0x1F;
        if (!(first & 0x80)) at--; // an unpacked cell: the note is its first byte
        for (int bit = 0; bit < 5; bit++) {
            if (!(mask & (1 << bit))) continue;
            if (bit == 2) l.volumeBytes.push_back(at);
            if (bit == 3) l.effectTypes.push_back(at);
            if (bit == 4) l.effectParams.push_back(at);
            at++;
        }
    }
}

// Follows the sizes stored in the file from header to header, as patterns and instruments have no
// fixed place. Both outer loops stop at the stored count or at the end of the file, whichever
// comes first.
Layout xmLayout(const Bytes& b) {
    Layout l;
    l.counts = {{64, 2}, {68, 2}, {70, 2}, {72, 2}};
    l.boundaries = {17, 60, 64, 80};
    const int channels = int(le(b, 68, 2)), patterns = int(le(b, 70, 2)), instruments = int(le(b, 72, 2));
    (void)channels;
    // The header size is counted from its own field at 60, not from the start of the file.
    size_t at = 60 + le(b, 60, 4);
    for (int p = 0; p < patterns && at < b.size(); p++) {
        l.boundaries.push_back(at);
        l.counts.push_back({at + 5, 2});      // rows
        l.lengths.push_back({at, 4});         // header length
        l.lengths.push_back({at + 7, 2});     // packed size
        // The data starts where the stored header length says, so headers longer than usual are
        // stepped over correctly.
        const size_t data = at + le(b, at, 4);
        const size_t size = le(b, at + 7, 2);
        // A cut here leaves the pattern header whole but only half of its packed cells.
        l.boundaries.push_back(data + size / 2);
        walkXmCells(b, data, data + size, l);
        at = data + size;
    }
    for (int i = 0; i < instruments && at < b.size(); i++) {
        l.boundaries.push_back(at);
        l.lengths.push_back({at, 4});         // instrument header size
        l.counts.push_back({at + 27, 2});     // samples
        const int samples = int(le(b, at + 27, 2));
        // Without samples there are no sample headers or data: the next instrument follows this
        // header directly.
        if (samples == 0) {
            at += le(b, at, 4);
            continue;
        }
        l.counts.push_back({at + 225, 1});    // volume points
        l.counts.push_back({at + 226, 1});    // panning points
        size_t header = at + le(b, at, 4);
        // The 40-byte headers of all samples come first, then the data of all samples in the same
        // order.
        size_t data = header + size_t(samples) * 40;
        l.boundaries.push_back(header);
        l.boundaries.push_back(data);
        for (int s = 0; s < samples; s++) {
            const size_t h = header + size_t(s) * 40;
            l.lengths.push_back({h, 4});
            l.loops.push_back({h + 4, 4});
            l.loops.push_back({h + 8, 4});
            data += le(b, h, 4);
            // By now data points past this sample, so half its length is taken off again to cut in
            // its middle: with data from 1000 and a length of 200, data is 1200 and the cut is at
            // 1100.
            l.boundaries.push_back(data - le(b, h, 4) / 2);
        }
        at = data;
    }
    return l;
}

// Works from fixed offsets, since only the number of patterns, the channels and the sample lengths
// vary in a MOD.
Layout modLayout(const Bytes& b, int channels) {
    Layout l;
    l.boundaries = {20, 950, 952, 1080, 1084};
    l.counts = {{950, 1}};
    int patterns = 0;
    // A MOD does not store its pattern count; it is the highest entry of the order table plus one.
    // The whole table of 128 is searched, also the entries beyond the song's length.
    for (int i = 0; i < 128; i++) patterns = std::max(patterns, int(b[952 + size_t(i)]) + 1);
    for (int s = 0; s < 31; s++) {
        // Skips the 22-byte name in a 30-byte sample header, so h is the length word; the loop's
        // start and length are 4 and 6 bytes on.
        const size_t h = 20 + size_t(s) * 30 + 22;
        l.lengths.push_back({h, 2});
        l.loops.push_back({h + 4, 2});
        l.loops.push_back({h + 6, 2});
    }
    // One row is four bytes per channel: 1024 bytes a pattern for 4 channels, 2048 for 8.
    const size_t patternBytes = size_t(64) * size_t(channels) * 4;
    for (int p = 0; p < patterns; p++) {
        l.boundaries.push_back(1084 + size_t(p) * patternBytes);
        l.boundaries.push_back(1084 + size_t(p) * patternBytes + patternBytes / 2);
    }
    for (size_t cell = 1084; cell + 4 <= 1084 + size_t(patterns) * patternBytes && cell + 4 <= b.size(); cell += 4) {
        // The effect number is only the low half of this byte. The high half belongs to the sample
        // number, so writing the byte changes that too.
        l.effectTypes.push_back(cell + 2);
        l.effectParams.push_back(cell + 3);
    }
    size_t data = 1084 + size_t(patterns) * patternBytes;
    for (int s = 0; s < 31; s++) {
        // Lengths are big-endian and count 16-bit words: 0x0100 is 512 bytes.
        const size_t words = size_t(b[20 + size_t(s) * 30 + 22]) << 8 | b[20 + size_t(s) * 30 + 23];
        l.boundaries.push_back(data);
        data += words * 2;
    }
    return l;
}

// An S3M: the header's counts, the parapointed instruments (length, loop,
// data) and packed patterns (length word, each entry's bytes).
Layout s3mLayout(const Bytes& b) {
    Layout l;
    l.boundaries = {0x20, 0x40, 0x60};
    l.counts = {{0x20, 2}, {0x22, 2}, {0x24, 2}};
    const size_t orders = le(b, 0x20, 2), instruments = le(b, 0x22, 2), patterns = le(b, 0x24, 2);
    // The pointer table follows the order list: two bytes for each instrument, then two for each
    // pattern.
    const size_t pointers = 0x60 + orders;
    l.boundaries.push_back(pointers);
    for (size_t i = 0; i < instruments; i++) {
        // Pointers count paragraphs of 16 bytes: 0x0012 is offset 0x120.
        const size_t h = size_t(le(b, pointers + 2 * i, 2)) * 16;
        // A zero pointer means there is nothing stored, and a header that does not fit in the file
        // is skipped.
        if (h == 0 || h + 0x50 > b.size()) continue;
        // The data pointer has 24 bits, with its highest byte stored before the low word.
        const size_t data = (size_t(b[h + 0x0D]) << 16 | le(b, h + 0x0E, 2)) * 16;
        l.boundaries.push_back(h);
        l.boundaries.push_back(data);
        l.boundaries.push_back(data + le(b, h + 0x10, 4) / 2);
        l.lengths.push_back({h + 0x10, 4});
        l.loops.push_back({h + 0x14, 4});
        l.loops.push_back({h + 0x18, 4});
    }
    for (size_t p = 0; p < patterns; p++) {
        size_t at = size_t(le(b, pointers + 2 * (instruments + p), 2)) * 16;
        if (at == 0 || at + 2 > b.size()) continue;
        l.boundaries.push_back(at);
        l.lengths.push_back({at, 2});
        // The length word counts itself: at 0x200 with a length of 0x50 the entries run from 0x202
        // up to 0x250.
        const size_t end = at + le(b, at, 2);
        for (at += 2; at < end && at < b.size();) {
            const uint8_t what = b[at++];
            // A zero byte ends a row and has no fields after it.
            if (!what) continue;
            // Bit 32 announces a note and an instrument, 64 a volume, 128 a command and its info
            // byte, stored in that order.
            if (what & 32) at += 2;
            if (what & 64) l.volumeBytes.push_back(at++);
            if (what & 128) {
                l.effectTypes.push_back(at);
                l.effectParams.push_back(at + 1);
                at += 2;
            }
        }
    }
    return l;
}

// One damaged copy and the text that names it in failure traces and in the final report.
struct Case {
    std::string what;
    Bytes bytes;
};

// The counterpart of le: low byte first, and bytes that would fall past the end are dropped, so
// the copy keeps its size.
void put(Bytes& b, size_t at, int size, uint32_t value) {
    for (int i = 0; i < size && at + size_t(i) < b.size(); i++) b[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// MOD fields are big-endian words: written byte-reversed.
void putField(Bytes& b, std::pair<size_t, int> field, uint32_t value, bool bigEndian) {
    if (!bigEndian || field.second == 1) return put(b, field.first, field.second, value);
    // The first byte gets the highest bits: 0x7FFF is stored as 7F FF.
    for (int i = 0; i < field.second; i++) b[field.first + size_t(i)] = uint8_t(value >> (8 * (field.second - 1 - i)));
}

// Builds the structural cases in a fixed order (cuts, fields, loops, parameters), thins them out,
// then appends the random ones. The same bytes, counts and seed give the same cases, so a failure
// can be repeated by its name.
std::vector<Case> damagedCopies(const Bytes& original, int structuralCases, int randomCases, uint32_t seed) {
    const bool xm = original.size() > 17 && std::memcmp(original.data(), "Extended Module: ", 17) == 0;
    const bool s3m = original.size() > 0x30 && std::memcmp(&original[0x2C], "SCRM", 4) == 0;
    int modChannelCount = 4;
    if (!xm && !s3m && original.size() > 1084) {
        const char* id = reinterpret_cast<const char*>(&original[1080]);
        // "8CHN" gives 8 channels and "12CH" gives 12; other ids keep 4 unless listed below. A
        // wrong count would misplace all pattern and sample offsets.
        if (id[1] == 'C' && id[2] == 'H' && id[3] == 'N') modChannelCount = id[0] - '0';
        else if (id[2] == 'C' && id[3] == 'H') modChannelCount = (id[0] - '0') * 10 + id[1] - '0';
        else if (!std::memcmp(id, "CD81", 4) || !std::memcmp(id, "OKTA", 4) || !std::memcmp(id, "OCTA", 4)) modChannelCount = 8;
    }
    const Layout l = xm ? xmLayout(original) : s3m ? s3mLayout(original) : modLayout(original, modChannelCount);
    const bool bigEndian = !xm && !s3m;
    std::vector<Case> cases;
    for (size_t cut : l.boundaries)
        if (cut < original.size()) cases.push_back({"cut at " + std::to_string(cut), Bytes(original.begin(), original.begin() + long(cut))});
    // Each field is tried as zero, with all bits set, and as the largest signed 16-bit value.
    // Narrow fields keep only the low bytes, so 0x7FFF in a one-byte field becomes 0xFF.
    for (const auto& fields : {l.counts, l.lengths})
        for (auto field : fields)
            for (uint32_t value : {0u, 0xFFFFFFFFu, 0x7FFFu}) {
                Case c{"field at " + std::to_string(field.first) + " = " + std::to_string(value), original};
                putField(c.bytes, field, value, bigEndian);
                cases.push_back(c);
            }
    for (size_t i = 0; i + 1 < l.loops.size(); i += 2) {
        Case c{"loop past the end at " + std::to_string(l.loops[i].first), original};
        // In an XM the start and length then add up to 0xFFFFFFE0, more than a signed 32-bit sum
        // can hold. A MOD has only 16 bits per field.
        putField(c.bytes, l.loops[i], bigEndian ? 0xFFF0u : 0x7FFFFFF0u, bigEndian);
        putField(c.bytes, l.loops[i + 1], bigEndian ? 0xFFF0u : 0x7FFFFFF0u, bigEndian);
        // The loop start is 4 bytes into the sample header, so 10 further on is the type byte at
        // 14.
        if (xm) c.bytes[l.loops[i].first + 10] |= 2; // ping-pong
        cases.push_back(c);
        Case one{"one-value loop at " + std::to_string(l.loops[i].first), original};
        putField(one.bytes, l.loops[i + 1], 1, bigEndian);
        cases.push_back(one);
    }
    // Both halves at their lowest and highest, and each half at its highest alone, as many effects
    // read the two halves separately.
    for (uint8_t param : {0x00, 0xFF, 0x0F, 0xF0}) {
        Case c{"every effect parameter " + std::to_string(param), original};
        for (size_t at : l.effectParams) c.bytes[at] = param;
        for (size_t at : l.volumeBytes) c.bytes[at] = param;
        cases.push_back(c);
    }
    if (structuralCases > 0 && cases.size() > size_t(structuralCases)) {
        std::vector<Case> spread;
        // Of 100 cases with 40 wanted, it takes 0, 2, 5, 7 and so on. There are more cases than
        // picks here, so no index comes up twice and moving the case out is fine.
        for (int i = 0; i < structuralCases; i++) spread.push_back(std::move(cases[cases.size() * size_t(i) / size_t(structuralCases)]));
        cases = std::move(spread);
    }
    // The generator's raw output is used with remainders, as its sequence is fixed by the standard
    // while the library's distributions may differ. An added or moved draw changes all the random
    // cases after it.
    std::mt19937 random(seed);
    for (int n = 0; n < randomCases; n++) {
        Case c{"random case " + std::to_string(n), original};
        const int kind = int(random() % 3);
        if (kind == 0 && !l.effectTypes.empty()) {
            c.what += ": extreme effects";
            // Stays within the effect numbers of the format: 0 to 35 for an XM, 0 to 26 for an
            // S3M, 0 to 15 for a MOD.
            for (size_t at : l.effectTypes) c.bytes[at] = uint8_t(random() % (xm ? 36 : s3m ? 27 : 16));
            for (size_t at : l.effectParams) c.bytes[at] = random() % 2 ? 0xFF : uint8_t(random());
        } else {
            c.what += ": random bytes";
            const int count = 1 + int(random() % 64);
            // The same place may be hit more than once, so count is the most bytes that change.
            for (int k = 0; k < count; k++) c.bytes[random() % c.bytes.size()] = uint8_t(random());
        }
        cases.push_back(c);
    }
    return cases;
}

// Processor time of this process, not time on the clock, so other programs on a busy machine don't
// make a render look slow.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
} // namespace

TEST(DamagedModules, LoadAndRenderWithinRealTime) {
    const std::vector<std::string> modules = realModules();
    // Fails when the modules have not been fetched, instead of passing with nothing tested.
    ASSERT_GE(modules.size(), realModuleCount) << "no real modules in " << realModulesDir() << " (tools/dev/fetch-modules.sh)";
    const int randomCases = setting("DAMAGE_CASES", 24);
    const int structuralCases = setting("DAMAGE_STRUCTURAL", 40);
    const int seconds = setting("DAMAGE_SECONDS", 2);
    // A block is 884 frames, so 50 of them are 44200 frames, just over a second at 44100 Hz.
    const int blocks = seconds * 50;
    std::vector<float> mix(size_t(blockFrames) * 2);
    std::vector<int16_t> pcm(size_t(blockFrames) * 2);
    size_t total = 0, loaded = 0;
    double slowest = 0;
    std::string slowestCase;
    uint32_t seed = 20240611;
    for (const std::string& path : modules) {
        const Bytes original = readFile(path);
        // The seed goes up by one per module, so each has its own random cases, which depend on
        // the order of the list.
        for (const Case& c : damagedCopies(original, structuralCases, randomCases, seed++)) {
            SCOPED_TRACE(path + ": " + c.what);
            total++;
            Song* song = loadXm(c.bytes);
            // Opened for its facts, it loads or fails alike, and ends where the full song does.
            Song* facts = songLoad(memorySource(c.bytes.data(), uint32_t(c.bytes.size())), nullptr, nullptr, RuleSet::intro, nullptr, true);
            EXPECT_EQ(facts != nullptr, song != nullptr) << "opened for its facts";
            if (song && facts) {
                EXPECT_EQ(songLengthFrames(facts, 120 * 44100), songLengthFrames(song, 120 * 44100)) << "opened for its facts";
            }
            releaseSong(facts);
            if (!song) {
                // A refused module is a valid outcome, but the loader must leave a message that
                // says why.
                EXPECT_STRNE(songLoadError(), "");
                continue;
            }
            loaded++;
            // Times the reset and the rendering; loading and the length checks are left out.
            const double start = cpuSeconds();
            songReset(song);
            for (int b = 0; b < blocks; b++) {
                PositionRecord record{};
                fillBlock(song, mix.data(), pcm.data(), record);
            }
            const double used = cpuSeconds() - start;
            releaseSong(song);
            if (used > slowest) {
                slowest = used;
                slowestCase = path.substr(path.rfind('/') + 1) + ": " + c.what;
            }
            EXPECT_LT(used, double(seconds)) << "rendered slower than real time";
        }
    }
    std::printf("damaged modules: %zu cases, %zu loaded, %d s each; slowest %.3f s (%s)\n", total, loaded, seconds,
                slowest, slowestCase.c_str());
}
