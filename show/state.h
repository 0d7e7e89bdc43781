// The shared show state: layer switches, fog colour, brightness and pulse
// envelopes, and the start times the scene events set. The timeline owns
// these; the layers read them every frame.
#pragma once
#include <cstdint>

struct Song;
// The intro's song (show/song_resource.h): null until loaded, and when
// there is none.
extern Song* song;

// Layer switches.
extern bool clockworkOn, swarmOn, logoTilesOn, logoStripsOn, pagesOn, titleOn, noiseOn, letterboxOn, backdropOn,
    emblemOn, tickerOn, scrollerOn, shutterOn, flashOn, debugOverlayOn, scanlinesOn;

extern bool texturesEnabled; // F3; while false no texture is bound (wireframe)

extern bool musicStarted;
extern int32_t musicOrder, musicRow; // as last sampled; -1 before the song starts

extern float fogColor[4];      // also the clear colour; alpha stays 1
extern float globalBrightness; // multiplies the pages and the rim text

extern bool beatOn;
extern float beatStart, beatLevel;
extern bool fadeOn;
extern float fadeStart;
extern float flashStart;

extern const unsigned char* titleText;
extern int32_t titleLength, titleCursor;
extern float titleCollapse, titleCollapseStart;

extern float logoStart, curtainStepTime, stripsStart, shutterStart;

extern const unsigned char* pageText;
