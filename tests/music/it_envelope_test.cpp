// An IT instrument's envelopes and fade-out as Impulse Tracker played them
// (the tracker's rules): loops that play their end point's tick, sustain
// loops held while the key is down, carry, S77-S7C, the pitch envelope as
// pitch or for the filter, the fade-out from 1024 down; samples' sustain
// loops; the pans of instruments and samples, pitch-pan and random
// variations.
#include "it_played.h"

#include "music/loader.h"
#include "music/mixer.h"
#include "music/render.h"
#include "music/replay/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {
ItSample squareSample() {
    ItSample s;
    for (int i = 0; i < 64; i++) s.values.push_back(i < 32 ? 100 : -100);
    s.loopEnd = 64;
    return s;
}

// One channel, one instrument per envelope given; the song at speed 1 so
// that every tick is a row.
ItModule envelopeModule(const std::vector<ItInstrument>& instruments, int rows = 64) {
    ItModule m;
    m.speed = 1;
    m.addPattern(1, rows);
    m.samples.push_back(squareSample());
    m.instruments = instruments;
    return m;
}

ItEnvelope envelope(uint8_t flags, std::vector<std::pair<int, int>> points, int loopStart = 0, int loopEnd = 0, int sustainStart = 0,
                    int sustainEnd = 0) {
    ItEnvelope e;
    e.flags = flags;
    e.points = std::move(points);
    e.loopStart = uint8_t(loopStart);
    e.loopEnd = uint8_t(loopEnd);
    e.sustainStart = uint8_t(sustainStart);
    e.sustainEnd = uint8_t(sustainEnd);
    return e;
}

struct Played : PlayedIt {
    using PlayedIt::PlayedIt;
    // The volume envelope's value on each of the next n ticks.
    std::string volumes(int n) {
        std::string seen;
        for (int i = 0; i < n; i++) {
            ticks(1);
            seen += std::to_string(channel().impulseNote.volume.value) + " ";
        }
        return seen;
    }
};
} // namespace

// Each tick plays the value at the envelope's position, then moves it on:
// a loop plays its end point's tick before it goes back (a loop over ticks
// 0..4 lasts five ticks), a sustain loop holds while the key is down, and
// the key's release goes on from where it is into the loop. Under the
// intro's rules the same file plays the engine's own envelopes.
TEST(ItEnvelopes, LoopsPlayTheirEndTickAndSustainLoopsHoldWhileTheKeyIsDown) {
    constexpr uint8_t on = 1, loop = 2, sustain = 4;
    struct Case {
        const char* what;
        ItEnvelope volume;
        int releaseRow; // -1: none
        const char* expected;
    };
    const Case cases[] = {
        {"a loop over five ticks", envelope(on | loop, {{0, 64}, {2, 0}, {4, 64}}, 0, 2), -1, "64 32 0 32 64 64 32 0 32 64 64 "},
        {"no loop: the last point stays", envelope(on, {{0, 0}, {3, 48}}), -1, "0 16 32 48 48 48 48 48 48 48 48 "},
        {"a sustain loop, then the loop once released",
         envelope(on | loop | sustain, {{0, 0}, {1, 64}, {2, 0}, {3, 32}}, 2, 3, 0, 1), 5, "0 64 0 64 0 64 0 32 0 32 0 "},
        {"a sustain point held, then on to the end", envelope(on | sustain, {{0, 64}, {2, 32}, {4, 0}}, 0, 0, 1, 1), 4,
         "64 48 32 32 32 16 0 0 0 0 0 "},
    };
    for (const Case& c : cases) {
        ItInstrument ins(1);
        ins.volume = c.volume;
        ItModule m = envelopeModule({ins});
        m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
        if (c.releaseRow >= 0) m.cell(0, c.releaseRow, 0) = {255, -1, -1, 0, 0};
        Played p(m);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        EXPECT_EQ(p.volumes(11), c.expected) << c.what;
    }
    ItInstrument ins(1);
    ins.volume = cases[0].volume;
    ItModule m = envelopeModule({ins});
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    Played intro(m, RuleSet::intro);
    ASSERT_NE(intro.song, nullptr) << intro.error.reason;
    EXPECT_EQ(intro.volumes(6), "0 0 0 0 0 0 ") << "the intro's rules leave these fields alone";
}

