// songLoad: picks the format from the file's first bytes, bounds the input's
// size, and runs that format's reader (XM, IT, S3M or MOD); releaseSong;
// the shared reader.
#include "music/loader.h"

#include "music/load_common.h"
#include "music/mixer.h"
#include "music/replay/replay.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace load {

// Every slot first gets the noSample() value, then slot 0 a zeroed Sample, so later code sees no
// unset slot. When memory runs out the reason is recorded and sampleCount is left as it was. The
// instrument owns the returned sample, which releaseSong frees through it.
Sample* soleSample(Reader& in, Instrument& ins) {
    for (auto& slot : ins.samples) slot = noSample();
    auto* s = static_cast<Sample*>(std::calloc(1, sizeof(Sample)));
    if (!s) return in.fail("out of memory"), nullptr;
    ins.samples[0] = s;
    ins.sampleCount = 1;
    return s;
}

// A short read counts as cut short only when the stream stands before the measured end. Until
// measure has set fileSize, short reads while probing for a format are ignored. Running past the
// true end isn't flagged either; songLoad refuses the song once cutShort is set.
int32_t Reader::read(void* destination, int32_t count) {
    const int32_t got = streamRead(destination, count, stream);
    if (got < count && fileSize > 0 && streamTell(stream) < fileSize) cutShort = true;
    return got;
}
uint8_t Reader::u8() {
    uint8_t b = 0;
    read(&b, 1);
    return b;
}
// Little-endian: bytes 34 12 (hex) give 0x1234. The buffer starts at zero, so bytes missing at the
// end of the input read as 0, as in the other integer readers.
uint16_t Reader::u16() {
    uint8_t b[2] = {};
    read(b, 2);
    return uint16_t(b[0] | b[1] << 8);
}
uint16_t Reader::u16be() {
    uint8_t b[2] = {};
    read(b, 2);
    return uint16_t(b[0] << 8 | b[1]);
}
uint32_t Reader::u32() {
    uint8_t b[4] = {};
    read(b, 4);
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
    // 24 would reach the sign bit.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
int32_t Reader::tell() { return streamTell(stream); }
void Reader::skip(int32_t count) { streamSeek(stream, count, SEEK_FROM_CURRENT); }
// Takes 64 bits so that an offset computed from file fields is clamped to 0..0x7FFFFFFF instead of
// wrapping when narrowed.
void Reader::seekTo(int64_t position) {
    streamSeek(stream, int32_t(position < 0 ? 0 : position > 0x7FFFFFFF ? 0x7FFFFFFF : position), SEEK_FROM_START);
}
// Reads in pieces because read counts in int32_t. It stops at the first empty or failed read and
// leaves the rest of the destination untouched, so a caller that needs defined values there must
// fill them beforehand.
void Reader::bytes(void* destination, uint64_t count) {
    auto* out = static_cast<unsigned char*>(destination);
    while (count > 0) {
        int32_t chunk = int32_t(count > 0x40000000u ? 0x40000000u : count);
        int32_t got = read(out, chunk);
        if (got <= 0) break;
        out += got;
        count -= uint64_t(got);
    }
}
// Gives 0 at or past the end, and also for any position from 0 up before measure has set fileSize.
uint64_t Reader::bytesFrom(int64_t position) const {
    return fileSize > position ? uint64_t(fileSize - position) : 0;
}

// The result is false in every case, so a reader can end with "return in.fail(...)". A later
// reason replaces an earlier one, and a long one is truncated to the buffer.
bool Reader::fail(const char* reason) {
    if (error) std::snprintf(error->reason, sizeof error->reason, "%s", reason);
    return false;
}

bool Reader::failf(const char* format, ...) {
    if (!error) return false;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(error->reason, sizeof error->reason, format, arguments);
    va_end(arguments);
    return false;
}

// Fits length and loop to the values really there. With length 100, a loop of 40 from 50 and 60
// values available, length becomes 60 and the loop 10; a loop starting at 60 or later is dropped.
// A sample without a loop ends with loopLength equal to length.
void boundSample(Sample& s, uint64_t availableValues) {
    if (s.length > availableValues) s.length = uint32_t(availableValues);
    if (s.loopMode == LOOP_NONE) {
        s.loopStart = 0;
        s.loopLength = s.length;
    } else if (s.loopStart >= s.length) {
        s.loopMode = LOOP_NONE;
        s.loopStart = 0;
        s.loopLength = s.length;
    } else if (uint64_t(s.loopStart) + s.loopLength > s.length) {
        // The sum before this was taken in 64 bits, so a huge loopLength can't wrap round and pass
        // as fitting.
        s.loopLength = s.length - s.loopStart;
    }
    // A loop of zero length that starts inside the sample passes the tests above; here it becomes
    // no loop.
    if (s.loopLength == 0) {
        s.loopStart = 0;
        s.loopLength = s.length;
        s.loopMode = LOOP_NONE;
    }
}

bool allocateSampleData(Reader& in, Sample& s) {
    // An empty sample succeeds without an allocation here, so success alone doesn't promise that
    // data is set.
    if (s.length == 0) return true;
    // The 8 zeroed values behind the last leave room for writeLoopGuard when the loop ends exactly
    // at length.
    s.data = static_cast<int16_t*>(std::calloc(size_t(s.length) + 8, sizeof(int16_t)));
    return s.data != nullptr || in.fail("out of memory");
}

// The right channel copies length, loop and the other fields as they stand now; later changes to
// the left don't reach it. Its data must be allocated separately.
Sample* addRightChannel(Reader& in, Sample& s) {
    auto* right = static_cast<Sample*>(std::malloc(sizeof(Sample)));
    if (!right) return in.fail("out of memory"), nullptr;
    *right = s;
    // The copied data and unrolled pointers belong to the left channel, and keeping them would
    // free the same memory twice.
    right->data = nullptr;
    right->unrolled = nullptr;
    right->unrolledLength = 0;
    right->right = nullptr;
    s.right = right;
    return right;
}

void readAdpcmValues(Reader& in, unsigned char* raw, uint32_t length) {
    int8_t table[16] = {};
    in.bytes(table, sizeof table);
    unsigned char* packed = raw + length / 2; // consumed before each value overwrites it
    in.bytes(packed, (length + 1) / 2);
    int8_t value = 0;
    for (uint32_t i = 0; i < length; i++) {
        // With length 5 the packed bytes lie in raw[2] to raw[4]. Value 2 reads raw[3] and writes
        // raw[2], and value 4 reads raw[4] before overwriting it, so writing never passes reading.
        const uint8_t byte = packed[i / 2];
        // Each byte holds two table indexes, the low four bits first. The table entry is a
        // difference added to the running value, which wraps in 8 bits: 127 plus 1 gives -128.
        value = int8_t(value + table[i % 2 ? byte >> 4 : byte & 15]);
        raw[i] = uint8_t(value);
    }
}

// Sets the value just behind the loop to the one played next. For a loop of 3 from 4, data[7]
// takes data[4] when looping forward and data[6] when going back and forth. A looped sample must
// have data and a bounded, non-empty loop.
void writeLoopGuard(Sample& s) {
    const uint32_t loopEnd = s.loopStart + s.loopLength;
    if (s.loopMode == LOOP_FORWARD) s.data[loopEnd] = s.data[s.loopStart];
    else if (s.loopMode == LOOP_PINGPONG) s.data[loopEnd] = s.data[loopEnd - 1];
}

namespace {
// The loop from loopStart repeated k times, k x loopLength >= unrolledMinimum,
// then the guard and 7 zeros (like the data, 8 values behind the last);
// false when there is no memory for it.
bool unrollLoop(Sample& s, uint32_t values) {
    s.unrolled = static_cast<int16_t*>(std::calloc(size_t(values) + 8, sizeof(int16_t)));
    if (!s.unrolled) return false;
    // The count of values must be a multiple of loopLength, or the last copy would run past the
    // intended end.
    for (uint32_t i = 0; i < values; i += s.loopLength)
        std::memcpy(s.unrolled + i, s.data + s.loopStart, size_t(s.loopLength) * sizeof(int16_t));
    s.unrolled[values] = s.data[s.loopStart];
    s.unrolledLength = values;
    return true;
}

void releaseSample(Sample* s);

// Every sample of the song's instruments, a stereo one's right channel after it.
template <typename Visit> void forEachSample(Song* song, Visit visit) {
    if (!song->instruments) return;
    for (int i = 0; i < song->instrumentCount; i++) {
        const Instrument& ins = song->instruments[i];
        for (int k = 0; k < ins.sampleCount; k++) {
            Sample* s = instrumentSample(&ins, unsigned(k));
            // The empty sample is a common object, not one of the song's own, so visitors must not
            // change it.
            if (s == &emptySample) continue;
            visit(*s);
            // The right channel is looked up after the visit, so a visitor may free it if it also
            // clears the pointer. Samples shared by instruments can be visited repeatedly, which
            // visitors must tolerate.
            if (s->right) visit(*s->right);
        }
    }
}
} // namespace

void dropRightChannels(Song* song) {
    forEachSample(song, [](Sample& s) {
        releaseSample(s.right);
        s.right = nullptr;
        if (!s.sustained) return;
        releaseSample(s.sustained->right);
        s.sustained->right = nullptr;
    });
}

void unrollShortLoops(Song* song) {
    uint64_t budget = unrolledBudgetBytes;
    forEachSample(song, [&](Sample& s) {
        // The test of unrolled keeps a sample met again from being allocated and charged twice;
        // the test for zero protects the division below.
        if (s.loopMode != LOOP_FORWARD || !s.data || s.unrolled || s.loopLength == 0 || s.loopLength > shortLoopLimit) return;
        // Rounds up to whole loops: for a minimum of 100 and a loop of 30, 4 copies make 120
        // values.
        const uint32_t copies = (unrolledMinimum + s.loopLength - 1) / s.loopLength;
        const uint32_t values = copies * s.loopLength;
        const uint64_t bytes = (uint64_t(values) + 8) * sizeof(int16_t);
        // A sample that doesn't fit the budget or gets no memory simply stays without an unrolled
        // loop. The load goes on, and a smaller one later may still fit.
        if (bytes > budget || !unrollLoop(s, values)) return;
        budget -= bytes;
    });
}

namespace {
const char xmMagic[] = "Extended Module: ";

// The file's size, once its first bytes have named a format: a larger input
// is refused before the rest of it is read.
bool measure(Reader& in) {
    streamSeek(in.stream, 0, SEEK_FROM_END);
    const int32_t size = in.tell();
    if (size > moduleSizeLimit) return in.fail("too large to be a module");
    in.fileSize = size;
    in.seekTo(0);
    return true;
}

bool readModule(Reader& in, Song* song) {
    uint8_t head[17] = {};
    in.seekTo(0);
    // Compares 17 bytes, the text without its terminating zero.
    if (streamRead(head, 17, in.stream) == 17 && std::memcmp(head, xmMagic, 17) == 0)
        return measure(in) && readXm(in, song);
    if (isIt(in)) {
        song->format = ModuleFormat::it;
        return measure(in) && readIt(in, song);
    }
    if (isS3m(in)) {
        song->format = ModuleFormat::s3m;
        return measure(in) && readS3m(in, song);
    }
    ModLayout layout;
    const int mod = modLayout(in, layout);
    // A negative result ends the load at once, while zero falls through to the general refusal
    // below.
    if (mod < 0) return false;
    if (mod > 0) {
        if (!measure(in)) return false;
        // Runs only once measure has set the size; a layout refused here also ends in the general
        // refusal.
        if (modLayoutBySize(in, layout)) {
            song->format = ModuleFormat::mod;
            return readMod(in, song, layout);
        }
    }
    return in.fail("not an XM, MOD, S3M or IT module");
}

// Frees the sample with its right channel and sustained variant, recursively. The caller must
// clear any pointer it keeps.
void releaseSample(Sample* s) {
    if (!s || s == &emptySample) return;
    releaseSample(s->right);
    releaseSample(s->sustained);
    std::free(s->data);
    std::free(s->unrolled);
    std::free(s);
}
} // namespace
} // namespace load

