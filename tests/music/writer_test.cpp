// Who wrote a file, as the loaders tell it from the file: the header's name,
// the signature, and the marks other trackers leave.
#include "s3m_builder.h"
#include "xm_builder.h"

#include "music/loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {
// The baseline that the cases below edit. The title's spaces fill the 20-byte field, so no zero
// byte reaches the file, and a case that changes nothing but the tracker name differs from it by
// that mark alone.
XmModule oneInstrumentXm() {
    XmModule m;
    m.title = "test song           "; // padded with spaces, as FastTracker 2 wrote it
    m.channels = 2;
    m.patterns = {emptyPattern(2)};
    m.instruments = {simpleInstrument({0, 100, 200, 100})};
    return m;
}
} // namespace

// Several writers put FastTracker 2's name in their files, so the name does not settle the matter.
// Most cases keep that name and change one further mark, which shows the mark by itself moves the
// result.
TEST(Writer, XmFilesByTheirNameAndMarks) {
    struct Case {
        const char* what;
        std::function<void(XmModule&)> edit;
        Writer writer;
        const char* shown;
    };
    const Case cases[] = {
        {"FastTracker 2's name and layout", [](XmModule& m) { m.trackerName = "FastTracker v2.00   "; },
         Writer::fastTracker2, "FastTracker 2 or compatible"},
        {"that name and a chunk after the samples",
         [](XmModule& m) {
             m.trackerName = "FastTracker v2.00";
             // A chunk is a four-letter id, a 32-bit length with the low byte first, then the
             // data: here "text", length 2 and the bytes "hi".
             m.trailing = {'t', 'e', 'x', 't', 2, 0, 0, 0, 'h', 'i'};
         },
         Writer::modPlug, "ModPlug Tracker 1.10 - 1.16"},
        {"that name and a later extension chunk",
         [](XmModule& m) {
             m.trackerName = "FastTracker v2.00";
             // The id alone decides here, as the chunk's length is 0.
             m.trailing = {'X', 'T', 'P', 'M', 0, 0, 0, 0};
         },
         Writer::modPlug, "OpenMPT 1.17"},
        {"that name and an empty instrument of a whole header",
         [](XmModule& m) {
             m.trackerName = "FastTracker v2.00";
             m.instruments.push_back(XmInstrument{}); // no samples, 263 header bytes
         },
         Writer::modPlug, "ModPlug Tracker 1.10 - 1.16"},
        {"that name and an empty instrument of FastTracker 2's short header",
         [](XmModule& m) {
             m.trackerName = "FastTracker v2.00";
             m.instruments.push_back(XmInstrument{});
             // 33 bytes are the size, name, type and sample count (4 + 22 + 1 + 2 = 29) and four
             // more, which the builder fills with zeros.
             m.instruments.back().headerSize = 33;
         },
         Writer::fastTracker2, "FastTracker 2 or compatible"},
        {"that name and a title padded with NULs",
         [](XmModule& m) {
             m.trackerName = "FastTracker v2.00";
             // The builder pads this shorter title with zeros up to 20 bytes, and those zeros are
             // the mark.
             m.title = "test song";
         },
         Writer::modPlug, "ModPlug Tracker 1.10 - 1.16"},
        {"bytes after the samples that are no chunk",
         [](XmModule& m) {
             m.trackerName = "FastTracker v2.00";
             m.trailing = {0, 0, 0, 0};
         },
         Writer::fastTracker2, "FastTracker 2 or compatible"},
        {"that name in a header of another size",
         [](XmModule& m) {
             m.trackerName = "FastTracker v2.00";
             // The header's fields take 276 bytes, so 280 adds four zeros after the order table.
             // The name is then shown as stored, not replaced by a description.
             m.headerSize = 280;
         },
         Writer::openMpt, "FastTracker v2.00"},
        {"OpenMPT's own name", [](XmModule& m) { m.trackerName = "OpenMPT 1.20.00.39  "; }, Writer::openMpt, "OpenMPT 1.20.00.39"},
        {"another name in OpenMPT's short header",
         [](XmModule& m) {
             m.trackerName = "XpenMPT 1.20.00.39";
             m.headerSize = 280;
         },
         Writer::openMpt, "XpenMPT 1.20.00.39"},
        {"MilkyTracker", [](XmModule& m) { m.trackerName = "MilkyTracker        "; }, Writer::milkyTracker, "MilkyTracker"},
        {"MadTracker", [](XmModule& m) { m.trackerName = "MadTracker 2.0"; }, Writer::madTracker, "MadTracker 2.0"},
        {"a name padded with zeros", [](XmModule& m) { m.trackerName = "Sk@le Tracker"; }, Writer::otherXm, "Sk@le Tracker"},
        {"no name", [](XmModule& m) { m.trackerName = ""; }, Writer::unknown, "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmModule m = oneInstrumentXm();
        // The edit works on a fresh module, so no mark carries over into the next case.
        c.edit(m);
        Song* song = loadXm(writeXm(m), RuleSet::tracker);
        // A refused load ends the whole test here, since the checks below read through the
        // pointer. The message gives the loader's reason.
        ASSERT_NE(song, nullptr) << songLoadError();
        EXPECT_EQ(song->writer, c.writer);
        // Padding is not part of the shown name: "MilkyTracker" comes back without the spaces it
        // was stored with.
        EXPECT_STREQ(song->trackerName, c.shown);
        releaseSong(song);
    }
}

TEST(Writer, ModFilesByTheirSignatureAndLayout) {
    const struct {
        const char* signature;
        int channels;
        Writer writer;
        const char* shown;
        // Given in bytes and stored in words: 2 is written as 1 and 0 as 0. That one word
        // separates protracker from protrackerLayout in the two otherwise equal M.K. cases.
        uint32_t loopLength = 2; // no loop, as ProTracker writes it
    } cases[] = {
        {"M.K.", 4, Writer::protracker, "Generic ProTracker or compatible"},
        {"M!K!", 4, Writer::protracker, "Generic ProTracker or compatible"},
        {"M.K.", 8, Writer::otherMod, "Mod's Grave"}, // 8 channels by the file's size
        {"6CHN", 6, Writer::otherMod, "Generic MOD-compatible Tracker"},
        {"FLT4", 4, Writer::startrekker, "Startrekker"},
        {"EXO8", 8, Writer::startrekker, "Startrekker"},
        {"N.T.", 4, Writer::otherMod, "NoiseTracker"},
        {"M.K.", 4, Writer::protrackerLayout, "Generic ProTracker or compatible", 0}, // no loop stored as 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.signature) + " " + std::to_string(c.channels));
        ModModule m;
        // The signature is four bytes with no terminator, hence memcpy and not a string copy.
        std::memcpy(m.signature, c.signature, 4);
        m.channels = c.channels;
        m.restart = 0; // 127 is ProTracker's, which writes 4 channels
        // The pattern is sized from m.channels, so the channel count has to be set first. With 8
        // channels it takes 64 x 8 x 4 = 2048 bytes instead of 1024, the difference that gives the
        // 8-channel M.K. file away.
        addModPattern(m);
        m.samples[0].values.assign(64, 10);
        m.samples[0].loopLength = c.loopLength;
        Song* song = loadXm(writeMod(m), RuleSet::tracker);
        ASSERT_NE(song, nullptr) << songLoadError();
        EXPECT_EQ(song->channelCount, c.channels);
        EXPECT_EQ(song->writer, c.writer);
        EXPECT_STREQ(song->trackerName, c.shown);
        releaseSong(song);
    }
}

TEST(Writer, S3mFilesByTheirHeadersCreatedWithWord) {
    // The word's top digit names the program and the other three its version: 0x1320 is Scream
    // Tracker 3.20 and 0x3214 Impulse Tracker 2.14. A zero ultraClick counts against 3.20 but not
    // against 3.01.
    const struct {
        uint16_t createdWith;
        uint8_t ultraClick;
        Writer writer;
        const char* shown;
    } cases[] = {
        {0x1300, 16, Writer::screamTracker300, "Scream Tracker 3.00"},
        {0x1320, 16, Writer::screamTracker3, "Scream Tracker 3.20"},
        // 3.20's word without click removal: ModPlug Tracker's file
        {0x1320, 0, Writer::otherS3m, "ModPlug Tracker / OpenMPT 1.17"},
        {0x1301, 0, Writer::screamTracker3, "Scream Tracker 3.01"},
        {0x3214, 16, Writer::impulseTracker, "Impulse Tracker 2.14"},
        {0x5120, 16, Writer::otherS3m, "OpenMPT 1.20"},
        {0x0000, 16, Writer::otherS3m, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        S3mModule m;
        m.addPattern();
        m.samples.resize(1);
        m.samples[0].values.assign(64, 10);
        m.version = c.createdWith;
        m.ultraClick = c.ultraClick;
        Song* song = loadXm(writeS3m(m), RuleSet::tracker);
        ASSERT_NE(song, nullptr) << songLoadError();
        EXPECT_EQ(song->writer, c.writer);
        EXPECT_STREQ(song->trackerName, c.shown);
        // The writer also affects playback: of these files just the 3.00 one slides volumes on the
        // row's first tick as well, so a wrong guess would be heard.
        EXPECT_EQ(song->rules.volumeSlidesOnRowTick, c.writer == Writer::screamTracker300);
        releaseSong(song);
    }
}