// The fade-out runs from 1024 by the instrument's fade-out a tick: from the
// release of a note without a volume envelope or with a looping one, from
// the end of one that does not loop (not while it still moves), and not at
// all while the key is down. At 0 the note is over.
TEST(ItEnvelopes, TheFadeOutStartsAtTheReleaseOrTheEnvelopesEnd) {
    constexpr uint8_t on = 1, loop = 2;
    struct Case {
        const char* what;
        ItEnvelope volume;
        std::vector<int> fades; // the fade a tick from the release on, in 1024ths
    };
    const Case cases[] = {
        {"no volume envelope", ItEnvelope{}, {1024 - 256, 512, 256, 0, 0}},
        {"a looping envelope", envelope(on | loop, {{0, 64}, {1, 64}}, 0, 1), {1024 - 256, 512, 256, 0, 0}},
        {"an envelope that ends two ticks on", envelope(on, {{0, 64}, {5, 64}}), {1024, 1024, 1024 - 256, 512, 256}},
    };
    for (const Case& c : cases) {
        ItInstrument ins(1);
        ins.volume = c.volume;
        ins.fadeout = 256;
        ItModule m = envelopeModule({ins});
        m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
        m.cell(0, 3, 0) = {255, -1, -1, 0, 0};
        Played p(m);
        ASSERT_NE(p.song, nullptr) << p.error.reason;
        p.ticks(3);
        EXPECT_EQ(p.channel().impulseNote.fade, fullFadeVolume) << c.what << ": the key is down";
        for (size_t t = 0; t < c.fades.size(); t++) {
            p.ticks(1);
            EXPECT_EQ(p.channel().impulseNote.fade, c.fades[t] * (fullFadeVolume / 1024)) << c.what << ", tick " << t;
        }
    }
    ItInstrument ins(1);
    ins.fadeout = 512;
    ItModule m = envelopeModule({ins});
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {255, -1, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    p.ticks(1);
    EXPECT_GT(p.voice().volume, 0);
    p.ticks(2);
    EXPECT_EQ(p.voice().volume, 0);
    EXPECT_TRUE(p.channel().impulseNote.ended);
}

// A note fade (an IT note between the last note and the cut) starts the
// fade-out and leaves the key down: the sustain loop still holds. With old
// effects an instrument number without a note brings a released note's
// envelopes and fade back to their start, the fade-out running on (one
// beside the note off leaves no fade-out at all); without, it leaves them.
TEST(ItEnvelopes, ANoteFadeKeepsTheKeyDownAndOldEffectsInstrumentsRestart) {
    ItInstrument held(1);
    held.volume = envelope(1 | 4, {{0, 64}, {2, 32}, {4, 0}}, 0, 0, 1, 1);
    held.fadeout = 256;
    ItModule m = envelopeModule({held});
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 3, 0) = {246, -1, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    EXPECT_EQ(p.volumes(6), "64 48 32 32 32 32 ");
    EXPECT_EQ(p.channel().keyOff, 0);
    EXPECT_EQ(p.channel().impulseNote.fade, fullFadeVolume / 4);

    for (const bool oldEffects : {true, false}) {
        ItInstrument plain(1);
        plain.fadeout = 128;
        ItModule o = envelopeModule({plain});
        if (oldEffects) o.flags |= 16;
        o.cell(0, 0, 0) = {60, 1, -1, 0, 0};
        o.cell(0, 1, 0) = {255, -1, -1, 0, 0};
        o.cell(0, 4, 0) = {-1, 1, -1, 0, 0};
        Played q(o);
        ASSERT_NE(q.song, nullptr) << q.error.reason;
        q.ticks(5);
        const int expected = oldEffects ? 1024 - 128 : 1024 - 4 * 128;
        EXPECT_EQ(q.channel().impulseNote.fade, expected * (fullFadeVolume / 1024)) << (oldEffects ? "old effects" : "new effects");
        EXPECT_EQ(q.channel().keyOff, 1);
    }
    ItInstrument plain(1);
    plain.fadeout = 128;
    ItModule o = envelopeModule({plain});
    o.flags |= 16;
    o.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    o.cell(0, 1, 0) = {255, 1, -1, 0, 0}; // the instrument number beside the note off: no fade-out
    Played q(o);
    ASSERT_NE(q.song, nullptr) << q.error.reason;
    q.ticks(4);
    EXPECT_EQ(q.channel().impulseNote.fade, fullFadeVolume);
    EXPECT_EQ(q.channel().keyOff, 1);
}

// An envelope with the carry flag goes on where the last note of the same
// instrument left it while that note plays; another instrument's note, one
// without carry, or one after a note cut starts at the first point.
TEST(ItEnvelopes, CarryGoesOnWithinOneInstrument) {
    ItInstrument carried(1), plain(1);
    carried.volume = envelope(1 | 8, {{0, 0}, {8, 64}});
    plain.volume = envelope(1, {{0, 0}, {8, 64}});
    ItModule m = envelopeModule({carried, plain});
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 2, 0) = {62, 1, -1, 0, 0}; // carries on: 16 24 ...
    m.cell(0, 4, 0) = {60, 2, -1, 0, 0}; // another instrument: from 0
    m.cell(0, 6, 0) = {60, 2, -1, 0, 0}; // no carry: from 0
    m.cell(0, 8, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 10, 0) = {254, -1, -1, 0, 0};
    m.cell(0, 11, 0) = {60, 1, -1, 0, 0}; // after a cut: from 0
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    EXPECT_EQ(p.volumes(8), "0 8 16 24 0 8 0 8 ");
    p.ticks(3);
    EXPECT_EQ(p.volumes(2), "0 8 ");
}

