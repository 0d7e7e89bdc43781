// The module source: memory-backed files, the callbacks and the stream.
#include "temp_files.h"
#include "test_source.h"

#include "music/module_file.h"
#include "music/playback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// Each value equals its own offset, so the byte a read returns also tells where that read began.
const unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
// For an id other than 244 the result is null and size stays as the caller left it, so a caller
// has to test the pointer before it uses the size.
const unsigned char* lookup(int id, uint32_t& size) {
    if (id != 244) return nullptr;
    size = sizeof(bytes);
    return bytes;
}
} // namespace

TEST(ModuleFile, ReadsAreShortenedAtTheEnd) {
    void* file = moduleOpen(resourceSource(lookup), resourceName(244));
    unsigned char out[16] = {};
    EXPECT_EQ(moduleRead(out, 4, file), 4);
    // Four of the ten bytes are gone, so 6 are left for a request of 100. The shortening also
    // keeps the copy inside out, which has room for 16.
    EXPECT_EQ(moduleRead(out, 100, file), 6);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(moduleTell(file), 10);
    EXPECT_EQ(moduleRead(out, 1, file), 0);
    moduleClose(file);
}

TEST(ModuleFile, SeeksClampToTheFile) {
    void* file = moduleOpen(resourceSource(lookup), resourceName(244));
    // The cases share one open file and each starts where the one before it stopped, so their
    // order matters. From 10 the first sets 3, then 3 + 2 = 5, then 5 + 50 is held at 10 and 10 -
    // 50 at 0. Origin 2 counts from the end, giving 10 - 4 = 6, and the unknown origin 7 leaves
    // that 6 alone.
    const struct { int32_t offset; uint8_t origin; int32_t position; } cases[] = {
        {0, 2, 10}, {3, 0, 3}, {2, 1, 5}, {50, 1, 10}, {-50, 1, 0}, {-4, 2, 6}, {99, 7, 6}, {-1, 0, 0},
    };
    for (auto c : cases) {
        moduleSeek(file, c.offset, c.origin);
        EXPECT_EQ(moduleTell(file), c.position) << c.offset << "/" << int(c.origin);
    }
    moduleSeek(file, 0, 2);
    unsigned char out[2];
    EXPECT_EQ(moduleRead(out, 2, file), 0);
    moduleClose(file);
}

TEST(ModuleFile, MissingResourceIsAnEmptyFile) {
    void* file = moduleOpen(resourceSource(lookup), resourceName(7));
    ASSERT_NE(file, nullptr);
    unsigned char out[4];
    EXPECT_EQ(moduleRead(out, 4, file), 0);
    moduleClose(file);
    // Id 244 would be found by lookup, so here it is the null lookup function alone that makes the
    // file empty.
    file = moduleOpen(resourceSource(nullptr), resourceName(244));
    EXPECT_EQ(moduleRead(out, 4, file), 0);
    moduleClose(file);
}

TEST(ModuleFile, OneNullCallbackMakesASourceOfNone) {
    // The four callbacks that are given do not survive: open comes back null too, so a source is
    // either whole or empty and streamOpen has nothing half-usable to call.
    const ModuleSource partial = moduleSource(moduleOpen, moduleClose, moduleRead, nullptr, moduleTell);
    EXPECT_FALSE(sourceComplete(partial));
    EXPECT_EQ(partial.open, nullptr);
    EXPECT_EQ(streamOpen(partial, resourceName(244)), nullptr);
    EXPECT_TRUE(sourceComplete(resourceSource(lookup)));
}

TEST(ModuleFile, NullStreamIsHarmless) {
    unsigned char out[2];
    EXPECT_EQ(streamRead(out, 2, nullptr), 0);
    EXPECT_EQ(streamTell(nullptr), 0);
    streamSeek(nullptr, 1, 0);
    streamClose(nullptr);
}

TEST(ModuleFile, FileCallbacksFailOnAMissingFile) {
    useFileCallbacks();
    EXPECT_EQ(streamOpen(testSource(), "no such file here.xm"), nullptr);
}

