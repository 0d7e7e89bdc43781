// Times are showTime (radians, 100 degrees per second) unless named seconds.
#include "show/timeline.h"
#include "assets/texts.h"
#include "base/angle.h"
#include "base/state.h"
#include "music/music.h"
#include "platform/gl.h"
#include "scene/rim_text.h"
#include "show/pages.h"
#include "show/song_resource.h"
#include "show/state.h"

#include <cmath>
#include <cstring>

namespace {
// page(0) is event 6 and page(5) event 11, the last page event. k must stay within 0 to 5, because
// 12 already means noEvent.
constexpr uint8_t page(int k) { return uint8_t(firstPageEvent + k); }
} // namespace

// Indexed by order position. From position 7 on, a fade comes one position before each page event:
// fade at 7, page(0) at 8, fade at 11, page(1) at 12, up to page(5) at 28. A song that loops back
// to position 5 therefore repeats the pages but not the title and logo scenes.
const uint8_t orderEventTable[lastEventOrder + 1] = {
    titleEvent, secondTitleEvent, logoEvent, stripsEvent, pagesEvent, noEvent, noEvent, fadeEvent,
    page(0),    noEvent,          noEvent,   fadeEvent,   page(1),    noEvent, noEvent, fadeEvent,
    page(2),    noEvent,          noEvent,   fadeEvent,   page(3),    noEvent, noEvent, fadeEvent,
    page(4),    noEvent,          noEvent,   fadeEvent,   page(5),
};

namespace {

const int32_t beatRows = 16, beatRow = 8; // a beat at rows 8, 24, 40 and 56

void playSong() { songPlay(song); }
int32_t songRow() { return songGetRow(song); }
int32_t songOrder() { return songGetOrder(song); }
const SongPositionSource player = {playSong, songRow, songOrder};
// Never null: setSongPositionSource puts the player back when given null, so the calls through it
// need no check.
const SongPositionSource* source = &player;

void setFogColor(float r, float g, float b) {
    show.fogColor[0] = r;
    show.fogColor[1] = g;
    show.fogColor[2] = b;
    glFogfv(GL_FOG_COLOR, show.fogColor);
}

// The length stored here is the limit up to which runPeriodicBlock advances titleCursor, so text
// and length have to change together.
void setTitle(int line) {
    show.titleCollapse = 0;
    show.titleText = titleLines[line];
    show.titleLength = int32_t(std::strlen(reinterpret_cast<const char*>(show.titleText)));
}

void showPage(int slot) {
    show.pageText = pageSlots[slot];
    startPage();
}

// Each event tests the row itself; at any other row it does nothing.
void runEvent(int event, int32_t row) {
    switch (event) {
    case titleEvent:
        if (row != 0) return;
        show.noiseOn = false;
        show.letterboxOn = true;
        show.titleOn = true;
        setTitle(0);
        setFogColor(0, 0, 0);
        triggerFlash();
        return;
    case secondTitleEvent:
        if (row == 0) {
            setTitle(1);
            triggerFlash();
        }
        // Runs once per pass, since dispatchEvents calls in only when the row has changed.
        if (row == cueRow) show.titleCollapseStart = frameClock.showTime;
        return;
    case logoEvent:
        if (row != 0) return;
        show.titleOn = false;
        show.letterboxOn = true;
        show.logoTilesOn = true;
        show.swarmOn = true;
        setFogColor(0.125f, 0.05f, 0.075f);
        show.logoStart = frameClock.showTime;
        show.curtainStepTime = frameClock.showTime;
        return;
    case stripsEvent:
        if (row == cueRow) {
            show.logoTilesOn = false;
            show.logoStripsOn = true;
            show.stripsStart = frameClock.showTime;
        }
        if (row == shutterRow) {
            show.shutterStart = frameClock.showTime;
            show.shutterOn = true;
        }
        return;
    case pagesEvent:
        if (row != 0) return;
        show.letterboxOn = true;
        show.logoStripsOn = false;
        show.shutterOn = false;
        show.swarmOn = false;
        show.backdropOn = true;
        show.tickerOn = true;
        show.emblemOn = true;
        show.clockworkOn = true;
        show.pagesOn = true;
        showPage(0); // no new rim text here
        triggerFlash();
        return;
    case fadeEvent:
        if (row == cueRow) triggerFade();
        return;
    default: {
        // The page events: the next page in the slot order 1, 5, 2, 3, 4, 0.
        static const int slots[lastPageEvent - firstPageEvent + 1] = {1, 5, 2, 3, 4, 0};
        // noEvent (12) also lands here and leaves. The range test keeps the index below inside
        // slots.
        if (event < firstPageEvent || event > lastPageEvent || row != 0) return;
        // Position 12 holds event 7, so slots[1] shows slot 5. Slot 0 was already shown by
        // pagesEvent, which is why it comes last here.
        showPage(slots[event - firstPageEvent]);
        selectRimText();
        return;
    }
    }
}

} // namespace