// S77 pauses the volume envelope where it stands (its last value holds)
// and S78 goes on from there; S7B and S7C do the same for the pitch
// envelope. A new note plays the instrument's envelopes again.
TEST(ItEnvelopes, S77ToS7CPauseAndResumeEachEnvelope) {
    ItInstrument ins(1);
    ins.volume = envelope(1, {{0, 0}, {8, 64}});
    ins.pitch = envelope(1, {{0, 0}, {8, 16}});
    ItModule m = envelopeModule({ins});
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 2, 0) = {-1, -1, -1, 19, 0x77};
    m.cell(0, 4, 0) = {-1, -1, -1, 19, 0x78};
    m.cell(0, 5, 0) = {-1, -1, -1, 19, 0x7B};
    m.cell(0, 7, 0) = {60, -1, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    EXPECT_EQ(p.volumes(9), "0 8 8 8 16 24 32 0 8 ");
    Played q(m);
    q.ticks(5);
    const int32_t held = q.channel().impulseNote.pitchShift;
    q.ticks(2);
    EXPECT_EQ(q.channel().impulseNote.pitchShift, held) << "S7B holds the pitch";
    EXPECT_GT(held, 0);
}

// The pitch envelope moves the pitch by half a semitone a unit, between its
// points too; in filter mode it leaves the pitch alone and gives the filter
// its value instead (Channel::filterEnvelope, x 8). The pan envelope moves the pan toward the side.
TEST(ItEnvelopes, PitchPanAndFilterEnvelopes) {
    ItInstrument pitch(1), filter(1), pan(1);
    pitch.pitch = envelope(1, {{0, 24}, {2, -24}});
    filter.pitch = envelope(1 | 128, {{0, 24}, {2, -24}});
    pan.pan = envelope(1, {{0, 32}, {2, -32}});
    ItModule m = envelopeModule({pitch, filter, pan});
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 4, 0) = {60, 2, -1, 0, 0};
    m.cell(0, 8, 0) = {60, 3, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    const auto frequency = [&] { return (p.voice().stepWhole + p.voice().stepFraction / 4294967296.0) * p.song->rate; };
    p.ticks(1);
    EXPECT_NEAR(frequency(), 8363 * 2, 3) << "an octave up";
    p.ticks(1);
    EXPECT_NEAR(frequency(), 8363, 2) << "halfway: the note itself";
    p.ticks(1);
    EXPECT_NEAR(frequency(), 8363 / 2.0, 2) << "an octave down";
    p.ticks(2);
    EXPECT_NEAR(frequency(), 8363, 2) << "filter mode: the pitch stays";
    EXPECT_TRUE(p.channel().impulseNote.filterEnvelopeOn);
    EXPECT_EQ(p.channel().impulseNote.filterEnvelope, 24 << envelopeFractionBits);
    EXPECT_EQ(p.channel().filterEnvelope, 24 * 8) << "the filter's scale";
    p.ticks(4);
    EXPECT_EQ(p.voice().pan, maxPan);
    p.ticks(2);
    EXPECT_EQ(p.voice().pan, 0);
}

