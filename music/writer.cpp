#include "music/writer.h"

#include <cstdio>
#include <cstring>

namespace {
bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
} // namespace

void setWriter(Song* song, Writer writer, const char* name) {
    song->writer = writer;
    std::snprintf(song->trackerName, sizeof song->trackerName, "%s", name);
}

void tellXmWriter(Song* song, const char* stored, const XmWriterMarks& marks) {
    // The name as text: up to its first NUL, without the spaces it is padded with.
    char name[21] = {};
    int length = 0;
    for (; length < 20 && stored[length]; length++) name[length] = stored[length] >= 32 && stored[length] < 127 ? stored[length] : '?';
    while (length > 0 && name[length - 1] == ' ') name[--length] = '\0';

    // FastTracker 2's own name stands in the files of other trackers too;
    // theirs have a shorter header, the whole header for an empty
    // instrument, chunks after the samples, or a title padded with NULs.
    if (std::strcmp(name, "FastTracker v2.00") == 0 && marks.headerSize == 276) {
        if (marks.beforeVersion104) return setWriter(song, Writer::fastTracker2, "FastTracker 2 or compatible");
        if (marks.laterChunk) return setWriter(song, Writer::modPlug, "OpenMPT 1.17");
        if (marks.chunkAfterSamples || marks.fullEmptyInstrument || marks.titleWithNul) return setWriter(song, Writer::modPlug, "ModPlug Tracker 1.10 - 1.16");
        return setWriter(song, Writer::fastTracker2, "FastTracker 2 or compatible");
    }
    if (length == 0) return setWriter(song, Writer::unknown, "Unknown");
    Writer writer = Writer::otherXm;
    // OpenMPT writes a header only as long as its order list.
    if (startsWith(name, "OpenMPT ") || marks.headerSize != 276) writer = Writer::openMpt;
    else if (startsWith(name, "MilkyTracker")) writer = Writer::milkyTracker;
    else if (startsWith(name, "MadTracker")) writer = Writer::madTracker;
    setWriter(song, writer, name);
}

void tellS3mWriter(Song* song, uint16_t createdWith, const uint8_t* header) {
    static const char* const trackers[] = {"", "Scream Tracker", "Imago Orpheus", "Impulse Tracker", "Schism Tracker", "OpenMPT"};
    const unsigned id = createdWith >> 12;
    // ModPlug Tracker wrote Scream Tracker 3.20's word with no ultra-click
    // removal (0x34) and no special data (its pointer at 0x3E).
    if (header && createdWith == 0x1320 && header[0x34] == 0 && header[0x3E] == 0 && header[0x3F] == 0)
        return setWriter(song, Writer::otherS3m, "ModPlug Tracker / OpenMPT 1.17");
    if (id == 0 || id >= sizeof trackers / sizeof trackers[0]) return setWriter(song, Writer::otherS3m, "Unknown");
    char name[32];
    std::snprintf(name, sizeof name, "%s %x.%02x", trackers[id], (createdWith >> 8) & 15, createdWith & 0xFF);
    // Scream Tracker 3.00 slid volumes on every tick; Impulse Tracker took a note's pitch its own way.
    const Writer writer = id == 3   ? Writer::impulseTracker
                          : id != 1 ? Writer::otherS3m
                          : createdWith == 0x1300 ? Writer::screamTracker300 : Writer::screamTracker3;
    setWriter(song, writer, name);
}

void tellItWriter(Song* song, uint16_t createdWith) {
    char name[32];
    const unsigned id = createdWith >> 12;
    if (id == 0 && createdWith >= 0x100) {
        std::snprintf(name, sizeof name, "Impulse Tracker %x.%02x", (createdWith >> 8) & 15, createdWith & 0xFF);
        return setWriter(song, Writer::impulseTracker, name);
    }
    if (id == 1) return setWriter(song, Writer::otherIt, "Schism Tracker");
    if (id == 5) {
        std::snprintf(name, sizeof name, "OpenMPT %x.%02x", (createdWith >> 8) & 15, createdWith & 0xFF);
        return setWriter(song, Writer::otherIt, name);
    }
    setWriter(song, Writer::otherIt, "Unknown");
}

void tellModWriter(Song* song, const uint8_t* signature, int channels, bool loopLengthZero) {
    if (!signature) return setWriter(song, Writer::soundtracker, "Soundtracker");
    const auto is = [&](const char* four) { return std::memcmp(signature, four, 4) == 0; };
    if (is("MTN\0")) return setWriter(song, Writer::otherMod, "Soundtracker 2.6");
    if (is("IT10")) return setWriter(song, Writer::otherMod, "Ice Tracker");
    // One tracker signed its 8-channel files as ProTracker signs its own.
    if (is("M.K.") && channels == 8) return setWriter(song, Writer::otherMod, "Mod's Grave");
    if (is("M.K.") || is("M!K!"))
        return setWriter(song, loopLengthZero ? Writer::protrackerLayout : Writer::protracker, "Generic ProTracker or compatible");
    if (is("M&K!") || is("N.T.") || is("FEST")) return setWriter(song, Writer::otherMod, "NoiseTracker");
    if (is("FLT4") || is("FLT8") || is("EXO4") || is("EXO8")) return setWriter(song, Writer::startrekker, "Startrekker");
    if (is("CD61") || is("CD81")) return setWriter(song, Writer::otherMod, "Octalyser (Atari)");
    setWriter(song, Writer::otherMod, "Generic MOD-compatible Tracker");
}
