// The replay engine's per-channel state. Periods are in linear units or
// classic periods, by the song's flags (replay.h); volumes are 0..maxVolume;
// envelope values carry envelopeFractionBits fraction bits.
#pragma once

#include <cstdint>

struct Voice;

// Channel volumes, the global volume and volume-envelope values run 0..maxVolume.
constexpr int32_t maxVolume = 64;
// Channel pans run 0..maxPan with panCentre in the middle; the panning
// envelope's values run 0..64 with panEnvelopeCentre as no change.
constexpr int32_t maxPan = 255, panCentre = 128, panEnvelopeCentre = 32;
// The fade-out volume of a note; it falls toward 0 once the key is released.
constexpr int32_t fullFadeVolume = 65536;
// Fraction bits of an envelope's fixed-point value and step.
constexpr int envelopeFractionBits = 16;

enum : uint8_t {
    UPDATE_FREQUENCY = 0x01,
    UPDATE_VOLUME = 0x02,
    UPDATE_PAN = 0x04,
    UPDATE_TRIGGER = 0x08,
    UPDATE_REWIND = 0x20,
    UPDATE_FILTER = 0x40, // an IT's filter settings changed (music/replay/filter.h)
};

// One periodic modulator of a channel: the vibrato, the tremolo, or the
// instrument's auto-vibrato. Each moves its position by `speed` on the ticks
// it advances and wraps it into its cycle (replay.h).
struct Oscillator {
    int32_t position;      // within its cycle: waveCycle for vibrato and tremolo, autoVibratoCycle (replay.h)
    uint8_t speed;         // added to the position each tick it advances
    uint8_t depth;
    // Vibrato, tremolo: the nibble of E4x or E7x, the wave's shape in bits 0
    // and 1; from 4 on a new instrument keeps the position (below 4 it
    // restarts at 0). Auto-vibrato: the instrument's vibrato type.
    uint8_t waveform;
    int32_t sweepPosition; // auto-vibrato: ticks of its sweep so far, 0..the instrument's sweep
};

// Where an envelope of a channel is: a tick counter walks from point to
// point, the value between two points interpolated in fixed point.
struct EnvelopePosition {
    int32_t tick;
    int32_t point;         // the point that ends the current segment
    int32_t frac;          // the value, with envelopeFractionBits fraction bits
    int32_t value;         // 0..maxVolume (panning: panEnvelopeCentre in the middle) as the voice takes it
    int32_t step;          // per-tick increment of frac
    uint8_t done;          // 1 once the last point is reached: no more steps
};

// What the envelopes of an IT instrument's note play from tick to tick
// (under impulseEnvelopes: envelope.cpp), kept apart from the other
// formats' envelopes: a note that goes on in the background keeps one too.
// Each envelope's `tick` is its position and `frac` its value with
// envelopeFractionBits fraction bits (volume 0..64, pan and pitch -32..32).
enum : uint8_t { IMPULSE_VOLUME_ON = 1, IMPULSE_PAN_ON = 2, IMPULSE_PITCH_ON = 4 };
struct ImpulseNoteState {
    EnvelopePosition volume, pan, pitch;
    int32_t fade;              // fullFadeVolume down to 0 while `fading`
    uint8_t envelopesOn;       // IMPULSE_*_ON: the instrument's at each note, then S77-S7C
    uint8_t fading;            // the fade-out runs (a released or ended envelope, a note fade)
    uint8_t released;          // a tick has seen the key released (the release starts the fade-out once)
    uint8_t playing;           // a note of an IT instrument started: the voice takes its volume and pan from here
    uint8_t ended;             // the note is over: its fade reached 0, or its volume envelope ended at 0
    uint8_t instrument;        // 0-based: the instrument whose note it is (carry goes on only within one)
    // What the pitch envelope gives: the pitch's offset in linear periods
    // (768 an octave, up positive), or in filter mode its value for the
    // filter, -32..32 with envelopeFractionBits fraction bits (0 without one).
    int32_t pitchShift;
    int32_t filterEnvelope;
    uint8_t filterEnvelopeOn;
    // The note's random variations (impulsePanning) while it plays: the
    // volume's in percent of it (-100..100), the pan's added to the
    // channel's (0..maxPan).
    int16_t volumeSwing, panSwing;
    // The pan the note took (notePan, set when it is not the channel's own
    // pan channelPan): the next note goes back to channelPan while the pan
    // is still notePan (impulsePanning).
    int16_t channelPan, notePan;
    uint8_t notePanned, channelSurround;
};