namespace {
// The range of whole positions a voice takes over `frames` frames of mixing.
std::pair<uint32_t, uint32_t> positionsOver(Voice& v, int frames) {
    std::vector<float> out(2 * 64);
    uint32_t low = UINT32_MAX, high = 0;
    for (int done = 0; done < frames && v.sample; done += 64) {
        mixVoice(v, out.data(), 64);
        low = v.position < low ? v.position : low;
        high = v.position > high ? v.position : high;
    }
    return {low, high};
}
} // namespace

// A sample's sustain loop (forward or ping-pong) plays while the key is
// down, from a copy with its own loop guard; the release goes on from where
// the voice is into the sample's loop, or to its end; the next note presses
// the key again. Under the intro's rules the sample plays its loop alone.
TEST(ItSamples, ASustainLoopHoldsWhileTheKeyIsDownThenTheLoopGoesOn) {
    for (const bool pingPong : {false, true})
        for (const bool looped : {true, false}) {
            const std::string what = std::string(pingPong ? "ping-pong" : "forward") + (looped ? ", then a loop" : ", then the end");
            ItModule m;
            m.speed = 1;
            m.addPattern(1, 8);
            ItSample s;
            for (int i = 0; i < 200; i++) s.values.push_back(i - 100);
            s.sustainStart = 20;
            s.sustainEnd = 40;
            s.sustainPingPong = pingPong;
            if (looped) s.loopStart = 100, s.loopEnd = 200;
            m.samples.push_back(s);
            m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
            m.cell(0, 2, 0) = {255, -1, -1, 0, 0};
            m.cell(0, 4, 0) = {60, -1, -1, 0, 0};
            Played p(m);
            ASSERT_NE(p.song, nullptr) << p.error.reason;
            const Sample& sample = *instrumentSample(&p.song->instruments[0], 0);
            ASSERT_NE(sample.sustained, nullptr);
            EXPECT_EQ(sample.sustained->data[40], pingPong ? sample.data[39] : sample.data[20]) << what << ": the copy's own guard";
            EXPECT_EQ(sample.data[40], 40 * 256 - 100 * 256) << what << ": the sample's values stay";
            p.ticks(1);
            Voice& v = p.song->voices[p.song->channels[0].voice->index];
            EXPECT_EQ(v.sample, sample.sustained) << what;
            positionsOver(v, 1000); // into the sustain loop
            const auto held = positionsOver(v, 4000);
            EXPECT_GE(held.first, 20u) << what;
            EXPECT_LT(held.second, 40u) << what;
            p.ticks(2); // the release
            Voice& released = p.song->voices[p.song->channels[0].voice->index];
            EXPECT_EQ(released.sample, &sample) << what;
            const auto after = positionsOver(released, 8000);
            if (looped) {
                EXPECT_GE(after.second, 100u) << what;
                EXPECT_NE(released.sample, nullptr) << what << ": it loops";
            } else {
                EXPECT_EQ(released.sample, nullptr) << what << ": it played to its end";
            }
            p.ticks(2); // the next note
            EXPECT_EQ(p.song->voices[p.song->channels[0].voice->index].sample, sample.sustained) << what;
        }
    ItModule m;
    m.speed = 1;
    m.addPattern(1, 8);
    ItSample s;
    s.values.assign(100, 50);
    s.sustainStart = 20;
    s.sustainEnd = 40;
    m.samples.push_back(squareSample());
    m.samples.push_back(s);
    m.cell(0, 0, 0) = {60, 2, -1, 0, 0};
    m.cell(0, 2, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 3, 0) = {60, 2, -1, 7, 0x10}; // a tone portamento takes the new sample: its sustained copy, the key being down
    Played porta(m);
    ASSERT_NE(porta.song, nullptr) << porta.error.reason;
    porta.ticks(4);
    EXPECT_EQ(porta.voice().sample, instrumentSample(&porta.song->instruments[1], 0)->sustained);
    Played intro(m, RuleSet::intro);
    ASSERT_NE(intro.song, nullptr) << intro.error.reason;
    intro.ticks(1);
    EXPECT_EQ(intro.voice().sample, instrumentSample(&intro.song->instruments[1], 0));
}

