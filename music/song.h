// The song model: one loaded XM module and the mixer's voices.
// Sample data is signed 16-bit; play positions and steps are fixed point with
// 32 integer and 32 fraction bits; volumes and pans of a voice are 0..255.
// Every record of a song is allocated zero-filled and belongs to the song.
#pragma once

#include <cstdint>
#include "music/replay/channel.h"
#include "music/rules.h"

// Output frames per second the player renders unless a song is given another
// rate (Song::rate): the intro's rate, and the rate of every byte-for-byte test.
constexpr int32_t mixRate = 44100;
// The rates a song may be rendered at, in frames a second.
constexpr int32_t minRate = 8000;
constexpr int32_t maxRate = 192000;
// Frames of a volume ramp at `rate`: rampFramesAtMixRate at mixRate, the
// same time at the others (23 at 8,000 Hz, 557 at 192,000 Hz).
constexpr int32_t rampFramesAtMixRate = 128;
constexpr int32_t rampLengthAt(int32_t rate) { return int32_t(int64_t(rate) * rampFramesAtMixRate / mixRate); }

// Which inner loops mix and convert (music/mixer.h). Every path gives the
// same bytes.
enum class MixerPath { portable, sse2, avx2 };

struct SongPlayback;
struct OutputDevice;
struct Song;
using TickHandler = void (*)(Song* song);
// Writes `bytes` bytes of plain (not delta-coded) values of `bits` bits into
// `destination` for sample `sample` of instrument `instrument` (both 0-based).
using SampleProvider = void (*)(void* destination, uint32_t bytes, int bits, int instrument, int sample);

// NoteCell::note: 0 none, 1..noteCount the notes of eight octaves,
// NOTE_KEY_OFF, NOTE_CUT (an IT's note cut: the note stops at once) and
// NOTE_FADE (an IT's note fade: the fade-out starts, the key stays down; a
// key-off under the intro's rules).
constexpr int noteCount = 96;
enum : uint8_t { NOTE_FADE = 253, NOTE_CUT = 254, NOTE_KEY_OFF = 255 };

