#include "show/timeline.h"
#include "show/state.h"
#include "shell/clock.h"
#include "music/music.h"

bool clockworkOn = false, swarmOn = false, logoTilesOn = false, logoStripsOn = false, pagesOn = false,
     titleOn = false, noiseOn = true, letterboxOn = false, backdropOn = false, emblemOn = false, tickerOn = false,
     scrollerOn = true, shutterOn = false, flashOn = false, debugOverlayOn = false, scanlinesOn = true;
bool texturesEnabled = true;
bool musicStarted = false;
int32_t musicOrder = -1, musicRow = -1;
float fogColor[4] = {0.1f, 0.125f, 0.1f, 1};
float globalBrightness = 0;
bool beatOn = false;
float beatStart = 0, beatLevel = 0;
bool fadeOn = false;
float fadeStart = 0;
float flashStart = 0;
const unsigned char* titleText = reinterpret_cast<const unsigned char*>("");
int32_t titleLength = 0, titleCursor = 0;
float titleCollapse = 0, titleCollapseStart = 0;
float logoStart = 0, curtainStepTime = 0, stripsStart = 0, shutterStart = 0;
const unsigned char* pageText = nullptr;

namespace {
const float musicDelay = 0.75f;
}

void runPeriodicBlock() {
    if (!musicStarted && secondsNow > musicDelay) {
        musicStarted = true;
        songPlay(song);
    }
}

void dispatchEvents() {
    if (!musicStarted) return;
    int32_t previous = musicRow;
    musicRow = songGetRow(song);
    if (musicRow == previous) return;
    if (musicRow == 0) musicOrder = songGetOrder(song);
}

void triggerFlash() {
    flashOn = true;
    flashStart = showTime;
}

void triggerBeat() {
    beatOn = true;
    beatStart = showTime;
    titleCursor = 0;
}

void triggerFade() {
    fadeOn = true;
    fadeStart = showTime;
}