// Each note's pan is the instrument's default pan, or its sample's, or
// (with neither) the channel's own pan and surround again; the pitch-pan separation
// moves it by (note - centre) x separation / 8 of 0..64; the header's
// separation narrows every pan toward the centre.
TEST(ItPanning, DefaultPansPitchPanAndSeparation) {
    ItInstrument placed(1), pitched(1), sampled(2), plain(1);
    placed.defaultPan = 0;   // hard left
    pitched.defaultPan = 32; // the centre, then by note
    pitched.pitchPanSeparation = 8;
    pitched.pitchPanCentre = 60;
    ItModule m = envelopeModule({placed, pitched, sampled, plain});
    ItSample right = squareSample();
    right.pan = 64;
    m.samples.push_back(right);
    m.pans[0] = 16; // the channel's own pan: 64 of 255
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {60, 2, -1, 0, 0};
    m.cell(0, 2, 0) = {64, 2, -1, 0, 0}; // four semitones up: 4 x 8 / 8 = 4 of 64 to the right
    m.cell(0, 3, 0) = {56, -1, -1, 0, 0}; // and down, the instrument's without its number
    m.cell(0, 4, 0) = {60, 3, -1, 0, 0}; // the sample's pan
    m.cell(0, 5, 0) = {60, 4, -1, 0, 0}; // none: the channel's own
    m.cell(0, 6, 0) = {60, 1, 128 + 48, 0, 0}; // the volume column's pan over the instrument's
    m.cell(0, 7, 0) = {60, 4, -1, 0, 0}; // which is now the channel's
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    std::string pans;
    for (int t = 0; t < 8; t++) {
        p.ticks(1);
        pans += std::to_string(p.voice().pan) + " ";
    }
    EXPECT_EQ(pans, "0 128 144 112 255 64 192 192 ");

    ItModule surround = m;
    surround.pans[0] = 100; // in surround: a note's own pan ends it for the note, the next without brings it back
    Played s(surround);
    ASSERT_NE(s.song, nullptr) << s.error.reason;
    std::string surrounds;
    for (int t = 0; t < 6; t++) {
        s.ticks(1);
        surrounds += std::to_string(s.channel().surround);
    }
    EXPECT_EQ(surrounds, "000001");

    m.separation = 64;
    Played narrow(m);
    ASSERT_NE(narrow.song, nullptr) << narrow.error.reason;
    narrow.ticks(1);
    EXPECT_EQ(narrow.voice().pan, 64) << "half the way to the centre";
    Played intro(m, RuleSet::intro);
    ASSERT_NE(intro.song, nullptr) << intro.error.reason;
    intro.ticks(2);
    EXPECT_EQ(intro.voice().pan, 64) << "the intro's rules leave the pans alone";
}