// NoteCell::effect, by the effect's letter: 0-9 and A-F as written, then G =
// 0x10 on to Z = 0x23; the letters not named here do nothing.
enum : uint8_t {
    EFFECT_ARPEGGIO = 0x0,
    EFFECT_PORTA_UP = 0x1,
    EFFECT_PORTA_DOWN = 0x2,
    EFFECT_TONE_PORTA = 0x3,
    EFFECT_VIBRATO = 0x4,
    EFFECT_TONE_PORTA_VOLUME_SLIDE = 0x5,
    EFFECT_VIBRATO_VOLUME_SLIDE = 0x6,
    EFFECT_TREMOLO = 0x7,
    EFFECT_SET_PANNING = 0x8,
    EFFECT_SAMPLE_OFFSET = 0x9,
    EFFECT_VOLUME_SLIDE = 0xA,
    EFFECT_POSITION_JUMP = 0xB,
    EFFECT_SET_VOLUME = 0xC,
    EFFECT_PATTERN_BREAK = 0xD,
    EFFECT_EXTENDED = 0xE, // the parameter's high nibble picks an EXTENDED_ effect
    EFFECT_SPEED_TEMPO = 0xF,
    EFFECT_GLOBAL_VOLUME = 0x10,       // G
    EFFECT_GLOBAL_VOLUME_SLIDE = 0x11, // H
    EFFECT_KEY_OFF = 0x14,             // K
    EFFECT_ENVELOPE_POSITION = 0x15,   // L
    EFFECT_PANNING_SLIDE = 0x19,       // P
    EFFECT_MULTI_RETRIGGER = 0x1B,     // R
    EFFECT_TREMOR = 0x1D,              // T
    EFFECT_EXTRA_FINE_PORTA = 0x21,    // X
    EFFECT_LETTER_COUNT = 36,          // 0 to Z: the effects an XM cell can name
    // Effects of other formats, which no XM letter names (an XM cell's
    // effect from EFFECT_LETTER_COUNT on is read as none).
    EFFECT_FINE_VIBRATO = 36,          // an S3M's U: vibrato of a quarter of the depth
    EFFECT_ARPEGGIO_AGAIN = 37,        // an S3M's J00: the arpeggio of the channel's shared memory (sharedEffectMemory)
    EFFECT_EXTENDED_AGAIN = 38,        // an S3M's S00: the S command of the channel's shared memory (sharedEffectMemory)
    EFFECT_FINE_PATTERN_DELAY = 39,    // an S3M's S6x: the row's every repeat lasts x ticks more (the channels' x add up)
    EFFECT_SET_SPEED = 40,             // an S3M's Axx of 32 and more: that speed (Fxx would set the tempo)
    EFFECT_CHANNEL_VOLUME = 41,        // an IT's Mxx: the channel's volume, 0..64 (Channel::channelVolume)
    EFFECT_CHANNEL_VOLUME_SLIDE = 42,  // an IT's Nxy: slides it as Dxy slides the volume (fine forms xF and Fy)
    EFFECT_NOTE_ACTION = 43,           // an IT's S7x by x: past-note actions (0..6) and envelope switches (7..C)
    EFFECT_MIDI_MACRO = 44,            // an IT's Zxx: a MIDI macro, of which the filter's messages act (music/replay/filter.h)
    EFFECT_SELECT_MACRO = 45,          // an IT's SFx: Z00..Z7F run parametric macro x
    EFFECT_HIGH_OFFSET = 46,           // an IT's SAx: Oxx's offsets start at x x 65536 (impulseSampleOffset)
    EFFECT_TEMPO_SLIDE = 47,           // an IT's T0x and T1x (parameter as written): the tempo down or up by x on the later ticks
    EFFECT_SOUND_CONTROL = 48,         // an IT's S9x by x: S91 surround on, S90 off (surroundInverted)
    EFFECT_PANBRELLO = 49,             // an IT's Yxy: the pan swings x fast, y deep (panbrello)
    EFFECT_PANBRELLO_WAVEFORM = 50,    // an IT's S5x: the panbrello's waveform x (0 sine, 1 ramp down, 2 square, 3 random)
    EFFECT_LETTERS = 51,               // the size of the effect tables
};

// The E effects, by the parameter's high nibble (the low one is their value).
enum : uint8_t {
    EXTENDED_FINE_PORTA_UP = 0x1,
    EXTENDED_FINE_PORTA_DOWN = 0x2,
    EXTENDED_GLISSANDO = 0x3,
    EXTENDED_VIBRATO_WAVEFORM = 0x4,
    EXTENDED_SET_FINETUNE = 0x5,
    EXTENDED_PATTERN_LOOP = 0x6,
    EXTENDED_TREMOLO_WAVEFORM = 0x7,
    EXTENDED_COARSE_PANNING = 0x8,
    EXTENDED_RETRIGGER = 0x9,
    EXTENDED_FINE_VOLUME_UP = 0xA,
    EXTENDED_FINE_VOLUME_DOWN = 0xB,
    EXTENDED_NOTE_CUT = 0xC,
    EXTENDED_NOTE_DELAY = 0xD,
    EXTENDED_PATTERN_DELAY = 0xE,
};