struct Channel {
    uint8_t note;              // 0-based, 0..95
    uint8_t updateFlags;
    Voice* voice;
    int32_t period;
    int32_t volume;
    int32_t pan;               // 0..maxPan, panCentre in the middle
    int32_t volumeDelta;       // this tick only
    int32_t periodDelta;       // this tick only
    EnvelopePosition volEnv;
    EnvelopePosition panEnv;
    int32_t fadeVolume;        // fullFadeVolume down to 0
    Oscillator autoVibrato;    // speed, depth and waveform follow the instrument's, every tick
    uint8_t keyOff;
    uint8_t instrument;        // 0-based
    uint8_t realNote;          // note + relative note, 8-bit
    int32_t notePeriod;
    // Under exactNoteFrequencies, the note's own frequency in Hz (not cut to
    // whole Hz) and the period it sounds at (notePeriod when it was set):
    // channelFrequency moves from this pair. A frequency of 0: none (the
    // period's own).
    int32_t exactPeriod;
    double exactFrequency;
    uint8_t lastEffect;
    int32_t offsetMemory;
    uint8_t portaDownMemory, portaUpMemory;
    uint8_t xFineDownMemory, xFineUpMemory;
    uint8_t volSlideMemory;
    uint8_t panSlideMemory;
    uint8_t retrigVolumeCommand, retrigInterval;
    uint8_t globalVolumeSlideMemory; // Wxy's, per channel (globalVolumeOf128)
    uint8_t retrigTicks;       // ticks since the note last started (retriggerCountsOn)
    int32_t portaTarget;
    uint8_t portaSpeed;
    Oscillator vibrato;
    Oscillator tremolo;
    uint8_t tremorPos, tremorOn, tremorOff;
    int32_t loopRow, loopCount;
    uint8_t fineVolSlideMemory;
    uint8_t finePortaUpMemory, finePortaDownMemory;
    uint8_t fineVolDownMemory; // EBx's own memory under the tracker's rules
    uint8_t tremorMuted;       // a tremor left the voice silent (tracker rules)
    uint8_t glissandoOn;       // E31 (tracker rules)
    uint8_t nextInstrument;    // 1-based, 0 none: given beside a key-off, taken at the next note (tracker rules)
    uint32_t sampleStart;      // where notes start, as 9xx moved it (the tracker's rules for MOD files)
    int8_t finetune;           // the channel's own finetune (the tracker's rules for MOD files)
    uint8_t sampleInstrument;  // 1-based, 0 the channel's own: whose samples its notes play (tracker rules)
    int8_t portaDirection;     // 3xx's way: -1 to lower periods, 1 to higher, 0 none (tracker rules)
    uint8_t vibratoFine;       // 1: the last vibrato was a fine one (a quarter of the depth)
    uint8_t sharedMemory;      // the last non-zero parameter (sharedEffectMemory)
    uint8_t stopped;           // 1: the note was stopped; the channel plays nothing until its next note (stopNote)
    uint8_t channelVolume;     // an IT's channel volume, 0..64 (its header's, then Mxx and Nxy); read for ITs only
    uint8_t channelVolumeSlideMemory;
    uint8_t volumeColumnSlideMemory; // the volume column's last non-zero slide value (volumeColumnSlideMemory)
    uint8_t highOffset;        // SAx's x (impulseSampleOffset)
    uint8_t tempoSlideMemory;  // the last T0x or T1x of x > 0
    uint8_t surround;          // 1: in surround (surroundInverted)
    uint8_t missingInstrument; // 1: its last instrument number named none (missingInstrumentIgnored)
    Oscillator panbrello;      // Yxy's position (-128..127), speed, depth and S5x's waveform
    int32_t panDelta;          // this tick only: the panbrello's offset of the pan
    uint32_t panbrelloRandom;  // the random waveform's state
    ImpulseNoteState impulseNote; // an IT instrument's note under impulseEnvelopes
    // An IT's filter (music/replay/filter.h): cutoff and resonance 0..127,
    // the parametric macro Z00..Z7F run (SFx), the filter envelope's value.
    uint8_t filterCutoff = 127, filterResonance = 0;
    uint8_t macroSelect = 0;
    int16_t filterEnvelope = 256;
    uint8_t newNoteAction;     // what the note does when the channel's next note starts: NNA_ (song.h), from its instrument or S73-S76
    uint8_t playingNote;       // the note it plays (Channel::note when it started: a delayed note takes `note` on the row tick)
};

// The channels a song plays at most (an IT's 64; the other formats have 32).
constexpr int channelLimit = 64;
