// The intro's command line: the display mode chosen without the start-up
// question (a start that waits on no box), a start without sound, and the
// help and version texts.
#pragma once
#include <string>

struct StartOptions {
    enum class Mode { Ask, Windowed, Fullscreen };
    Mode mode = Mode::Ask; // Ask: the question "fullscreen mode?" decides
    bool noSound = false;  // the show on its own clock, with no sound device
    bool vsync = true;     // the swap waits for the display's refresh; --no-vsync clears it
    bool help = false;
    bool version = false;
};

// False for an option it does not know, a second display mode or any other
// word; `error` then says which, in one line.
bool parseStartOptions(int argc, char** argv, StartOptions& options, std::string& error);

// The usage: the options, the keys and the exit status.
extern const char* const introUsage;