// NoteCell::volumeColumn: the high nibble picks the command, the low one is
// its value. The bytes 0x10 to 0x50 set the volume to byte - 0x10 (0..64);
// 0x01..0x0F and 0x51..0x5F do nothing.
enum : uint8_t {
    VOLUME_SET_FIRST = 0x1,           // 0x10..0x1F, the first of the set-volume commands
    VOLUME_SET_LAST = 0x5,            // 0x50 alone (volume 64)
    VOLUME_SLIDE_DOWN = 0x6,          // every tick
    VOLUME_SLIDE_UP = 0x7,            // every tick
    VOLUME_FINE_SLIDE_DOWN = 0x8,     // the row tick
    VOLUME_FINE_SLIDE_UP = 0x9,       // the row tick
    VOLUME_VIBRATO_SPEED = 0xA,
    VOLUME_VIBRATO = 0xB,             // sets the depth; vibrates on the later ticks
    VOLUME_SET_PANNING = 0xC,         // pan = value x 16
    VOLUME_PANNING_SLIDE_LEFT = 0xD,
    VOLUME_PANNING_SLIDE_RIGHT = 0xE,
    VOLUME_TONE_PORTA = 0xF,          // speed = value x 16
    VOLUME_COMMANDS = 16,             // the size of the volume column's tables
};
// The byte that sets volume 0, and the one that sets the highest volume.
constexpr uint8_t volumeColumnZeroVolume = 0x10, volumeColumnFullVolume = 0x50;
// A volume-column byte of a command and its value.
constexpr uint8_t volumeColumnByte(uint8_t command, int value) { return uint8_t(command << 4 | (value & 15)); }

#pragma pack(push, 1)
struct NoteCell {
    uint8_t note;          // 0 none, 1..noteCount note, NOTE_KEY_OFF, NOTE_CUT, NOTE_FADE
    uint8_t instrument;    // 0 none, 1..128
    uint8_t volumeColumn;
    uint8_t effect;
    uint8_t effectParam;
};
#pragma pack(pop)
static_assert(sizeof(NoteCell) == 5, "cells are stored packed");

struct Pattern {
    int32_t rowCount;
    NoteCell* cells;       // rowCount x channelCount, row-major
};

struct EnvelopePoint {
    uint16_t pointTick;
    uint16_t pointValue;   // 0..maxVolume
};
// The points an envelope holds at most.
constexpr int maxEnvelopePoints = 12;

// Sample::loopMode.
enum : uint8_t {
    LOOP_NONE = 1,     // plays once; the loop fields span the whole sample
    LOOP_FORWARD = 2,  // jumps back from the loop end to the loop start
    LOOP_PINGPONG = 4, // turns at both ends of the loop
};

struct Sample {
    int16_t* data;         // length values, then 8 zero values; loop guard at loopStart + loopLength
    uint32_t length;       // in values
    uint32_t loopStart;    // in values
    uint32_t loopLength;   // in values; == length without loop; never 0 when there is data
    uint8_t volume;        // 0..maxVolume
    int8_t finetune;
    int32_t panning;       // 0..255, or sampleWithoutPan
    uint8_t bits;          // 16 after loading
    uint8_t loopMode;      // LOOP_NONE, LOOP_FORWARD, LOOP_PINGPONG; 0 only for emptySample
    int8_t relativeNote;
    // The frequency of its C-4 in Hz (an S3M's sample): its notes' periods
    // are from it (music/replay/replay.h). 0: from the song's frequency table.
    uint32_t c4Speed;
    // Impulse Tracker's sample settings (an IT's samples; 0 for the others):
    // the sustain loop, played until the key is released (its start and
    // length in values, its mode LOOP_FORWARD or LOOP_PINGPONG; 0 none), and
    // the sample's global volume, 0..64.
    uint32_t sustainStart, sustainLength;
    uint8_t sustainMode;
    uint8_t globalVolume;
    // Its own vibrato (an IT's): speed, depth and rate 0..64, waveform 0
    // sine, 1 ramp down, 2 square, 3 random.
    uint8_t vibratoSpeed, vibratoDepth, vibratoRate, vibratoType;
    // For the mixer, a short forward loop unrolled: its values from loopStart
    // repeated to unrolledLength values (a whole number of loop lengths),
    // then the guard (the loop start's value) and 7 zeros. Null when there
    // is none; the sound is the same either way, the copy only makes the
    // mixer's runs longer.
    int16_t* unrolled;
    uint32_t unrolledLength;
    // A stereo sample's right channel: a sample of the same length and loops
    // with its own values (and unrolled copy), which the mixer plays on the
    // right while this one's values play on the left. Null: mono.
    Sample* right;
    // An IT's sample with a sustain loop: `sustained` is the sample as it
    // plays while the key is down, a copy of its values up to the sustain
    // loop's end whose loop is the sustain loop (with its own guard), and in
    // that copy `released` names the sample it goes on in once the key is
    // released, from where it is. Null for every other sample.
    Sample* sustained;
    const Sample* released;
    char name[27];         // as the file has it, up to 22 bytes (26 in an IT), NUL-ended
};