// The random variations: each note's pan within the instrument's range
// either way (0..64 of 0..64), its volume by up to its percentage either
// way (so up to twice the volume); over many notes they span that range.
// The numbers are the song's own generator's, the same at every render.
TEST(ItPanning, RandomVariationsSpanTheirRange) {
    ItInstrument ins(1);
    ins.randomPan = 16;
    ins.randomVolume = 50;
    ItModule m = envelopeModule({ins}, 200);
    for (int r = 0; r < 200; r++) m.cell(0, r, 0) = {60, 1, -1, 0, 0};
    const auto spread = [](const ItModule& module) {
        Played p(module);
        std::vector<int> pans, volumes;
        for (int r = 0; r < 200; r++) {
            p.ticks(1);
            pans.push_back(p.channel().impulseNote.panSwing);
            volumes.push_back(p.channel().impulseNote.volumeSwing);
        }
        return std::make_pair(pans, volumes);
    };
    const auto first = spread(m);
    const auto [lowPan, highPan] = std::minmax_element(first.first.begin(), first.first.end());
    const auto [lowVolume, highVolume] = std::minmax_element(first.second.begin(), first.second.end());
    EXPECT_GE(*lowPan, -64);
    EXPECT_LE(*highPan, 64);
    EXPECT_LT(*lowPan, -48);
    EXPECT_GT(*highPan, 48);
    EXPECT_GE(*lowVolume, -50);
    EXPECT_LE(*highVolume, 50);
    EXPECT_LT(*lowVolume, -40);
    EXPECT_GT(*highVolume, 40);
    EXPECT_EQ(spread(m), first) << "the same at every render";
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    double low = 1e9, high = 0;
    for (int r = 0; r < 200; r++) {
        p.ticks(1);
        low = std::min(low, double(p.voice().volume));
        high = std::max(high, double(p.voice().volume));
    }
    EXPECT_GT(high / low, 2.2) << "from about half the volume to one and a half times it";
}

// In an IT of samples alone a note takes its sample's pan, and one whose
// sample has none the channel's own pan again (as openmpt plays it).
TEST(ItPanning, ASampleModeNoteTakesItsSamplesPanOrTheChannels) {
    ItModule m;
    m.speed = 1;
    m.addPattern(1, 8);
    m.pans[0] = 0;
    ItSample placed = squareSample(), plain = squareSample();
    placed.pan = 64;
    m.samples = {placed, plain};
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {60, 2, -1, 0, 0};
    m.cell(0, 2, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 3, 0) = {60, -1, -1, 0, 0};
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    std::string pans;
    for (int t = 0; t < 4; t++) {
        p.ticks(1);
        pans += std::to_string(p.voice().pan) + " ";
    }
    EXPECT_EQ(pans, "255 0 255 255 ");
}

// A tone portamento to a note after a note cut has nothing to slide from:
// the note starts as a plain one, its sample's sustain loop held.
TEST(ItSamples, ATonePortamentoAfterACutStartsItsNote) {
    ItModule m;
    m.speed = 1;
    m.addPattern(1, 8);
    ItSample s = squareSample();
    s.sustainStart = 0;
    s.sustainEnd = 32;
    m.samples.push_back(s);
    m.cell(0, 0, 0) = {60, 1, -1, 0, 0};
    m.cell(0, 1, 0) = {254, -1, -1, 0, 0};
    m.cell(0, 2, 0) = {72, 1, -1, 7, 0x01}; // G01: far too slow to get there in a tick
    m.cell(0, 4, 0) = {254, -1, -1, 0, 0};
    m.cell(0, 5, 0) = {72, 1, 193 + 1, 0, 0}; // the volume column's g1
    Played p(m);
    ASSERT_NE(p.song, nullptr) << p.error.reason;
    const Sample* sustained = instrumentSample(&p.song->instruments[0], 0)->sustained;
    const auto frequency = [&] { return (p.voice().stepWhole + p.voice().stepFraction / 4294967296.0) * p.song->rate; };
    p.ticks(3);
    EXPECT_EQ(p.voice().sample, sustained);
    EXPECT_NEAR(frequency(), 2 * 8363, 3) << "the note itself, an octave up";
    p.ticks(3);
    EXPECT_EQ(p.voice().sample, sustained);
    EXPECT_NEAR(frequency(), 2 * 8363, 3);
}