// A zeroed song record but for its voices and channels, which are zeroed only
// as far as the song uses them (songVoices, songChannels: once the loaded
// song tells how many) and never touched past that: a song of few channels
// and no background notes leaves most of those pages unused.
static Song* newSong() {
    auto* song = static_cast<Song*>(std::malloc(sizeof(Song)));
    if (!song) return nullptr;
    char* base = reinterpret_cast<char*>(song);
    char* voices = reinterpret_cast<char*>(song->voices);
    char* afterChannels = reinterpret_cast<char*>(song->channels + channelLimit);
    static_assert(std::is_trivially_copyable<Song>::value, "a song's record is set up as bytes");
    std::memset(base, 0, voices - base);
    // Relies on voices standing before channels in Song with no other field between them, as
    // neither call would zero such a field.
    std::memset(afterChannels, 0, base + sizeof(Song) - afterChannels);
    return song;
}

Song* songLoad(const ModuleSource& source, ModuleName name, SampleProvider provider, RuleSet rules, LoadError* error, bool factsOnly) {
    // Gives the readers a place for their reason when the caller passed none.
    LoadError ignored;
    if (!error) error = &ignored;
    error->reason[0] = '\0';
    load::Reader in{nullptr, 0, error};
    in.factsOnly = factsOnly;
    ModuleStream* stream = streamOpen(source, name);
    if (!stream) {
        in.fail("cannot open");
        return nullptr;
    }
    Song* song = newSong();
    if (!song) {
        streamClose(stream);
        in.fail("out of memory");
        return nullptr;
    }
    song->sampleProvider = provider;
    song->mixerPath = mixerPath();
    song->rate = mixRate;
    in.stream = stream;
    bool ok = load::readModule(in, song);
    streamClose(stream);
    // Overrides even a successful reader, since values missing from a short read may have been
    // taken as zeros.
    if (in.cutShort) ok = in.fail("the file could not be read to its end");
    if (!ok) {
        // A partly read song can be released because its pointers and counts started at zero.
        releaseSong(song);
        return nullptr;
    }
    // The rules depend on the format and writer, so they can be chosen only after reading.
    song->rules = playbackRules(rules, song->format, song->writer);
    if (song->rules.headerTempo && song->headerTempo) song->defaultBpm = song->headerTempo;
    // What an S3M's header asks for, the tracker did for that file.
    if (rules == RuleSet::tracker && (song->headerAsks & HEADER_FAST_VOLUME_SLIDES)) song->rules.volumeSlidesOnRowTick = true;
    if (rules == RuleSet::tracker && (song->headerAsks & HEADER_AMIGA_LIMITS)) song->rules.amigaPeriodLimits = true;
    if ((song->headerAsks & HEADER_MONO) && !song->rules.monoKeepsGivenPans)
        for (uint8_t& pan : song->channelPans) pan = uint8_t(panCentre);
    // Done before unrolling, so the budget isn't spent on channels about to be freed.
    if (!song->rules.stereoSamples) load::dropRightChannels(song);
    if (song->format == ModuleFormat::xm && !song->rules.onePointEnvelopes) load::dropOnePointEnvelopes(song);
    if (song->rules.newNoteActions && !factsOnly) {
        song->background = static_cast<BackgroundNote*>(std::calloc(backgroundVoiceLimit, sizeof(BackgroundNote)));
        if (!song->background) {
            in.fail("out of memory");
            releaseSong(song);
            return nullptr;
        }
    }
    load::unrollShortLoops(song);
    // Until here voices and channels hold whatever malloc left, so no step above may read them.
    std::memset(song->voices, 0, sizeof(Voice) * songVoices(song));
    std::memset(static_cast<void*>(song->channels), 0, sizeof(Channel) * songChannels(song));
    return song;
}