// Sample::panning of a sample that carries no pan: a note of it leaves the
// channel's pan as it is (an S3M's samples; the song's channels have pans).
constexpr int32_t sampleWithoutPan = -1;

// An instrument holds up to 255 samples (a note map byte names 0..255; the
// last number is always empty). The first 16 sit in `samples`, any others in
// `moreSamples`; instrumentSample() reads both.
constexpr int instrumentSampleSlots = 16;
constexpr int maxInstrumentSamples = 255;

// Instrument::volumeEnvelopeFlags and panningEnvelopeFlags, as the file stores them.
enum : uint8_t {
    ENVELOPE_ON = 1,
    ENVELOPE_SUSTAIN = 2, // holds at the sustain point until the key is released
    ENVELOPE_LOOP = 4,    // jumps from the loop end point back to the loop start point
};

struct ImpulseInstrument;

struct Instrument {
    int32_t sampleCount;   // 0..255
    Sample* samples[instrumentSampleSlots]; // the first 16; slots from sampleCount on are &emptySample
    uint8_t keymap[noteCount]; // sample number per note, as stored
    EnvelopePoint volumeEnvelope[maxEnvelopePoints];
    EnvelopePoint panningEnvelope[maxEnvelopePoints];
    uint8_t volumePointCount, panningPointCount;
    uint8_t volumeSustainPoint, volumeLoopStart, volumeLoopEnd;
    uint8_t panningSustainPoint, panningLoopStart, panningLoopEnd;
    uint8_t volumeEnvelopeFlags, panningEnvelopeFlags; // ENVELOPE_ON, _SUSTAIN, _LOOP
    uint8_t vibratoType, vibratoSweep, vibratoDepth, vibratoRate;
    uint16_t fadeout;      // per tick, twice the file's value
    bool adlib;            // an S3M's AdLib (FM) instrument: no sample, plays nothing
    Sample** moreSamples;  // samples 16..sampleCount-1 (sampleCount - 16 entries); null for 16 or fewer
    // An IT instrument's samples are the song's (Song::sharedSamples): the
    // instrument names them and owns none.
    bool samplesShared;
    // What an IT instrument holds beyond the fields above; null for the
    // other formats and for an IT of samples alone.
    ImpulseInstrument* impulse;
    char name[27];         // as the file has it, up to 22 bytes (26 in an IT), NUL-ended
};