// A file and a pipe serve the same bytes with the same reads and seeks; the
// pipe's size comes from reading it to its end.
TEST(ModuleFile, FileCallbacksOnAFileAndAPipe) {
    // 200000 bytes are more than a pipe usually buffers, so the writer can finish only while the
    // stream drains it. Steps of 7 modulo 256 repeat after 256 bytes, so a read that is off by
    // less than that gives wrong values.
    std::vector<unsigned char> content(200000);
    for (size_t i = 0; i < content.size(); i++) content[i] = uint8_t(i * 7);
    const std::string base = tempFilePath("module_file");
    const std::string file = base + ".bin", fifo = base + ".fifo";
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
    }
    // mkfifo fails when the name already exists, as it would after a run that was broken off.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for writing blocks until a reader opens it, so this needs a thread of its
    // own. It waits through the whole pass over the regular file and is released by the second
    // streamOpen.
    std::thread writer([&] {
        std::FILE* out = std::fopen(fifo.c_str(), "wb");
        if (!out) return;
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
    });
    useFileCallbacks();
    for (const std::string& path : {file, fifo}) {
        SCOPED_TRACE(path);
        ModuleStream* s = streamOpen(testSource(), path.c_str());
        ASSERT_NE(s, nullptr);
        unsigned char b[4] = {};
        EXPECT_EQ(streamRead(b, 4, s), 4);
        EXPECT_EQ(b[3], 21);
        streamSeek(s, 150000, 0);
        EXPECT_EQ(streamTell(s), 150000);
        EXPECT_EQ(streamRead(b, 1, s), 1);
        EXPECT_EQ(b[0], uint8_t(150000 * 7));
        streamSeek(s, 0, 2);
        EXPECT_EQ(streamTell(s), 200000);
        streamSeek(s, 10, 1);
        EXPECT_EQ(streamTell(s), 200000) << "a seek beyond the end stops there";
        streamSeek(s, -2, 2);
        EXPECT_EQ(streamRead(b, 4, s), 2) << "a read is shortened at the end";
        streamSeek(s, -5, 0);
        EXPECT_EQ(streamTell(s), 0);
        // Large reads (straight from a regular file into the destination),
        // and small ones after them, give the file's bytes.
        std::vector<unsigned char> big(120000);
        // This read covers offsets 10 to 120009 and the small one after it 120010 and 120011,
        // which leaves 200000 - 120012 = 79988 bytes for the last.
        streamSeek(s, 10, 0);
        ASSERT_EQ(streamRead(big.data(), 120000, s), 120000);
        EXPECT_TRUE(std::equal(big.begin(), big.end(), content.begin() + 10));
        EXPECT_EQ(streamRead(b, 2, s), 2);
        EXPECT_EQ(b[1], uint8_t((120011) * 7));
        ASSERT_EQ(streamRead(big.data(), 120000, s), 200000 - 120012) << "shortened at the end";
        EXPECT_TRUE(std::equal(big.begin(), big.begin() + (200000 - 120012), content.begin() + 120012));
        streamClose(s);
    }
    writer.join();
    std::remove(file.c_str());
    std::remove(fifo.c_str());
    EXPECT_EQ(streamOpen(testSource(), ::testing::TempDir().c_str()), nullptr) << "a directory is no module file";
}

// A file cut after it was opened keeps the size it had, so a read that then
// ends early stands before that end: the loader takes it as a failed read
// instead of loading the rest as zeros.
TEST(ModuleFile, AFileCutWhileOpenKeepsItsSize) {
    const std::string path = tempFilePath("module_file_cut") + ".bin";
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const std::vector<unsigned char> content(300000, 5);
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
    }
    useFileCallbacks();
    ModuleStream* s = streamOpen(testSource(), path.c_str());
    ASSERT_NE(s, nullptr);
    // The cut has to come after streamOpen, which is when the size of 300000 is taken.
    ASSERT_EQ(truncate(path.c_str(), 100000), 0);
    std::vector<unsigned char> b(200000);
    // The request fits within the remembered 300000, so it is not clamped beforehand: the 100000
    // is what the file itself still yields.
    EXPECT_EQ(streamRead(b.data(), 200000, s), 100000);
    EXPECT_EQ(streamTell(s), 100000);
    streamSeek(s, 0, 2);
    EXPECT_EQ(streamTell(s), 300000);
    streamClose(s);
    std::remove(path.c_str());
}
