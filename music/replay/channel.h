// The replay engine's per-channel state. Periods are in linear units (64 per
// semitone) or classic periods (13.375 x 2^((132 - n) / 12)), by the song's flags; volumes are
// 0..64; envelope fractions carry 16 fraction bits.
#pragma once

#include <cstdint>

struct Voice;

enum : uint8_t {
    UPDATE_FREQUENCY = 0x01,
    UPDATE_VOLUME = 0x02,
    UPDATE_PAN = 0x04,
    UPDATE_TRIGGER = 0x08,
    UPDATE_REWIND = 0x20,
};

struct Channel {
    uint8_t note;              // 0-based, 0..95
    uint8_t updateFlags;
    Voice* voice;
    int32_t period;
    int32_t volume;
    int32_t pan;               // 0..255, 128 centre
    int32_t volumeDelta;       // this tick only
    int32_t periodDelta;       // this tick only
    int32_t volEnvTick, volEnvPoint, volEnvFrac, volEnvValue, volEnvStep;
    uint8_t volEnvDone;
    int32_t panEnvTick, panEnvPoint, panEnvFrac, panEnvValue, panEnvStep;
    uint8_t panEnvDone;
    int32_t fadeVolume;        // 65536 down to 0
    int32_t autoVibPos;        // 0..255
    int32_t autoVibSweepPos;
    uint8_t keyOff;
    uint8_t instrument;        // 0-based
    uint8_t realNote;          // note + relative note, 8-bit
    int32_t notePeriod;
    uint8_t lastEffect;
    int32_t offsetMemory;
    uint8_t portaDownMemory, portaUpMemory;
    uint8_t xFineDownMemory, xFineUpMemory;
    uint8_t volSlideMemory;
    uint8_t panSlideMemory;
    uint8_t retrigVolumeCommand, retrigInterval;
    int32_t portaTarget;
    uint8_t portaSpeed;
    int8_t vibPos;             // -32..31
    uint8_t vibSpeed, vibDepth;
    int8_t tremPos;            // -32..31
    uint8_t tremSpeed, tremDepth;
    uint8_t tremorPos, tremorOn, tremorOff;
    int32_t loopRow, loopCount;
    uint8_t waveControl;       // vibrato waveform low nibble, tremolo high nibble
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
};

constexpr int channelLimit = 32;