// An IT instrument as the file has it (the fields above hold what the
// intro's rules play of its envelopes: up to maxEnvelopePoints points, the
// sustain loop's start as the sustain point; the tracker's rules play these).
constexpr int impulseEnvelopePoints = 25, impulseNotes = 120;
// The engine's note e (0-based) is an IT's note e + impulseNoteOffset: IT's
// C-5, which plays at the sample's C5 speed, is the engine's C-4.
constexpr int impulseNoteOffset = 12;
// ImpulseEnvelope::flags: ENVELOPE_ON, then these.
enum : uint8_t {
    IMPULSE_ENVELOPE_LOOP = 2,
    IMPULSE_ENVELOPE_SUSTAIN_LOOP = 4,
    IMPULSE_ENVELOPE_CARRY = 8,   // a new note goes on from where the last one's envelope stood
    IMPULSE_ENVELOPE_FILTER = 128, // the pitch envelope steers the filter's cutoff instead
};
struct ImpulseEnvelope {
    uint8_t flags, pointCount, loopStart, loopEnd, sustainStart, sustainEnd; // points numbered from 0
    int8_t values[impulseEnvelopePoints];   // volume 0..64; pan and pitch -32..32
    uint16_t ticks[impulseEnvelopePoints];  // rising
};
// New note actions, and the duplicate checks' types and actions.
enum : uint8_t { NNA_CUT, NNA_CONTINUE, NNA_OFF, NNA_FADE };
enum : uint8_t { DUPLICATE_OFF, DUPLICATE_NOTE, DUPLICATE_SAMPLE, DUPLICATE_INSTRUMENT };
enum : uint8_t { DUPLICATE_CUT, DUPLICATE_NOTE_OFF, DUPLICATE_FADE };
constexpr int impulseNoPan = -1, impulseNoFilter = -1;
struct ImpulseInstrument {
    uint8_t newNoteAction, duplicateCheck, duplicateAction;
    uint16_t fadeout;            // subtracted per tick from a fade that starts at 1024
    int8_t pitchPanSeparation;   // -32..32
    uint8_t pitchPanCentre;      // a note 0..119 (C-0..B-9)
    uint8_t globalVolume;        // 0..128
    int16_t defaultPan;          // 0..64, or impulseNoPan
    uint8_t randomVolume;        // percent
    uint8_t randomPan;           // 0..64
    int16_t cutoff, resonance;   // 0..127, or impulseNoFilter
    uint8_t noteNote[impulseNotes];   // by note 0..119: the note it plays
    uint8_t noteSample[impulseNotes]; // and the sample, 1-based (0 none; past the song's samples an empty one)
    ImpulseEnvelope volume, pan, pitch;
};

// A voice's volumes and pans run 0..maxVoiceVolume and its gain is volume /
// maxVoiceVolume; the mixer's applied volumes carry appliedVolumeScale steps
// per volume.
constexpr int32_t maxVoiceVolume = 255, appliedVolumeScale = 256;

// Voice::direction.
enum : int32_t { DIRECTION_FORWARD = 1, DIRECTION_BACKWARD = 2 };

struct Voice {
    int32_t index;
    int32_t volume;            // 0..maxVoiceVolume
    float exactVolume;         // the volume before it is cut to a whole number (linearVoiceVolume)
    int32_t pan;               // 0..maxVoiceVolume: left to right
    uint32_t startOffset;
    const Sample* sample;      // null: silent
    int32_t volumeLeft;        // targets 0..maxVoiceVolume
    int32_t volumeRight;
    uint32_t position;         // 32.32 play position
    uint32_t positionFraction;
    uint32_t stepFraction;     // 32.32 step per output frame
    uint32_t stepWhole;
    int32_t direction;         // DIRECTION_FORWARD; DIRECTION_BACKWARD only inside a ping-pong loop
    int32_t rampTargetLeft, rampTargetRight;
    int32_t currentLeft, currentRight; // applied volume x appliedVolumeScale, 0..65280
    float rampStepLeft, rampStepRight; // gain change per frame
    int32_t rampFramesLeft;
    const Sample* nextSample;  // takes over at the next loop end or sample end (its loop only); null: none
    int32_t rampLength;        // frames a volume ramp lasts at the song's rate; 0: rampFramesAtMixRate
    // The resonant low-pass filter of an IT's channel (music/replay/filter.h),
    // on the resampled values before the gains: y = a x + b y1 + c y2, with
    // y1 and y2 the last two outputs (kept within +-filterOutputLimit). A
    // voice without it (filtered 0) is mixed as if these fields were not there.
    uint8_t filtered;
    double filterA, filterB, filterC;
    double filterY1, filterY2;
    double filterRightY1, filterRightY2; // a stereo sample's right channel's
};
// The filter's outputs are held within -filterOutputLimit..filterOutputLimit - 1
// (twice the 16-bit range), as Impulse Tracker's filter held them.
constexpr double filterOutputLimit = 65536.0;

