/*
 * Renders the song block by block, running the replay engine between pieces of mixing. A tick may
 * straddle two blocks, so the frames it still owes are kept in the song between calls. songReset
 * comes first, as it binds each channel to its voice and leaves no frames owed, which makes the
 * first block start with a tick.
 */
#include "music/render.h"

#include "music/mixer.h"
#include "music/replay/replay.h"

#include <cstring>

void songReset(Song* song) {
    Voice* voices = song->voices;
    const int used = songVoices(song);
    std::memset(voices, 0, sizeof(Voice) * used);
    for (int i = 0; i < used; i++) {
        voices[i].index = i;
        voices[i].stepWhole = 1;
        voices[i].rampLength = rampLengthAt(song->rate);
    }
    song->randomState = randomSeed;
    song->globalVolume = song->rules.globalVolumeOf128 && song->impulse ? song->impulse->globalVolume : song->initialGlobalVolume;
    song->speed = song->defaultSpeed;
    song->row = 0;
    song->orderPosition = 0;
    song->nextOrderPosition = -1;
    song->nextRow = -1;
    song->loopBreakRow = 0;
    song->nextTickBpm = 0;
    song->tempoSlide = 0;
    song->tickFramesLeft = 0;
    song->tick = 0;
    song->patternDelayTicks = 0;
    song->fineDelayTicks = 0;
    song->rowRepeatTicks = 0;
    song->timeMs = 0;
    songSetBpm(song, song->defaultBpm);
    const int count = songChannels(song);
    // Each channel has two voices, its own at i and another at count + i; background voices follow
    // from 2 * count and are mixed only as backgroundSpan grows.
    song->mixedVoices = 2 * count;
    for (int k = 0; song->background && k < backgroundVoiceLimit; k++) song->background[k] = BackgroundNote{};
    song->backgroundSpan = 0;
    song->backgroundSerial = 0;
    for (int i = 0; i < count; i++) {
        // Assigned rather than zeroed, because some fields start at other values, such as
        // filterCutoff at 127.
        song->channels[i] = Channel{};
        song->channels[i].voice = &voices[i];
        song->channels[i].pan = song->channelPans[i];
        song->channels[i].channelVolume = song->impulse ? song->impulse->channelVolumes[i] : uint8_t(maxVolume);
        song->channels[i].surround = song->rules.surroundInverted && song->impulse && (song->impulse->flags & IMPULSE_STEREO) &&
                                     song->impulse->channelPans[i] == impulseSurroundPan;
    }
}

void songSetRate(Song* song, int32_t rate) {
    song->rate = rate < minRate ? minRate : rate > maxRate ? maxRate : rate;
    for (int i = 0; i < songVoices(song); i++) song->voices[i].rampLength = rampLengthAt(song->rate);
    // The tempo is unchanged, but the tick's length in frames depends on the rate.
    songSetBpm(song, song->bpm);
}

void fillBlock(Song* song, float* mix, int16_t* pcm, PositionRecord& record) {
    fillBlockWith(mixVoices, song, mix, pcm, record);
}

void fillBlockWith(VoiceMixer mixer, Song* song, float* mix, int16_t* pcm, PositionRecord& record) {
    std::memset(mix, 0, sizeof(float) * 2 * blockFrames);
    int32_t left = song->tickFramesLeft;
    int32_t done = 0;
    int32_t rowFrame = 0;
    const float frameDuration = 1.0f / float(song->rate);
    while (done < blockFrames) {
        if (left <= 0) {
            const int32_t order = song->orderPosition, row = song->row;
            if (song->tickHandler) song->tickHandler(song);
            if (song->orderPosition != order || song->row != row) rowFrame = done;
            // Read after the handler, which may change the tempo. At least 1, or the loop would
            // never advance.
            left = song->samplesPerTick > 0 ? song->samplesPerTick : 1;
        }
        // Stops at the tick's end or the block's, whichever is nearer: with 300 frames left and
        // 882 per tick, an 884-frame block mixes 300, runs a tick, mixes 584 and carries 298 over.
        int32_t n = left < blockFrames - done ? left : blockFrames - done;
        mixer(song->voices, song->mixedVoices, mix + 2 * done, n, song->mixerPath);
        done += n;
        left -= n;
        // Wraps after 24 days instead of overflowing.
        song->timeMs = int32_t(uint32_t(song->timeMs) + uint32_t(double(n) * double(frameDuration) * 1000.0));
    }
    record.order = uint8_t(song->orderPosition);
    record.row = uint8_t(song->row);
    record.timeMs = song->timeMs;
    record.rowFrame = rowFrame;
    song->tickFramesLeft = left;
    convertToPcm16(pcm, mix, blockFrames, song->mixerPath);
}
