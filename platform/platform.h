// The platform layer: everything the intro takes from the operating system.
// One back-end per platform implements these functions: platform/sdl on
// Linux, platform/win32 on Windows, platform/web in a browser. Portable code
// includes only this header and the GL header.
#pragma once

#include <cstdint>

namespace platform {

// Message boxes. Answers: true for Yes (and for OK), false for No.
enum class Buttons { Ok, YesNo };
enum class Icon { Question, Exclamation, Stop, Information };
bool messageBox(const char* text, const char* caption, Buttons buttons, Icon icon);

// Desktop size in pixels, and the full-screen display mode switch.
void desktopSize(int& width, int& height);
bool changeDisplayMode(int width, int height, int bitsPerPixel);
void restoreDisplayMode();

// The window and its GL context are made and released step by step, in the
// order the shell drives them; each step reports its own failure. The
// request is what the shell asks for: where, how large, which pixel format.
struct WindowRequest {
    const char* title;
    int x, y;                       // top-left corner of the window on the desktop
    int left, top, right, bottom;   // requested client rectangle; right x bottom is the drawing size
    bool fullscreen;                // popup at the desktop size, display mode switched
    int colorBits, depthBits;       // requested pixel format, double-buffered RGBA
};
enum class CreateStep {
    ClassRegistration, WindowCreation, GetDeviceContext, ChoosePixelFormat,
    SetPixelFormat, CreateContext, MakeCurrent, Show
};
enum class ReleaseStep { MakeCurrentNone, DeleteContext, ReleaseDeviceContext, DestroyWindow, ClassRemoval };
bool createStep(CreateStep step, const WindowRequest& request);
bool hasHandle(ReleaseStep step);   // does the handle this step releases exist?
bool releaseStep(ReleaseStep step); // releases it and forgets it, also on failure
// What the platform said about the last step that failed (a window step, a
// release or the display mode), in a few words; "" when it said nothing.
const char* failureDetail();

// Window messages, taken one at a time; the key codes are virtual-key codes.
enum : int { KEY_RETURN = 0x0D, KEY_ESCAPE = 0x1B, KEY_F1 = 0x70, KEY_F2 = 0x71, KEY_F3 = 0x72 };
enum class EventType { KeyDown, KeyUp, Activate, Close, Quit, Other };
struct Event {
    EventType type;
    int key;         // KeyDown, KeyUp: virtual-key code 0..255
    bool minimised;  // Activate: the window was minimised (false: shown again)
};
bool pollEvent(Event& event);
void postQuit();
void swapBuffers();
// Asks the driver to swap on the display's refresh (1) or at once (0), for
// the current context; false when it cannot (no such control).
bool setSwapInterval(int interval);
void showCursor(bool visible);

// Time and threads.
int64_t performanceCounter();
int64_t performanceFrequency();
void sleepMs(int milliseconds);
bool startThread(void (*body)(void* context), void* context, bool timeCritical); // detached; the body signals its own end

// The sound device: 16-bit stereo at a rate, playing one buffer in a loop.
struct AudioDevice {
    bool (*open)(int rate);
    void (*playLoop)(const void* buffer, uint32_t bytes); // the device reads the buffer directly
    uint32_t (*bytesPlayed)();                            // since playLoop, growing across passes
    void (*reset)();
    void (*close)();
    // Optional: frames until the first frame since playLoop is heard, 0 once
    // it is, -1 while the driver does not tell (the show's first row waits
    // for it that much less).
    int32_t (*framesBeforeHeard)() = nullptr;
};
const AudioDevice& audioDevice();

// Embedded resources by integer id: raw data, and 24-bit bitmaps
// (bottom-up rows of blue, green, red, each row padded to 4 bytes).
const unsigned char* resourceData(int id, uint32_t& size);
struct Bitmap {
    int width, height;
    const unsigned char* pixels;
    void* handle;
};
bool loadBitmap(int id, Bitmap& bitmap);
void releaseBitmap(Bitmap& bitmap);

} // namespace platform
