// Where the trackers played a behaviour differently from the intro's engine,
// the engine branches on one named switch of this record, chosen when a song
// is loaded. `intro` is the engine the intro's song was written for (every
// switch off); `tracker` plays real files as their tracker did: FastTracker 2
// for XM files, ProTracker for MOD files. Each switch is read at the one
// place where the engine branches on it; there is no second engine. Which
// switch is on for which files is one table (playbackRuleTable).
#pragma once

#include <cstdint>

enum class RuleSet : uint8_t { intro, tracker };

// The file format a song was read from.
enum class ModuleFormat : uint8_t { xm, mod, s3m, it };

// The program that wrote a file, as far as the file shows it (the loaders
// tell it: music/writer.h). A switch may be on only for some of them.
enum class Writer : uint8_t {
    unknown,      // nothing in the file tells
    // XM files
    fastTracker2, // FastTracker 2 itself
    modPlug,      // ModPlug Tracker, or OpenMPT before it named itself (FastTracker 2's name and their marks)
    openMpt,      // OpenMPT, named in the header
    milkyTracker,
    madTracker,
    otherXm,      // another tracker, named in the header
    // MOD files
    protracker,   // ProTracker, or a tracker that writes its layout and plays as it does
    protrackerLayout, // ProTracker's layout that another tracker wrote: a sample without a loop has loop length 0
    otherMod,     // another tracker's layout (more channels, other signatures)
    soundtracker, // a 15-sample MOD without a signature, of the first Soundtrackers
    startrekker,  // Startrekker's signatures (FLT4, FLT8, EXO4, EXO8)
    // S3M files
    screamTracker3, // Scream Tracker 3 (3.01 on)
    screamTracker300, // Scream Tracker 3.00, which slid volumes on every tick
    otherS3m,     // another tracker that wrote the format (Imago Orpheus, Schism Tracker, OpenMPT, ...)
    // IT files
    impulseTracker, // Impulse Tracker itself, by its header's version
    otherIt,      // another tracker that wrote the format (Schism Tracker, OpenMPT, ...)
};
constexpr int writerCount = int(Writer::otherIt) + 1;