void releaseSong(Song* song) {
    if (!song) return;
    if (song->instruments) {
        for (int i = 0; i < song->instrumentCount; i++) {
            Instrument& ins = song->instruments[i];
            std::free(ins.impulse);
            // These samples belong to sharedSamples and are freed once further down; only the
            // instrument's own pointer table goes here.
            if (ins.samplesShared) {
                std::free(ins.moreSamples);
                continue;
            }
            for (int k = 0; k < ins.sampleCount && k < instrumentSampleSlots; k++) load::releaseSample(ins.samples[k]);
            if (ins.moreSamples) {
                // Samples beyond the built-in slots continue in moreSamples from index 0.
                for (int k = instrumentSampleSlots; k < ins.sampleCount; k++)
                    load::releaseSample(ins.moreSamples[k - instrumentSampleSlots]);
                std::free(ins.moreSamples);
            }
        }
        std::free(song->instruments);
    }
    if (song->sharedSamples) {
        for (int k = 0; k < song->sharedSampleCount; k++) load::releaseSample(song->sharedSamples[k]);
        std::free(song->sharedSamples);
    }
    if (song->impulse) {
        std::free(song->impulse->message);
        std::free(song->impulse->macros);
    }
    std::free(song->impulse);
    if (song->patterns) {
        for (int p = 0; p < song->patternCount; p++) std::free(song->patterns[p].cells);
        std::free(song->patterns);
    }
    std::free(song->background);
    std::free(song);
}