// What an IT's header holds beyond the fields of Song (Song::impulse).
enum : uint16_t {
    IMPULSE_STEREO = 1,
    IMPULSE_INSTRUMENTS = 4,
    IMPULSE_LINEAR_SLIDES = 8,
    IMPULSE_OLD_EFFECTS = 16,
    IMPULSE_COMPATIBLE_GXX = 32,
};
// An IT's MIDI macros, where the file embeds them: the parametric ones SF0..SFF
// that Z00..Z7F run, and the fixed ones of Z80..ZFF, each NUL-ended.
constexpr int impulseMacroLength = 32;
struct ImpulseMacros {
    char parametric[16][impulseMacroLength + 1];
    char fixed[128][impulseMacroLength + 1];
};
constexpr uint8_t impulseSurroundPan = 100;
struct ImpulseSong {
    uint16_t flags;                 // IMPULSE_ bits, as the file stores them
    uint16_t createdWith, compatibleWith; // the tracker versions of the header (0x0214: 2.14)
    uint8_t mixVolume;              // 0..128
    uint8_t globalVolume;           // the header's, 0..128 (Song::initialGlobalVolume is half of it)
    uint8_t panSeparation;          // 0..128
    uint8_t pitchWheelDepth;
    uint8_t channelVolumes[64];     // 0..64
    uint8_t channelPans[64];        // as stored: 0..64, 100 surround (impulseSurroundPan), +128 off
    int16_t storedChannels;         // 1 + the last channel any pattern names
    char* message;                  // the song message (lines ended by '\n'), NUL-ended; null without one
    ImpulseMacros* macros;          // the embedded macros; null: Impulse Tracker's own (music/replay/filter.h)
};

// Entries of a song's order list; with Song::ordersHaveSkipMarkers, an
// entry of orderSkipMarker is no pattern but a position the song passes over.
constexpr int orderListSize = 256;
constexpr uint8_t orderSkipMarker = 254;

// The voices of a song of c channels (c up to channelLimit): channel k's
// note in voice k or k + c (the other ramps the last note out), then the
// background notes' voices from 2c on. The mixer mixes entries 0 to
// Song::mixedVoices - 1.
constexpr int voiceCount = 256;
// The background notes a song holds at most: when all are playing, a new one
// takes the place of the quietest (of equally quiet ones the oldest).
constexpr int backgroundVoiceLimit = 128;

// A note that plays on after its channel's next note started (an IT's new
// note actions): its channel's state as it was then, which the envelopes,
// fade-out and auto-vibrato go on stepping every tick, with its voice
// (state.voice; null: the slot is free).
struct BackgroundNote {
    Channel state;
    int16_t channel;           // the channel it came from
    uint32_t started;          // Song::backgroundSerial when it went to the background
};

// Song::flags, as the file stores them.
enum : uint16_t {
    SONG_LINEAR_FREQUENCIES = 1, // linear periods (music/replay/replay.h); without it the classic period table
};

// Song::headerAsks.
enum : uint8_t {
    HEADER_FAST_VOLUME_SLIDES = 1, // volume slides also on the row tick (Scream Tracker 3.00's)
    HEADER_AMIGA_LIMITS = 2,       // pitch slides stop at the Amiga's period limits
    HEADER_MONO = 4,               // mono: the channels of no pan of their own play in the centre
};