struct PlaybackRules {
    RuleSet set = RuleSet::intro;
    // One bool per behaviour, false in `intro`, each with a line saying what
    // it changes when true.
    // After a pattern loop has jumped, the next pattern starts at the loop's start row, not row 0.
    bool loopRowCarriesOver = false;
    // E90 retriggers the note on the row tick when the row has no note of its own.
    bool retriggerZeroOnRowTick = false;
    // EAx and EBx keep a memory each instead of sharing one.
    bool separateFineVolumeMemories = false;
    // Gxx and Hxy reach every channel's voice on the tick they change the global volume.
    bool globalVolumeAtOnce = false;
    // A key-off without a volume envelope sets the channel volume to 0 (a later volume brings it back).
    bool keyOffZeroesVolume = false;
    // A key-off without a volume envelope leaves the note sounding: only the instrument's fade-out (none for an IT
    // of samples alone) takes it down.
    bool keyOffLeavesVolume = false;
    // An IT instrument's notes play its own envelopes as Impulse Tracker did: up to 25 points of volume, pan and
    // pitch (or filter), each with a loop and a sustain loop (held while the key is down), carried on to the next
    // note of the instrument when asked, switched by S77-S7C; every note restarts them; the fade-out starts when
    // the key is released without a volume envelope or with a looping one, when the volume envelope ends, or at a
    // note fade, and stops the note at 0.
    bool impulseEnvelopes = false;
    // An IT's sample with a sustain loop (forward or ping-pong) plays it while the key is down, then goes on from
    // where it is into its loop, or to its end; every note presses the key again.
    bool sampleSustainLoops = false;
    // An IT's pans as Impulse Tracker set them: a note with an instrument number takes the instrument's default pan
    // (its sample's over it), each note moves by the pitch-pan separation around the pitch-pan centre, and varies by
    // the instrument's random volume and pan; the header's pan separation narrows every pan toward the centre.
    bool impulsePanning = false;
    // A tone portamento beside a note on a channel whose note was cut starts that note as a plain one (there is
    // nothing to slide from): its envelopes, its sample's sustain loop, with the key down.
    bool tonePortaStartsACutNote = false;
    // A pattern loop that jumps back wins over a pattern break on its row (the break acts once the loop is done); a
    // position jump still wins over the loop.
    bool patternLoopWinsOverBreak = false;
    // A loop that is done starts the channel's next loop on the row after it; a loop back to a row past its
    // pattern's end goes on to the next pattern's first row.
    bool loopStartsAfterADoneLoop = false;
    // EDx counts ticks within each repeat of a row that EEx repeats (ED6 at speed 6 never fires; S6x's ticks count).
    bool noteDelayPerRowRepeat = false;
    // EDx without an instrument number starts its note with the channel's volume and pan as they are.
    bool noteDelayKeepsInstrumentState = false;
    // A key-off under EDx acts on the delay's tick as a delayed note does, without starting one; Kxx acts on tick xx.
    bool keyOffOnItsTick = false;
    // A delayed note's envelopes take their first step on the tick the note starts, as a row's note does.
    bool noteDelayStepsEnvelopesAtOnce = false;
    // ED0 plays the row's note at once, as if there were no delay.
    bool noteDelayZeroPlaysAtOnce = false;
    // Txy counts only the ticks after the row tick, which keeps the row's volume.
    bool tremorAfterRowTick = false;
    // A tremor's silence lasts after the effect until the channel's volume is set or slid.
    bool tremorSilenceStays = false;
    // Txy counts each phase down from the length its parameter gives when the phase starts, so a new Txy
    // reaches the next phase; the intro's engine runs one position over a cycle of the current lengths.
    bool tremorPhaseByPhase = false;
    // 9xx beyond the sample's end: the row's note plays nothing, and without a note nothing changes.
    bool offsetBeyondEndPlaysNothing = false;
    // E31 makes tone portamento heard in semitone steps (the nearest note's period), E30 smooth again.
    bool glissando = false;
    // E5x on a row with a note gives that note the new finetune at once.
    bool finetuneForTheRowsNote = false;
    // F00 leaves the speed as it is.
    bool speedZeroIgnored = false;
    // Lxx landing on an envelope point reaches that point on the next tick (a sustain there holds).
    bool envelopePositionReachesItsPoint = false;
    // An instrument number beside a key-off note resets the playing instrument's state; the channel takes it at its next note.
    bool keyOffKeepsInstrument = false;
    // 9xx acts only on a row that starts a note (it is not kept for a later one, nor sets its memory).
    bool offsetOnlyWithItsNote = false;
    // An instrument number without a note (and without EDx) resets the playing instrument's state; the channel takes it at its next note.
    bool instrumentWithoutNoteWaits = false;
    // A note that the sample's relative note puts at B-9 or above starts as silence.
    bool noteAboveRangePlaysNothing = false;
    // A key-off comes before the cell's instrument number and volume, which may bring the volume back.
    bool keyOffBeforeInstrument = false;
    // The tremolo's ramp waveform (E71) takes its direction from the vibrato's position, not its own.
    bool tremoloRampFollowsVibrato = false;
    // A row that goes on with a tremolo keeps the last tick's tremolo offset on its row tick (unless it sets a volume).
    bool tremoloHoldsOnRowTick = false;
    // 3xx slides the way its note's row set (toward the note), and once there toward higher periods: from above the target it lands at once.
    bool tonePortaKeepsDirection = false;
    // A panning envelope that has held at its sustain point stays there for good: a later key-off does not release it.
    bool panSustainHoldsForGood = false;
    // A note that takes a waiting instrument number takes only its samples; envelopes, fade-out and auto-vibrato stay the playing instrument's.
    bool waitingInstrumentGivesSamplesOnly = false;
    // Finetune acts in sixteenths of a semitone: its lowest three bits are not heard.
    bool finetuneInSixteenths = false;
    // Arpeggio goes by the ticks left in the row (speed - tick, mod 3): at speed 6 the y note comes before the x;
    // with 16 ticks left it plays the note itself, with 17 or more the y note.
    bool arpeggioCountsDown = false;
    // Arpeggio's x and y count from the note at or below the channel's pitch (a slid pitch rounds down), up to note 96 at most.
    bool arpeggioFromTheNoteBelow = false;
    // Around a delayed note the voice takes each tick's volume and pan (the playing note's envelopes and fade go on);
    // the row's instrument number resets the channel's state when the note starts, not on the row tick.
    bool noteDelayLetsVolumeThrough = false;
    // EDx on a row without a note plays the channel's note again tuned for the sample it now plays (after an instrument number).
    bool noteDelayRetunesItsNote = false;
    // Every note takes its sample's finetune, or (x - 8) x 16 from E5x beside it; the sample keeps its own, a tone
    // portamento's target is tuned as the channel is, and E5x without a note does nothing.
    bool finetuneComesWithTheNote = false;
    // The volume column's volume and pan slides (6x, 7x, Dx, Ex) act on the later ticks only, not on the row tick.
    bool volumeColumnSlidesAfterRowTick = false;
    // The voice's left and right volumes are the exact product of the volumes and the pan, rounded: volume v plays
    // at v / 64 of full (20 log10(v / 64) dB), where the intro's engine cuts the product and its pan split down.
    bool linearVoiceVolume = false;
    // The volume column's tone portamento (Fx) beside a note slides to it as 3xx does, instead of jumping there.
    bool volumeColumnPortaSlides = false;
    // A pattern break on a row with a pattern delay lands one row further than it names.
    bool breakAfterDelayOneRowFurther = false;
    // 3xx takes a new target only from a note of its own row, keeps it across plain notes, and forgets it once reached.
    bool tonePortaTargetUntilReached = false;
    // Tone portamento (3xx, 5xy, the volume column's Fx) takes a new target only from a note on its own row: a row
    // without one slides on to the last target, even after plain notes (the channel's first target is its note).
    bool tonePortaTargetFromItsNote = false;
    // Notes start where 9xx moved the channel's start (9xx with a note moves it twice, without once) until an instrument number.
    bool sampleOffsetAccumulates = false;
    // An instrument number without a note to start (alone, or with 3xx) swaps the playing sample for its own's loop at its next loop end.
    bool instrumentSwapsPlayingSample = false;
    // Slides up (1xx, E1x) stop at the Amiga period 113, slides down (2xx, E2x) at 856.
    bool amigaPeriodLimits = false;
    // With amigaPeriodLimits, the limits are B-3 of the channel's finetune (113 at the highest) and its C-1 (856 at
    // finetune 0), and B-3 is heard at the top one (453 / 4 at finetune 0, 113 above).
    bool finetunedPeriodLimits = false;
    // A tempo set by Fxx lasts from the tick after the one that sets it.
    bool tempoFromNextTick = false;
    // Finetune belongs to the channel: an instrument number loads its sample's, E5x sets it for the note of its own row and after.
    bool channelFinetune = false;
    // Notes of finetune 0 in ProTracker's five octaves take its own periods (the cells' values), not the formula's.
    bool amigaPeriodTable = false;
    // Notes of a finetune in ProTracker's five octaves take its periods: C-1 to B-1 of that finetune, doubled or
    // halved per octave to a quarter period, not the formula's.
    bool amigaTunedPeriods = false;
    // Vibrato (4xy, 6xy) lowers the pitch in the first half of its wave, raises it in the second.
    bool vibratoDownFirst = false;
    // 9xx on a row without a note only sets its memory: the next note starts from 0 unless its own row has 9xx.
    bool offsetWithoutNoteOnlyRemembered = false;
    // An XM envelope of one point that is on holds that point's value: a key-off leaves the note to its fade-out
    // (the intro's engine turns such an envelope off, and a key-off then silences the note).
    bool onePointEnvelopes = false;
    // A tick lasts the whole frames of 2.5 x rate / tempo (875 at 126 BPM and 44,100 Hz), where the intro's engine
    // takes them from a single-precision tempo (one frame fewer at 49, 63, 98 and 126 BPM).
    bool wholeTickFrames = false;
    // A voice's step is taken from its frequency with the fraction of a Hz kept, not cut to whole Hz (2.3 cents
    // flat at an XM's C-0 at 8363 Hz, less the higher the note).
    bool voiceFrequencyFraction = false;
    // With the Amiga frequency table, an XM note's period is FastTracker 2's: its table of eight finetunes a
    // semitone, weighed in between by the finetune's last four bits and cut down per octave as a whole number.
    bool ft2AmigaPeriods = false;
    // With linear frequencies, 1xx slides up to period 1 (about 64 times the C-4 speed); the intro's engine stops at 56.
    bool linearSlideUpToPeriodOne = false;
    // Kxx of 0 beside a note releases the playing note and starts none.
    bool keyOffZeroDropsNote = false;
    // The song starts at the tempo of the header's byte a later layout made the restart position (Song::headerTempo).
    bool headerTempo = false;
    // Fxx sets the speed to x's low nibble (0 changes nothing) and never a tempo, as the first Soundtrackers timed
    // their songs by the screen's refresh (the intro's engine: below 32 a speed, from 32 on a tempo).
    bool speedFromLowNibble = false;
    // Fxx sets only the speed, 32 and above as 31, and never a tempo: Startrekker timed its songs by the screen's
    // refresh and kept its speeds below 32.
    bool speedCappedAt31 = false;
    // Each repeat of a row that EEx repeats applies the row's fine slides (E1x, E2x, EAx, EBx) again.
    bool patternDelayRepeatsFineSlides = false;
    // One parameter memory per channel, as Scream Tracker 3 kept it: a command's non-zero parameter is remembered,
    // and the volume slides, pitch slides, tremor, arpeggio, retrigger and tremolo of parameter 0 take it.
    bool sharedEffectMemory = false;
    // Volume slides (Axy, and those of 5xy and 6xy) have fine forms: xF (x > 0) slides up x and Fy (y > 0) down y
    // on the row tick alone; x0 slides up x, any other xy down y, on the later ticks (F0 and 0F on the row tick too).
    bool volumeSlideFineForms = false;
    // Pitch slides (1xx, 2xx) have fine forms: Fx slides x x 4 and Ex slides x, on the row tick alone.
    bool pitchSlideFineForms = false;
    // Volume slides that act on the later ticks act on the row tick too (the header asks for it, or Scream Tracker 3.00 wrote it).
    bool volumeSlidesOnRowTick = false;
    // A slide up has no floor: the note stops when the period comes down to 0 (a new note starts again), and a
    // period below stopPeriodFloor sounds as that one.
    bool pitchTopStopsNote = false;
    // Of a row's pattern delays (EEx) the first non-zero one counts, by channel; the others do nothing.
    bool firstPatternDelayWins = false;
    // Notes start where the last 9xx put the channel's start (9xx sets it, with a note or without) until an instrument number.
    bool offsetKeptForLaterNotes = false;
    // A key-off note and ECx stop the note: nothing sounds until the channel's next note (a retrigger or a volume does not bring it back).
    bool noteCutStopsNote = false;
    // Each repeat of a row that EEx repeats starts with the row tick's slides again (fine ones, and those of the row
    // tick), not the later ticks' (the row's note is not started again).
    bool patternDelayRepeatsRowSlides = false;
    // Rxy's retrigger counts the ticks since the note last started, over rows and row ticks, not the row's ticks.
    bool retriggerCountsOn = false;
    // The tremolo goes half as deep (its wave x depth / 128), and the row tick applies it where it stands.
    bool tremoloHalfDepthOnEveryTick = false;
    // A note's period from its sample's C4 speed is the nearest to its equal-tempered pitch, not Scream Tracker 3's
    // table cut down (a few cents off on some notes): in the files Impulse Tracker wrote, as it played them.
    bool c4SpeedPeriodsEqualTempered = false;
    // A note from a sample's C4 speed sounds at that speed x 2^((note - 48) / 12) in whole Hz, as Impulse Tracker
    // played it, not at its period's frequency (a linear period is off the note by up to half a unit, a classic one
    // by its rounding to a whole period); slides, vibrato and arpeggio move the pitch from there in the periods' units.
    bool exactNoteFrequencies = false;
    // The song has one pattern loop (start and count), whichever channel sets it; a finished loop moves its start
    // to the row after it.
    bool patternLoopShared = false;
    // Of a row's pattern delays the first counts, SE0 too (under firstPatternDelayWins): a later SEx on the row does nothing.
    bool patternDelayZeroCounts = false;
    // The global volume runs 0..128 (Vxx sets it as written, Wxy slides it in those steps, with fine forms xF and Fy
    // on the row tick, and a memory per channel), where the intro's engine has 0..64 and one memory.
    bool globalVolumeOf128 = false;
    // The volume column's volume slides (fine and plain, up and down) share one memory: a value of 0 takes the last
    // non-zero one of any of them.
    bool volumeColumnSlideMemory = false;
    // The pitch slides up and down share one memory; tone portamento shares it too unless the header asks for
    // compatible Gxx (the volume column's slides and portamento use the same ones).
    bool pitchSlidesShareMemory = false;
    // A stereo sample plays its left channel on the left and its right channel on the right, each at that side's
    // volume; the intro's engine plays its left channel alone.
    bool stereoSamples = false;
    // In a file whose header asks for mono, a channel the pan table gives a pan of its own keeps it (the others
    // play in the centre); the intro's engine centres every channel.
    bool monoKeepsGivenPans = false;
    // Qxy retriggers only a note that still sounds: once its sample has played to its end, nothing.
    bool retriggerNeedsASoundingNote = false;
    // Vibrato (Hxy, Uxy, Kxy) moves on every tick, the row tick too, half as deep and up in pitch first (its ramp
    // down over the cycle), unless the
    // header asks for old effects (then as the other trackers played it).
    bool vibratoOnEveryTickFiner = false;
    // An IT's resonant low-pass filter plays: the instruments' cutoff and resonance, Zxx and SFx, the filter envelope.
    bool resonantFilter = false;
    // SCx stops the note as a note cut does, and an instrument number without a note on a channel whose note was cut
    // plays the channel's last note again from its start.
    bool instrumentRestartsACutNote = false;
    // A channel's new note may leave its old one playing on in a background voice, by the old note's new note action
    // (its instrument's, or S73-S76's), with the duplicate checks of the instrument and S70-S72 acting on those notes.
    bool newNoteActions = false;
    // A note that its instrument's note-sample table maps to no sample is no note: the playing one goes on (the
    // cell's instrument and the rest of the cell still act).
    bool unmappedNoteIgnored = false;
    // Oxx acts only beside a note (without one it is remembered), from SAx's x x 65536 on; past the sample's end
    // the note starts at 0, or at the end with the header's old effects.
    bool impulseSampleOffset = false;
    // T0x and T1x slide the tempo down or up by x on each tick after the row tick (T00, T10: the channel's last x).
    bool tempoSlides = false;
    // A channel in surround (the header's pan 100, S91; S90 ends it) plays in the centre with its right side
    // inverted, as the peers play it; a pan of its own (Xxx, S8x, the volume column's, a sample's) ends it.
    bool surroundInverted = false;
    // SD0 delays the note one tick, as SD1 does.
    bool noteDelayZeroIsOne = false;
    // An instrument number beside a tone portamento is taken: the playing note goes on at once with the sample it
    // names, from where it is (tuned for the new sample's C5 speed), and takes its volume; one naming no sample
    // stops the note.
    bool tonePortaTakesNewSample = false;
    // An instrument number without a note goes on at once with the sample it names for the playing note, from where
    // the note is; one that names no sample stops the note.
    bool instrumentAloneTakesItsSample = false;
    // In instrument mode an instrument number past the song's last instrument leaves the playing note as it is,
    // where the intro's engine stops it; a note with it, or after it with no number, starts nothing.
    bool missingInstrumentIgnored = false;
    // In instrument mode an instrument number alone naming another instrument than the channel's starts the
    // channel's note again with it, from the sample's start, while a note plays.
    bool instrumentChangeReplaysNote = false;
    // Yxy swings the pan around the channel's on every tick, x fast over a cycle of 256 positions, y deep (up to 15 x
    // 8 of the 256 pan steps), by S5x's waveform.
    bool panbrello = false;
    // The vibrato's wave as Impulse Tracker's: its ramp (S31) falls from its top over each half of the cycle, where the
    // intro's engine's (E41) rises from 0 (up in pitch over the cycle with the header's old effects, down without),
    // and its depth keeps the bits the intro's engine cuts (wave x depth / 32, not / 128 x 4).
    bool impulseVibratoWave = false;
    // Pxy slides the pan in steps of 4 (of 0..255: Impulse Tracker's 0..64), its fine forms (right F, left F) once on
    // the row tick; a surround channel's pan slide ends its surround.
    bool panSlideOf64Steps = false;
    // Without the header's old effects, Ixy sounds x ticks and is silent y (0 as 1), where the intro's engine (and the
    // old effects) take x + 1 and y + 1.
    bool tremorOfItsLengths = false;
};

// Sets of formats and of writers, a bit for each value.
using FormatSet = uint32_t;
using WriterSet = uint32_t;
constexpr FormatSet formatBit(ModuleFormat format) { return FormatSet(1) << unsigned(format); }
constexpr WriterSet writerBit(Writer writer) { return WriterSet(1) << unsigned(writer); }
constexpr WriterSet anyWriter = ~WriterSet(0);

// One row of the rule table: under `tracker` the switch is on for a file of
// one of `formats` that one of `writers` wrote; under `intro` never.
struct PlaybackRule {
    bool PlaybackRules::*rule;
    const char* name; // the field's name
    FormatSet formats;
    WriterSet writers;
};
// Every switch of PlaybackRules, once each.
extern const PlaybackRule playbackRuleTable[];
extern const int playbackRuleCount;

// The switches of a rule set for a file of `format` that `writer` wrote.
PlaybackRules playbackRules(RuleSet set, ModuleFormat format, Writer writer = Writer::unknown);
// "intro" or "tracker".
const char* ruleSetName(RuleSet set);