// Only the pointer is kept, so the caller's struct must outlive its use here.
void setSongPositionSource(const SongPositionSource* newSource) { source = newSource ? newSource : &player; }

void runPeriodicBlock() {
    // The song starts at the first gate opening after the delay.
    if (!show.musicStarted && frameClock.secondsNow > musicDelay) {
        // Set before play() and not cleared here, so the song is started once; it also opens
        // dispatchEvents.
        show.musicStarted = true;
        source->play();
    }
    // One step per call, stopping at the title's length; triggerBeat sends it back to 0, so the
    // title builds up again on each beat.
    if (show.titleOn && show.titleCursor < show.titleLength) show.titleCursor += 1;
    if (show.clockworkOn) {
        const double t = frameClock.showTime;
        // Swings 15 either side of the base. At 100 degrees per second, a quarter rate gives 25
        // degrees per second, one full swing in 14.4 seconds.
        show.fieldOfView = float(double(baseFieldOfView) + 15 * std::sin(t * 0.25));
        // The drift overrides whatever colour the scene events set.
        const double drift = double(0.1f) * std::cos(t * 0.125);
        setFogColor(float(double(fogBaseColor[0]) + drift), fogBaseColor[1], float(double(fogBaseColor[2]) + drift));
        easeRimColor();
    }
    // The last value, just past a quarter turn, stays until the next pulse.
    if (show.beatOn) {
        // 1.5 times showTime is 150 degrees per second, so the level falls from 1 to about 0 in
        // 0.6 seconds.
        const float phase = float((double(frameClock.showTime) - double(show.beatStart)) * 1.5);
        if (phase > quarterTurn) show.beatOn = false;
        show.beatLevel = float(1 - std::sin(double(phase)));
    }
    if (show.fadeOn) {
        // At 125 degrees per second the fade takes 0.72 seconds. Brightness then stays near 0, as
        // nothing in this block raises it again.
        const float phase = float((double(frameClock.showTime) - double(show.fadeStart)) * 1.25);
        if (phase > quarterTurn) show.fadeOn = false;
        show.globalBrightness = float(1 - std::sin(double(phase)));
    }
}

// May be called more often than rows change; repeated calls within a row do nothing. Rows passed
// over between two calls are not made up: reading 47 and then 49 skips whatever acts at cueRow.
void dispatchEvents() {
    if (!show.musicStarted) return;
    const int32_t previous = show.musicRow;
    show.musicRow = source->row();
    if (show.musicRow == previous) return;
    // The order position is sampled only at row 0: a missed row 0 leaves the
    // previous position's events running.
    if (show.musicRow == 0) show.musicOrder = source->order();
    // Beats depend on the row alone, so they also come at positions without an event: 24 % 16 is
    // 8, a beat.
    if (show.musicRow % beatRows == beatRow) triggerBeat();
    // The bounds test comes first because the order indexes the table directly.
    if (show.musicOrder >= 0 && show.musicOrder <= lastEventOrder) runEvent(orderEventTable[show.musicOrder], show.musicRow);
}

void triggerFlash() {
    show.flashOn = true;
    show.flashStart = frameClock.showTime;
}

void triggerBeat() {
    show.beatOn = true;
    show.beatStart = frameClock.showTime;
    show.titleCursor = 0;
}

// Only marks the start; runPeriodicBlock does the darkening, and a second call restarts it from
// full brightness.
void triggerFade() {
    show.fadeOn = true;
    show.fadeStart = frameClock.showTime;
}
