// The composition, in A minor. Sections follow the show: two title
// positions (0, 1), the logo build-up (2), the turn and the shutter (3), the
// arrival of the full beat (4), then six pages of four positions; the last
// position of each page falls away from row 48 and the next one starts a new
// page. Position 28 plays pattern 4 again, so the loop back to position 5
// continues the first page seamlessly.
#include "tools/gen/songgen/score.h"

#include <stdexcept>
#include <string>

#include "tools/gen/songgen/instruments.h"
#include "tools/gen/songgen/notation.h"

namespace songgen {

namespace {

// Channels are shared at a few moments: the page-opening crash takes row 0 of the chord channel,
// and the riser and crash of position 3 use the melody channel.
enum ChannelRole { kDrums = 0, kBassLine = 1, kChords = 2, kMelody = 3 };
enum class ChordSound { pad, chip };
// Each value other than none rewrites rows 48..63 of a finished pattern; writeFall() holds what
// each one does.
enum class Fall { none, fill, dropOut, roll, pitchDrop, chipRun, bigRoll };

// Bar strings hold one character per row (32 rows = one bar).
// Drums: K/k kick, S/s snare, R snare roll (retrigger), h/H hat,
//        t/x woodblock tick (loud/soft), T woodblock tock.
// Bass:  R root, O octave, F fifth, ~ glide to the next bar's root, - key-off.
// Chords: X/x chord (loud/soft), - key-off.
struct OrderPlan {
    // Must be two chord names with one space between them, because barsOf() splits at the first
    // space.
    const char* chords;  // one chord per bar
    const char* drums[2];
    const char* bass[2];
    ChordSound sound;
    const char* chordRhythm[2];
    // Also selects the playing style: kBell gets a slightly higher volume and no vibrato on long
    // notes.
    int melodyInstrument;
    const char* melody;  // 32 sixteenths
    // The crash replaces whatever the chord rhythm has on row 0, so the first chord of the pattern
    // comes later.
    bool crashOnRowZero;
    Fall fall;
};

// Drum bars.
constexpr const char* kClockBoom = "K.......T.......t.......T.......";
constexpr const char* kClock = "t.......T.......t.......T.......";
constexpr const char* kClockEighths = "t...x...T...x...t...x...T...x...";
constexpr const char* kClockBoomEighths = "K...x...T...x...t...x...T...x...";
constexpr const char* kBuildA = "K.......T.......K.......T...x...";
constexpr const char* kBuildB = "K...x...S...x...K...x.K.S...x.h.";
constexpr const char* kTurnA = "K...h.h.S...h.h.K...h.h.S...h.hK";
// The last kick stands at index 26 of the second bar, which is row 32 + 26 = 58, together with the
// crash that writeOpening() puts there.
constexpr const char* kTurnB = "K...h.h.S...h.h.SsSsSSSSSSK.....";
constexpr const char* kMain = "K.t.h.t.S.t.h.t.K.t.h.K.S.t.h.t.";
constexpr const char* kMainB = "K.t.h.t.S.t.h.t.K.t.h.K.S.t.hSs.";
constexpr const char* kHouse = "K...H...S...H...K...H...S...H.h.";
constexpr const char* kTicks = "t.x.x.x.T.x.x.x.t.x.x.x.T.x.x.x.";
// Same as kTicks but for the kick on its first row, which marks the start of the third page, where
// no crash is played.
constexpr const char* kTicksLanding = "K.x.x.x.T.x.x.x.t.x.x.x.T.x.x.x.";
constexpr const char* kTicksKick = "K.x.x.x.S.x.x.x.K.x.x.K.S.x.x.x.";
constexpr const char* kLift = "K...h.h.S...h.h.K...h.h.S...h.K.";
constexpr const char* kDrive = "K.h.h.h.S.h.h.h.K.h.h.K.S.h.h.h.";
constexpr const char* kClimax = "K.h.t.h.S.h.t.h.K.h.t.K.S.h.K.h.";

// Bass bars.
constexpr const char* kHold = "R...............................";
constexpr const char* kEighths = "R...R...O...R...R...O...R...O...";
// The final root falls on row 58 with the kick and is keyed off one row later, so the bass stays
// silent up to the next pattern.
constexpr const char* kTurnBass = "R...R...O...R...R.R.R.R.R.R-....";
// A key-off two rows after each note keeps the notes short, and the next one starts two rows after
// that.
constexpr const char* kOffbeat = "R.-.O.-.R.-.O.-.R.-.O.-.R.-.O.-.";
// The glide starts from the fifth and has the last eight rows of the bar to reach the next root.
constexpr const char* kGlide = "R...............F.......~.......";
constexpr const char* kRock = "R...R...O...F...R...R...O...F...";
constexpr const char* kDrive16 = "R.R.O.R.R.R.O.R.R.R.O.R.R.F.O.R.";
constexpr const char* kOctaves = "R...O...R...O...R...O...R.O.F.O.";

// Chord bars.
constexpr const char* kPadBar = "X...............................";
// Hits at 0, 6 and 12 of each 16 rows give gaps of 3, 3 and 2 sixteenths.
constexpr const char* kStabs = "X.....x.....X...X.....x.....X...";
constexpr const char* kSixteenths = "X.x.x.x.X.x.x.x.X.x.x.x.X.x.x.x.";
// The key-off at index 26 is row 58 of the pattern, so the arpeggio stops just as the crash comes
// in.
constexpr const char* kTurnChords = "X.x.x.x.X.x.x.x.X.x.X.x.X.-.....";
constexpr const char* kEighthChords = "X...x...X...x...X...x...X...x...";

// Indexed by song position. Bar strings need 32 characters and melodies 32 sixteenths; the writers
// throw on a wrong length while the pattern is being built. Position 28 plays the pattern built
// from entry 4, so a change to the first page belongs in entry 4, while entry 28 supplies the
// chord that follows position 27.
constexpr OrderPlan kPlan[29] = {
    // 0: first title
    {"Am F", {kClockBoom, kClock}, {kHold, kHold}, ChordSound::pad, {kPadBar, kPadBar}, kBell,
     "E5:8 A5:4 B5:4 C6:8 A5:8", false, Fall::none},
    // 1: second title, collapsing from row 48
    {"C G", {kClockBoomEighths, kClockEighths}, {kHold, kHold}, ChordSound::pad, {kPadBar, kPadBar}, kBell,
     "G5:8 E5:4 G5:4 D5:16", false, Fall::none},
    // 2: logo build-up
    {"Am F", {kBuildA, kBuildB}, {kEighths, kEighths}, ChordSound::chip, {kSixteenths, kSixteenths}, kBell,
     "A5:2 E5:2 C6:2 E5:2 B5:2 E5:2 A5:2 E5:2 F5:2 C5:2 A5:2 C5:2 G5:2 C5:2 F5:2 C5:2", false, Fall::none},
    // 3: the turn (row 48) and the shutter (row 58)
    {"G E", {kTurnA, kTurnB}, {kEighths, kTurnBass}, ChordSound::chip, {kSixteenths, kTurnChords}, kBell,
     "G5:2 D5:2 B5:2 D5:2 A5:2 D5:2 G5:2 D5:2 E5:2 B4:2 G#5:2 B4:2 r:8", false, Fall::none},
    // 4-7: first page, the clockwork arrives
    {"Am F", {kMain, kMainB}, {kEighths, kEighths}, ChordSound::chip, {kStabs, kStabs}, kLead,
     "E5:4 A5:2 G5:2 E5:4 C5:2 D5:2 C5:6 A4:2 C5:4 F5:4", true, Fall::none},
    {"C G", {kMain, kMainB}, {kEighths, kEighths}, ChordSound::chip, {kStabs, kStabs}, kLead,
     "E5:4 G5:2 E5:2 D5:4 C5:2 D5:2 B4:8 G4:4 B4:2 D5:2", false, Fall::none},
    {"Am F", {kMain, kMainB}, {kEighths, kEighths}, ChordSound::chip, {kStabs, kStabs}, kLead,
     "E5:4 A5:2 G5:2 E5:4 C5:2 E5:2 F5:6 E5:2 C5:4 A4:4", false, Fall::none},
    {"G E", {kMain, kMainB}, {kEighths, kEighths}, ChordSound::chip, {kStabs, kStabs}, kLead,
     "B4:4 D5:2 G5:2 F5:4 D5:4 G#5:8 E5:1 D5:1 C5:1 B4:1 A4:1 G#4:1 F4:1 E4:1", false, Fall::fill},
    // 8-11: second page
    {"Dm Am", {kHouse, kHouse}, {kOffbeat, kOffbeat}, ChordSound::pad, {kPadBar, kPadBar}, kLead,
     "D5:2 F5:2 A5:4 G5:2 F5:2 E5:4 C5:4 E5:4 A4:8", true, Fall::none},
    {"F E", {kHouse, kHouse}, {kOffbeat, kOffbeat}, ChordSound::pad, {kPadBar, kPadBar}, kLead,
     "A4:2 C5:2 F5:4 E5:2 D5:2 C5:4 B4:4 G#4:4 E4:8", false, Fall::none},
    {"Dm Am", {kHouse, kHouse}, {kOffbeat, kOffbeat}, ChordSound::pad, {kPadBar, kPadBar}, kLead,
     "D5:2 F5:2 A5:4 G5:2 F5:2 E5:2 F5:2 E5:4 C5:4 A4:4 C5:4", false, Fall::none},
    {"Bb E", {kHouse, kHouse}, {kOffbeat, kOffbeat}, ChordSound::pad, {kPadBar, kPadBar}, kLead,
     "D5:2 F5:2 A#5:4 A5:4 F5:4 G#5:16", false, Fall::dropOut},
    // 12-15: third page, the music box over the ticking clock
    {"Am G", {kTicksLanding, kTicks}, {kGlide, kGlide}, ChordSound::pad, {kPadBar, kPadBar}, kBell,
     "A5:2 E5:2 C6:2 E5:2 B5:2 E5:2 A5:2 E5:2 G5:2 D5:2 B5:2 D5:2 A5:2 D5:2 G5:2 D5:2", false, Fall::none},
    {"F E", {kTicks, kTicks}, {kGlide, kGlide}, ChordSound::pad, {kPadBar, kPadBar}, kBell,
     "F5:2 C5:2 A5:2 C5:2 G5:2 C5:2 F5:2 C5:2 E5:2 B4:2 G#5:2 B4:2 E5:4 B4:4", false, Fall::none},
    {"Am G", {kTicksKick, kTicksKick}, {kGlide, kGlide}, ChordSound::pad, {kPadBar, kPadBar}, kBell,
     "C6:2 A5:2 E6:2 A5:2 D6:2 A5:2 C6:2 A5:2 B5:2 G5:2 D6:2 G5:2 C6:2 G5:2 B5:2 G5:2", false, Fall::none},
    {"F E", {kTicksKick, kTicksKick}, {kGlide, kGlide}, ChordSound::pad, {kPadBar, kPadBar}, kBell,
     "A5:2 F5:2 C6:2 F5:2 B5:2 F5:2 A5:2 F5:2 G#5:2 E5:2 B5:2 E5:2 E6:1 D6:1 C6:1 B5:1 A5:1 G#5:1 F5:1 E5:1",
     false, Fall::roll},
    // 16-19: fourth page, lifting towards C major
    {"F G", {kLift, kLift}, {kRock, kRock}, ChordSound::chip, {kEighthChords, kEighthChords}, kLead,
     "A5:4 C6:4 A5:2 G5:2 F5:4 G5:4 B5:4 D6:8", true, Fall::none},
    {"Em Am", {kLift, kLift}, {kRock, kRock}, ChordSound::chip, {kEighthChords, kEighthChords}, kLead,
     "B5:8 G5:4 E5:4 A5:12 r:4", false, Fall::none},
    {"F G", {kLift, kLift}, {kRock, kRock}, ChordSound::chip, {kEighthChords, kEighthChords}, kLead,
     "A5:4 C6:4 A5:2 G5:2 F5:4 G5:4 B5:4 D6:4 E6:4", false, Fall::none},
    {"Dm E", {kLift, kLift}, {kRock, kRock}, ChordSound::chip, {kEighthChords, kEighthChords}, kLead,
     "F6:4 E6:4 D6:4 A5:4 G#5:8 ~E5:8", false, Fall::pitchDrop},
    // 20-23: fifth page, driving
    {"Am Em", {kDrive, kDrive}, {kDrive16, kDrive16}, ChordSound::chip, {kSixteenths, kSixteenths}, kLead,
     "A4:1 r:1 A4:1 C5:1 r:1 E5:1 D5:1 C5:1 A4:1 r:1 A4:1 C5:1 r:1 E5:1 G5:1 E5:1 "
     "B4:1 r:1 B4:1 D5:1 r:1 G5:1 D5:1 E5:1 B4:1 r:1 B4:1 D5:1 r:1 E5:1 D5:1 B4:1",
     true, Fall::none},
    {"F C", {kDrive, kDrive}, {kDrive16, kDrive16}, ChordSound::chip, {kSixteenths, kSixteenths}, kLead,
     "A4:1 r:1 A4:1 C5:1 r:1 F5:1 E5:1 C5:1 A4:1 r:1 A4:1 C5:1 r:1 F5:1 A5:1 F5:1 "
     "G4:1 r:1 G4:1 C5:1 r:1 E5:1 D5:1 C5:1 G4:1 r:1 G4:1 C5:1 r:1 G5:1 E5:1 C5:1",
     false, Fall::none},
    {"Dm Am", {kDrive, kDrive}, {kDrive16, kDrive16}, ChordSound::chip, {kSixteenths, kSixteenths}, kLead,
     "D5:1 r:1 D5:1 F5:1 r:1 A5:1 G5:1 F5:1 D5:1 r:1 D5:1 F5:1 r:1 A5:1 C6:1 A5:1 "
     "E5:1 r:1 E5:1 C5:1 r:1 A4:1 B4:1 C5:1 E5:1 r:1 E5:1 A5:1 r:1 C6:1 B5:1 A5:1",
     false, Fall::none},
    {"Bb E", {kDrive, kDrive}, {kDrive16, kDrive16}, ChordSound::chip, {kSixteenths, kSixteenths}, kLead,
     "D5:1 r:1 D5:1 F5:1 r:1 A#5:1 A5:1 F5:1 D5:1 r:1 D5:1 F5:1 r:1 A#5:1 D6:1 A#5:1 B5:8 r:8",
     false, Fall::chipRun},
    // 24-27: sixth page, the climax
    {"F G", {kClimax, kClimax}, {kOctaves, kOctaves}, ChordSound::pad, {kPadBar, kPadBar}, kLead,
     "A5:4 C6:2 A5:2 F5:4 A5:2 C6:2 D6:6 B5:2 G5:4 B5:2 D6:2", true, Fall::none},
    {"Em Am", {kClimax, kClimax}, {kOctaves, kOctaves}, ChordSound::pad, {kPadBar, kPadBar}, kLead,
     "E6:4 D6:2 B5:2 G5:4 B5:2 E6:2 C6:8 A5:4 E5:4", false, Fall::none},
    {"F G", {kClimax, kClimax}, {kOctaves, kOctaves}, ChordSound::pad, {kPadBar, kPadBar}, kLead,
     "A5:4 C6:2 A5:2 F5:4 A5:2 C6:2 D6:6 E6:2 F6:4 D6:4", false, Fall::none},
    {"E E", {kClimax, kClimax}, {kOctaves, kOctaves}, ChordSound::pad, {kPadBar, kPadBar}, kLead,
     "E6:8 D6:4 B5:4 G#5:8 B5:1 A5:1 G#5:1 F5:1 E5:1 D5:1 C5:1 B4:1", false, Fall::bigRoll},
    // 28: the first page again (pattern 4), then on to position 5
    {"Am F", {kMain, kMainB}, {kEighths, kEighths}, ChordSound::chip, {kStabs, kStabs}, kLead,
     "E5:4 A5:2 G5:2 E5:4 C5:2 D5:2 C5:6 A4:2 C5:4 F5:4", true, Fall::none},
};

// Lowest notes of each register; a chord root is placed in the octave above.
constexpr int kBassLow = 16;   // E-1
// The chip range is 43..54 and the pad range 40..51, so an E chord sits at 52 as a chip and at 40
// as a pad, while an A chord is 45 in both.
constexpr int kChipLow = 43;   // G-3
constexpr int kPadLow = 40;    // E-3

struct Bars {
    Chord chord[2];
    Chord next;  // first chord of the following position
};

// The writers read indexes 0..31 without looking for the end of the string, so a short bar would
// be read past its end and a long one would lose its tail unnoticed.
void checkBar(const char* bar) {
    if (std::string(bar).size() != 32) throw std::logic_error(std::string("bar length: ") + bar);
}

void writeDrum(PatternGrid& g, int row, char c, double level) {
    // Scales the volume and rounds to the nearest step: a snare of 58 at level 0.7 is 40.6 and
    // becomes 41.
    auto hit = [&](int instrument, int note, int volume) {
        g.note(row, kDrums, note, instrument, int(volume * level + 0.5));
    };
    switch (c) {
        case 'K': hit(kKick, 48, 64); break;
        case 'k': hit(kKick, 48, 44); break;
        case 'S': hit(kSnare, 48, 58); break;
        case 's': hit(kSnare, 48, 30); break;
        case 'R':
            hit(kSnare, 48, 52);
            g.effect(row, kDrums, EFFECT_EXTENDED, 0x91);  // a hit on every tick
            break;
        case 'h': hit(kHat, 55, 22); break;
        case 'H': hit(kHat, 55, 34); break;
        // the clock ticks a little left of centre and tocks a little right
        case 't': hit(kTick, 48, 36); g.effect(row, kDrums, EFFECT_SET_PANNING, 0x68); break;
        case 'x': hit(kTick, 48, 18); g.effect(row, kDrums, EFFECT_SET_PANNING, 0x68); break;
        // 0x68 and 0x98 lie 24 steps either side of the centre, 0x80. The tock is the tick's
        // sample played seven semitones lower.
        case 'T': hit(kTick, 41, 46); g.effect(row, kDrums, EFFECT_SET_PANNING, 0x98); break;
        // Nothing is written, so whatever the cell already holds stays; drumFigure() clears each
        // cell first for this reason.
        case '.': break;
        default: throw std::logic_error("drum character");
    }
}

void writeDrums(PatternGrid& g, const OrderPlan& p) {
    for (int bar = 0; bar < 2; ++bar) {
        checkBar(p.drums[bar]);
        for (int i = 0; i < 32; ++i) writeDrum(g, bar * 32 + i, p.drums[bar][i], 1.0);
    }
}

void writeBass(PatternGrid& g, const OrderPlan& p, const Bars& bars, int order) {
    // Applies to positions 0 and 1, where a root plays at 40 * 0.75 = 30.
    double level = order < 2 ? 0.75 : 1.0;  // the titles are quieter
    for (int bar = 0; bar < 2; ++bar) {
        checkBar(p.bass[bar]);
        int root = rootFrom(bars.chord[bar], kBassLow);
        // The first bar glides to the second bar's chord, and the second bar to the first chord of
        // the following position. In position 12 (Am G) the glides head for G and then for the F
        // that opens position 13.
        int nextRoot = rootFrom(bar == 0 ? bars.chord[1] : bars.next, kBassLow);
        for (int i = 0; i < 32; ++i) {
            int row = bar * 32 + i;
            switch (p.bass[bar][i]) {
                case 'R': g.note(row, kBassLine, root, kBass, int(40 * level + 0.5)); break;
                case 'O': g.note(row, kBassLine, root + 12, kBass, int(32 * level + 0.5)); break;
                case 'F': g.note(row, kBassLine, root + 7, kBass, int(36 * level + 0.5)); break;
                case '~':
                    // Only the note is set, with no instrument or volume: under tone portamento it
                    // is a target for the sounding note to slide to, not a new attack.
                    g.at(row, kBassLine).note = uint8_t(nextRoot + 1);
                    g.effect(row, kBassLine, EFFECT_TONE_PORTA, 0x10);
                    // A zero parameter carries on at the last speed, and the effect must be
                    // repeated because it acts only on rows that hold it. It is laid down to the
                    // end of the bar, and note() leaves effects in place, so a note letter after ~
                    // in the same bar would slide as well.
                    for (int r = row + 1; r < bar * 32 + 32; ++r) g.effect(r, kBassLine, EFFECT_TONE_PORTA, 0);
                    break;
                case '-': g.keyOff(row, kBassLine); break;
                case '.': break;
                default: throw std::logic_error("bass character");
            }
        }
    }
}

// Chip chords are arpeggios: the chord's effect runs on every row after its
// first note, so each tick of a row plays root, third and fifth in turn.
// Pad chords are whole-triad samples played on the root.
void writeChords(PatternGrid& g, const OrderPlan& p, const Bars& bars, int order) {
    // Kept across the bar line, so the first bar's arpeggio runs on until the second bar strikes
    // its own chord. It points into bars, which outlives this call.
    const Chord* sounding = nullptr;
    for (int bar = 0; bar < 2; ++bar) {
        checkBar(p.chordRhythm[bar]);
        const Chord& chord = bars.chord[bar];
        for (int i = 0; i < 32; ++i) {
            int row = bar * 32 + i;
            char c = p.chordRhythm[bar][i];
            // The continue leaves sounding null, so no arpeggio parameter gets onto the crash.
            // With kStabs the first chip chord then comes on row 6.
            if (p.crashOnRowZero && row == 0) {
                g.note(0, kChords, 49, kCrash, 50);
                continue;
            }
            // The pad bar has its only chord on row 0, which the crash has taken; without this
            // second entry on row 4 the first bar would have no pad.
            if (p.crashOnRowZero && row == 4 && p.sound == ChordSound::pad) c = 'X';
            // Rises from 0.35 on row 0 to 1.0 on row 63. A loud chord on row 32 gets 50 * 0.68,
            // which is 34. Only chip chords use it, as pads are written at a fixed 50.
            double rise = order == 2 ? 0.35 + 0.65 * row / 63.0 : 1.0;  // the build-up swells
            if (c == 'X' || c == 'x') {
                int volume = c == 'X' ? 50 : 32;
                if (p.sound == ChordSound::pad)
                    g.note(row, kChords, rootFrom(chord, kPadLow), chord.minor ? kPadMinor : kPadMajor, 50);
                else
                    g.note(row, kChords, rootFrom(chord, kChipLow), kChip, int(volume * rise + 0.5));
                sounding = &chord;
            } else if (c == '-') {
                // Clearing sounding matters as much as the key-off itself, since the arpeggio
                // would otherwise be written on the rows after it.
                g.keyOff(row, kChords);
                sounding = nullptr;
            } else if (c != '.') {
                throw std::logic_error("chord character");
            }
            // Arpeggio is effect number 0 in XM, so the parameter alone switches it on. Minor
            // chords write 0x37, three and seven semitones above the root.
            if (p.sound == ChordSound::chip && sounding) g.at(row, kChords).param = sounding->arpeggio();
        }
    }
}

void writeMelody(PatternGrid& g, const OrderPlan& p) {
    std::vector<MelodyNote> notes = parseMelody(p.melody);
    // Start rows are running totals, so the last event's end is the length of the whole melody.
    int end = notes.empty() ? 0 : notes.back().row + notes.back().rows;
    // 32 sixteenths of two rows make 64. This catches a dropped token as well as a length that
    // atoi() read as 0.
    if (end != kRows) throw std::logic_error(std::string("melody length: ") + p.melody);
    bool bell = p.melodyInstrument == kBell;
    bool sounding = false;
    for (const MelodyNote& m : notes) {
        if (m.note < 0) {
            // A rest is a single key-off on its first row, and a second rest in a row adds
            // nothing. "A4:1 r:1" at the start puts the note on row 0 and the key-off on row 2.
            if (sounding) g.keyOff(m.row, kMelody);
            sounding = false;
            continue;
        }
        if (m.slide) {
            g.at(m.row, kMelody).note = uint8_t(m.note + 1);
            // The first row sets the slide speed and the zeros after it keep that speed for the
            // rest of the note.
            for (int r = m.row; r < m.row + m.rows; ++r) g.effect(r, kMelody, EFFECT_TONE_PORTA, r == m.row ? 0x18 : 0);
        } else {
            g.note(m.row, kMelody, m.note, p.melodyInstrument, bell ? 52 : 50);
        }
        sounding = true;
        // Twelve rows are six sixteenths, so C5:6 is held plain for four rows and wavers for the
        // other eight. On a long slide the vibrato takes over from the portamento after those four
        // rows.
        if (!bell && m.rows >= 12)  // held notes sing with vibrato
            for (int r = m.row + 4; r < m.row + m.rows; ++r) g.effect(r, kMelody, EFFECT_VIBRATO, 0x63);
    }
}

// Rows 48..63 of the drum channel replaced by a 16-row figure that swells.
void drumFigure(PatternGrid& g, const char* figure) {
    if (std::string(figure).size() != 16) throw std::logic_error("drum figure length");
    for (int i = 0; i < 16; ++i) {
        // Removes the planned bar's hit and its panning or retrigger effect, which a '.' in the
        // figure would otherwise let through.
        g.at(48 + i, kDrums) = XmCell{};
        // The level climbs from 0.7 to 1.0 over the 16 rows, taking a loud snare from 41 to 58.
        writeDrum(g, 48 + i, figure[i], 0.7 + 0.3 * i / 15.0);
    }
}

// Covers rows from..to-1. Only the effect column changes, so notes and volumes stay, while
// vibrato, panning or an arpeggio in those rows is replaced.
void slide(PatternGrid& g, int channel, int from, int to, uint8_t effect, uint8_t param) {
    for (int r = from; r < to; ++r) g.effect(r, channel, effect, param);
}

// Runs to the end of the pattern and takes effects along with notes. Call it before writing
// replacement cells, or they are wiped too.
void clearFrom(PatternGrid& g, int channel, int from) {
    for (int r = from; r < kRows; ++r) g.at(r, channel) = XmCell{};
}

void writeFall(PatternGrid& g, Fall fall, const Bars& bars) {
    // Rows 48..63 belong to the second bar, so its chord gives the root.
    int bassRoot = rootFrom(bars.chord[1], kBassLow);
    switch (fall) {
        case Fall::none: break;
        case Fall::fill: drumFigure(g, "K.s.S.s.S.S.SSSS"); break;
        case Fall::dropOut:  // only the clock is left, everything else sinks away
            drumFigure(g, "t...x...T...x...");
            clearFrom(g, kBassLine, 48);
            g.keyOff(48, kBassLine);
            slide(g, kChords, 48, 64, EFFECT_VOLUME_SLIDE, 0x02);
            // The held note keeps its pitch for four more rows, then sinks; the slide replaces the
            // vibrato that writeMelody() put there.
            slide(g, kMelody, 52, 64, EFFECT_PORTA_DOWN, 0x03);
            break;
        case Fall::roll: drumFigure(g, "S.s.S.s.S.S.RRRR"); break;
        case Fall::pitchDrop:
            drumFigure(g, "t...x...T...x...");
            clearFrom(g, kChords, 48);
            g.keyOff(48, kChords);
            clearFrom(g, kBassLine, 48);
            // Starts an octave above the root, 28 for the E of position 19, to leave room for the
            // fall. The slide begins one row later, so the note is first heard at its own pitch.
            g.note(48, kBassLine, bassRoot + 12, kBass, 40);
            slide(g, kBassLine, 49, 64, EFFECT_PORTA_DOWN, 0x06);
            // The planned melody ends with ~E5:8, whose target note is on row 48. This keeps that
            // target but replaces the speed 0x18 and the later vibrato with a much slower glide.
            slide(g, kMelody, 48, 64, EFFECT_TONE_PORTA, 0x03);
            break;
        case Fall::chipRun: {
            drumFigure(g, "K.......S...S.SS");
            // Needed before the run, because note() does not touch effects and the old arpeggio
            // parameters would turn its single notes into chords.
            clearFrom(g, kChords, 48);
            const char* run[8] = {"B4", "A4", "G#4", "F4", "E4", "D4", "C4", "B3"};
            // One note every two rows, from row 48 to row 62. The melody of position 23 rests from
            // row 48, which leaves the run in the clear.
            for (int i = 0; i < 8; ++i) g.note(48 + 2 * i, kChords, noteNumber(run[i]), kChip, 46);
            break;
        }
        case Fall::bigRoll:
            drumFigure(g, "S.s.S.S.SSSSRRRR");
            clearFrom(g, kBassLine, 48);
            g.note(48, kBassLine, bassRoot + 12, kBass, 40);
            // The bass holds for four rows under the roll before it starts to sink.
            slide(g, kBassLine, 52, 64, EFFECT_PORTA_DOWN, 0x04);
            break;
    }
}

// Order-specific moments of the opening.
void writeOpening(PatternGrid& g, int order) {
    if (order == 1) {  // the title collapses: melody, bass and pad sink
        slide(g, kMelody, 48, 64, EFFECT_PORTA_DOWN, 0x08);
        slide(g, kBassLine, 48, 64, EFFECT_PORTA_DOWN, 0x02);
        slide(g, kChords, 48, 64, EFFECT_VOLUME_SLIDE, 0x02);
        // The volume column does the fading because the effect column is already busy with the
        // pitch slide. Pitch starts to sink on row 48 and loudness four rows later.
        for (int r = 52; r < 64; ++r) {
            g.at(r, kMelody).volume = 0x62;    // fade down 2 a tick
            g.at(r, kBassLine).volume = 0x61;  // and 1 a tick
        }
    }
    if (order == 3) {  // the turn: a noise riser, then the shutter slams at row 58
        clearFrom(g, kMelody, 48);
        g.note(48, kMelody, 36, kRiser, 10);
        for (int r = 49; r < 58; ++r) g.at(r, kMelody).volume = 0x73;  // louder by 3 a tick
        // Stops before row 58, so the crash that cuts off the riser in this channel starts without
        // a pitch slide.
        slide(g, kMelody, 48, 58, EFFECT_PORTA_UP, 0x20);
        g.note(58, kMelody, 49, kCrash, 60);
        slide(g, kMelody, 59, 64, EFFECT_VOLUME_SLIDE, 0x0F);  // silent from row 61 to the drop
    }
}

Bars barsOf(int order) {
    auto split = [](const char* text, Chord out[2]) {
        std::string s(text);
        size_t space = s.find(' ');
        out[0] = chordNamed(s.substr(0, space));
        out[1] = chordNamed(s.substr(space + 1));
    };
    Bars b;
    split(kPlan[order].chords, b.chord);
    Chord following[2];
    // The following position is needed only for its first chord, which is where a glide at the end
    // of the second bar is heading.
    int next = order + 1 < 29 ? order + 1 : kRestartPosition;
    split(kPlan[next].chords, following);
    b.next = following[0];
    return b;
}

// The order of calls matters: the four part writers fill all 64 rows, then writeFall() and
// writeOpening() overwrite pieces of them. Run earlier, their key-offs, slides and cleared rows
// would be covered by the planned parts again.
XmPattern buildPattern(int order) {
    const OrderPlan& p = kPlan[order];
    Bars bars = barsOf(order);
    PatternGrid g(kChannels, kRows);
    writeDrums(g, p);
    writeBass(g, p, bars, order);
    writeChords(g, p, bars, order);
    writeMelody(g, p);
    writeFall(g, p.fall, bars);
    writeOpening(g, order);
    return g.pattern();
}

}  // namespace

// Builds the patterns one by one from the plan. A malformed bar, chord or melody throws from the
// writers, and the exception passes through here, so no partly built score is returned.
Score buildScore() {
    Score s;
    // positions 0..27 play patterns 0..27; position 28 repeats pattern 4
    for (int order = 0; order < 28; ++order) {
        // Order and pattern are added in the same step, which keeps each pattern's index equal to
        // its position.
        s.orders.push_back(uint8_t(order));
        s.patterns.push_back(buildPattern(order));
    }
    s.orders.push_back(4);
    return s;
}

}  // namespace songgen
