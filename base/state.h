// What every layer of the intro reads: the screen metrics, the frame clock's
// values and the show state. Each group is one record with its initial
// values given here, field by field; resetBaseState() puts all three back.
// The folders above write them as each field says; nothing here includes
// any folder above.
#pragma once
#include <cstdint>

// Settings of the projections and the fog (read-only).
constexpr float baseFieldOfView = 70;                     // degrees
constexpr float nearPlane = 0.5f, farPlane = 1000;        // perspective distances
constexpr float fogBaseColor[3] = {0.1f, 0.125f, 0.1f};  // the fog's colour before and under the drift

// The drawing area, fixed when the window is made (setScreenMetrics, called
// by the window start-up); the display lists bake it in.
struct ScreenMetrics {
    int32_t screenWidth = 0;     // pixels
    int32_t screenHeight = 0;    // pixels
    int32_t screenUnit = 0;      // (width + height) / 2: the size unit of every screen-space layer
    int32_t letterboxHeight = 0; // trunc(height x 0.125), pixels
    int32_t noiseBarHeight = 0;  // trunc(height x 0.01f), pixels; 4 at a height of 500

    // Field by field; a reset makes the record equal to ScreenMetrics{}.
    bool operator==(const ScreenMetrics&) const = default;
};
extern ScreenMetrics screen;

// The frame clock's values, written by the clock step and the 0.01-second
// step at the start of every frame (base/clock.h); the Return key and the
// window start-up start the statistics again (resetStatistics).
struct FrameClock {
    float secondsNow = 0;        // showClock's seconds, read in this frame
    float secondsPrev = 0;       // secondsNow of the frame before
    // The show's time base: secondsNow x 100 degrees in radians
    // (degreesToRadians, base/angle.h), growing by 100 degrees a second (one
    // turn in 3.6 s); never wraps.
    float showTime = 0;
    float lastSampleSeconds = 0; // secondsNow at the last opening of the 0.01-second step
    int32_t framesSinceSample = 0;
    int32_t framesPerSample = 0; // framesSinceSample as it stood at the last opening
    // Statistics, shown by the debug overlay.
    float fps = 0;               // this frame's rate, 1 / (secondsNow - secondsPrev)
    float fpsSum = 0;            // since the last reset
    float fpsAverage = 0;        // fpsSum / statFrames
    float fpsMin = 32768;        // smallest fps since the last reset
    float fpsMax = 0;            // largest fps since the last reset
    int32_t statFrames = 0;      // frames since the last reset
    // The swap interval in force, set by createShowWindow: 1 the swap waits
    // for the display's refresh, 0 it does not, -1 the driver's own choice
    // (it took no request).
    int32_t swapInterval = -1;

    // Field by field; a reset makes the record equal to FrameClock{}.
    bool operator==(const FrameClock&) const = default;
};
extern FrameClock frameClock;

// The title line before the first title: empty, at one address for every
// file that makes a ShowState.
inline constexpr unsigned char noTitleText[1] = {0};

// The show state. The timeline (show/timeline.cpp) writes it unless a field
// names another writer; the layers read it every frame.
struct ShowState {
    // Layer switches, each drawn by its layer while on.
    bool clockworkOn = false;
    bool swarmOn = false;
    bool logoTilesOn = false;   // with the curtain columns
    bool logoStripsOn = false;
    bool pagesOn = false;
    bool titleOn = false;
    bool noiseOn = true;
    bool letterboxOn = false;
    bool backdropOn = false;
    bool emblemOn = false;
    bool tickerOn = false;
    bool scrollerOn = true;     // inside the ticker bar only
    bool shutterOn = false;
    bool flashOn = false;       // cleared by the flash itself once it has passed (show/overlays.cpp)
    bool debugOverlayOn = false; // F1 (toggleDebugOverlay)
    bool scanlinesOn = true;

    bool texturesEnabled = true; // F3 (toggleTextures, scene/textures.h); while false no texture is bound (wireframe)

    bool musicStarted = false;   // the song has been started; never cleared
    int32_t musicOrder = -1;     // order position as last sampled (at row 0); -1 before the song
    int32_t musicRow = -1;       // row as last sampled, every frame; -1 before the song

    float fogColor[4] = {fogBaseColor[0], fogBaseColor[1], fogBaseColor[2], 1}; // also the clear colour; alpha stays 1
    float fieldOfView = baseFieldOfView; // degrees; also written by the swarm (scene/swarm.cpp)
    float perspectiveFieldOfView = baseFieldOfView; // degrees of the perspective in force (setPerspectiveView)
    float globalBrightness = 0;  // 0..1, multiplies the pages and the rim text

    // Pulse envelopes; times in showTime.
    bool beatOn = false;
    float beatStart = 0;
    float beatLevel = 0;         // 1 - sin(phase), 0..1; keeps its last value between beats
    bool fadeOn = false;
    float fadeStart = 0;
    float flashStart = 0;

    // The title line (read by scene/title.cpp).
    const unsigned char* titleText = noTitleText;
    int32_t titleLength = 0;
    int32_t titleCursor = 0;     // 0..titleLength, the highlighted character
    float titleCollapse = 0;     // 0..0.1, written by the title's collapse step (scene/title.cpp)
    float titleCollapseStart = 0;

    // Animation start times, in showTime.
    float logoStart = 0;
    float curtainStepTime = 0;   // also moved on by the curtain at each step (scene/logo.cpp)
    float stripsStart = 0;
    float shutterStart = 0;

    const unsigned char* pageText = nullptr; // the typewriter page, zero-terminated

    // Field by field; a reset makes the record equal to ShowState{}.
    bool operator==(const ShowState&) const = default;
};
extern ShowState show;

class ShowClock;
// The show's clock: created by initScene as its last step, destroyed with
// the window (base/clock.h); null before, after, and when the heap had no
// room. Not touched by resetBaseState.
extern ShowClock* showClock;

// Puts screen, frameClock and show back to the values above.
void resetBaseState();

// The toggle of F1 (the main loop's keys); F3's is toggleTextures
// (scene/textures.h).
void toggleDebugOverlay();
