// Times are showTime (radians, 100 degrees per second) unless named seconds.
#include "show/timeline.h"
#include "show/song_resource.h"
#include "assets/texts.h"
#include "music/music.h"
#include "platform/gl.h"
#include "scene/rim_text.h"
#include "shell/clock.h"
#include "shell/window.h"
#include "show/pages.h"
#include "show/state.h"

#include <cmath>
#include <cstring>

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

const uint8_t orderEventTable[29] = {0, 1, 2,  3,  4, 12, 12, 5,  6, 12, 12, 5, 7, 12, 12,
                                     5, 8, 12, 12, 5, 9,  12, 12, 5, 10, 12, 12, 5, 11};

namespace {

const float musicDelay = 0.75f; // seconds of secondsNow
const float fogBaseColor[3] = {0.1f, 0.125f, 0.1f};
const float quarterTurn = 1.5707964f;

void playSong() { songPlay(song); }
int32_t songRow() { return songGetRow(song); }
int32_t songOrder() { return songGetOrder(song); }
const SongPositionSource player = {playSong, songRow, songOrder};
const SongPositionSource* source = &player;

void setFogColor(float r, float g, float b) {
    fogColor[0] = r;
    fogColor[1] = g;
    fogColor[2] = b;
    glFogfv(GL_FOG_COLOR, fogColor);
}

void setTitle(int line) {
    titleCollapse = 0;
    titleText = titleLines[line];
    titleLength = int32_t(std::strlen(reinterpret_cast<const char*>(titleText)));
}

void showPage(int slot) {
    pageText = pageSlots[slot];
    startPage();
}

// Each event tests the row itself; at any other row it does nothing.
void runEvent(int event, int32_t row) {
    switch (event) {
    case 0:
        if (row != 0) return;
        noiseOn = false;
        letterboxOn = true;
        titleOn = true;
        setTitle(0);
        setFogColor(0, 0, 0);
        triggerFlash();
        return;
    case 1:
        if (row == 0) {
            setTitle(1);
            triggerFlash();
        }
        if (row == 48) titleCollapseStart = showTime;
        return;
    case 2:
        if (row != 0) return;
        titleOn = false;
        letterboxOn = true;
        logoTilesOn = true;
        swarmOn = true;
        setFogColor(0.125f, 0.05f, 0.075f);
        logoStart = showTime;
        curtainStepTime = showTime;
        return;
    case 3:
        if (row == 48) {
            logoTilesOn = false;
            logoStripsOn = true;
            stripsStart = showTime;
        }
        if (row == 58) {
            shutterStart = showTime;
            shutterOn = true;
        }
        return;
    case 4:
        if (row != 0) return;
        letterboxOn = true;
        logoStripsOn = false;
        shutterOn = false;
        swarmOn = false;
        backdropOn = true;
        tickerOn = true;
        emblemOn = true;
        clockworkOn = true;
        pagesOn = true;
        showPage(0); // no new rim text here
        triggerFlash();
        return;
    case 5:
        if (row == 48) triggerFade();
        return;
    default: {
        // Events 6 to 11: the next page in the slot order 1, 5, 2, 3, 4, 0.
        static const int slots[6] = {1, 5, 2, 3, 4, 0};
        if (event < 6 || event > 11 || row != 0) return;
        showPage(slots[event - 6]);
        selectRimText();
        return;
    }
    }
}

} // namespace

void setSongPositionSource(const SongPositionSource* newSource) { source = newSource ? newSource : &player; }

void runPeriodicBlock() {
    // The song starts at the first gate opening after the delay.
    if (!musicStarted && secondsNow > musicDelay) {
        musicStarted = true;
        source->play();
    }
    if (titleOn && titleCursor < titleLength) titleCursor += 1;
    if (clockworkOn) {
        const double t = showTime;
        fieldOfView = float(double(baseFieldOfView) + 15 * std::sin(t * 0.25));
        // The drift overrides whatever colour the scene events set.
        const double drift = double(0.1f) * std::cos(t * 0.125);
        setFogColor(float(double(fogBaseColor[0]) + drift), fogBaseColor[1], float(double(fogBaseColor[2]) + drift));
        easeRimColor();
    }
    // The last value, just past a quarter turn, stays until the next pulse.
    if (beatOn) {
        const float phase = float((double(showTime) - double(beatStart)) * 1.5);
        if (phase > quarterTurn) beatOn = false;
        beatLevel = float(1 - std::sin(double(phase)));
    }
    if (fadeOn) {
        const float phase = float((double(showTime) - double(fadeStart)) * 1.25);
        if (phase > quarterTurn) fadeOn = false;
        globalBrightness = float(1 - std::sin(double(phase)));
    }
}

void dispatchEvents() {
    if (!musicStarted) return;
    const int32_t previous = musicRow;
    musicRow = source->row();
    if (musicRow == previous) return;
    // The order position is sampled only at row 0: a missed row 0 leaves the
    // previous position's events running.
    if (musicRow == 0) musicOrder = source->order();
    if (musicRow % 16 == 8) triggerBeat();
    if (musicOrder >= 0 && musicOrder <= 28) runEvent(orderEventTable[musicOrder], musicRow);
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