struct Song {
    char title[29];        // the module's name as the file has it, up to 20 bytes (28 in an S3M), NUL-ended
    char trackerName[33];  // the program that wrote the file, as told from the file (music/writer.h), NUL-ended
    Pattern* patterns;
    Instrument* instruments;
    int32_t tickFramesLeft;
    int32_t samplesPerTick;
    int16_t songLength;
    int16_t restartPosition;
    int16_t channelCount;
    int32_t usedPatternCount;
    int32_t patternCount;
    int16_t instrumentCount;
    uint16_t flags;        // SONG_LINEAR_FREQUENCIES
    int16_t defaultSpeed;
    int16_t defaultBpm;
    int16_t headerTempo;   // a tempo only the tracker's rules play (a 15-sample MOD's tempo byte), 0: none
    uint8_t orders[orderListSize];
    bool ordersHaveSkipMarkers; // entries of orderSkipMarker are passed over, not played (an S3M's)
    uint8_t channelPans[channelLimit]; // each channel's pan at the start, 0..maxPan (an S3M's; 0 for the others)
    uint8_t headerAsks;    // HEADER_ bits: behaviours an S3M's header asks for
    // An IT's samples, which its instruments share; null for the others.
    Sample** sharedSamples;
    int32_t sharedSampleCount;
    ImpulseSong* impulse;  // an IT's header; null for the others
    uint32_t randomState;  // the random variations' generator (songRandom), from the same seed at each songReset
    uint8_t initialGlobalVolume;
    int32_t globalVolume;  // 0..maxVolume
    uint8_t globalVolumeSlideMemory;
    int32_t tick;
    int32_t speed;
    int32_t bpm;
    int32_t row;
    int32_t orderPosition;
    int32_t patternDelayTicks;
    int32_t fineDelayTicks;    // the current row's S6x ticks, added to each of its repeats
    int32_t rowRepeatTicks;    // ticks of each repeat of a row that a pattern delay repeats; 0: no delay
    int32_t nextRow;           // -1 none
    int32_t nextOrderPosition; // -1 none
    int32_t loopBreakRow;      // where the next pattern starts after a pattern loop (tracker rules)
    int32_t nextTickBpm;       // a tempo that waits for the next tick (tracker rules), 0: none
    int32_t tempoSlide;        // the current row's T0x and T1x: the tempo's change on each later tick, 0: none
    int32_t timeMs;
    TickHandler tickHandler;
    void* tickContext;         // the tick handler's own record, when it is not songUpdate; null otherwise
    SampleProvider sampleProvider;
    ModuleFormat format;       // what the file was
    Writer writer;             // who wrote it, as far as the file shows it (music/writer.h)
    PlaybackRules rules;       // chosen at load
    MixerPath mixerPath;       // chosen at load, read-only after
    int32_t rate = mixRate;    // output frames a second, minRate..maxRate (songSetRate, before a tick)
    // The song's flow alone (finding its length): the row tick plays only the
    // cells that steer it (steersFlow), the later ticks are only counted, and
    // no channel, voice or sample is touched.
    bool flowOnly = false;
    uint64_t flowChannels = 0; // with flowOnly, the channels that hold such cells (bit c: channel c): no other is looked at
    const OutputDevice* output; // the sound device songPlay opens (setOutputDevice); null: none
    SongPlayback* playback;        // the ring and the mixing thread from songPlay to songStop, else null
    int32_t heardLead;             // playbackSetHeardLead's frames, kept for the next songPlay
    // The replay state: the mixer's voices (0..mixedVoices - 1 mixed) and
    // the engine's channels, set up by songReset.
    Voice voices[voiceCount];
    Channel channels[channelLimit];
    int32_t mixedVoices;
    // Under newNoteActions, backgroundVoiceLimit slots (else null); those in
    // use lie below backgroundSpan.
    BackgroundNote* background;
    int32_t backgroundSpan;
    uint32_t backgroundSerial;
};
static_assert(2 * channelLimit + backgroundVoiceLimit <= voiceCount, "every channel's pair and the background fit the voices");

// Shared all-zero stand-ins for missing samples and instruments; never
// written (read-only memory). The slots that hold the empty sample are
// Sample* for the samples they stand in for: noSample() is it as one.
extern const Sample emptySample;
extern const Instrument emptyInstrument;
inline Sample* noSample() { return const_cast<Sample*>(&emptySample); }

// Sample `number` of an instrument, or emptySample when it has no such sample.
inline Sample* instrumentSample(const Instrument* ins, unsigned number) {
    if (number >= unsigned(ins->sampleCount)) return noSample();
    Sample* s = number < unsigned(instrumentSampleSlots) ? ins->samples[number] : ins->moreSamples[number - instrumentSampleSlots];
    return s ? s : noSample();
}
