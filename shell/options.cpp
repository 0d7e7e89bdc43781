/*
 * Turns the argument words into a StartOptions record and holds the usage text. The parser only
 * records choices and builds an error text; introStart does the printing and sets the exit status.
 */
#include "shell/options.h"

#include <cstring>

// Written by introStart with fputs, so the text carries its own final newline. It is separate from
// the parser's comparisons: a new option has to be added in both places.
const char* const introUsage =
    "usage: escapement [--windowed | --fullscreen] [--no-sound] [--no-vsync]\n"
    "                  [--help] [--version]\n"
    "Runs the intro until Escape or a close of its window. With neither mode\n"
    "option it first asks whether to run full screen. With a mode option it\n"
    "shows no box at all: a failure to start is one line on standard error.\n"
    "options:\n"
    "  --windowed     an 800 x 500 window, without the question\n"
    "  --fullscreen   full screen at the desktop's size, without the question;\n"
    "                 where that display mode cannot be set, a window of the\n"
    "                 desktop's size instead, without asking\n"
    "  --no-sound     no sound device: the show runs on its own clock, silently\n"
    "                 (as it does by itself where no device can be opened)\n"
    "  --no-vsync     frames as fast as they come, not on the display's refresh\n"
    "  --help         this text\n"
    "  --version      the version\n"
    "keys:\n"
    "  Escape         quits\n"
    "  F1             shows or hides the frame statistics\n"
    "  F2             swaps in the hidden text on the big gear's rim, and back\n"
    "  F3             textures off and wireframe, and back\n"
    "  Return         starts the frame statistics again\n"
    "exit status: 0 after a quit, 1 when it cannot start, 2 bad usage\n";

bool parseStartOptions(int argc, char** argv, StartOptions& options, std::string& error) {
    // Starts from the defaults, so nothing carries over from an earlier call. After a failure the
    // options read before the bad word stay set.
    options = StartOptions();
    bool modeGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            // The scan goes on, so a bad word after --help still makes the call fail.
            options.help = true;
        } else if (!std::strcmp(a, "--no-vsync")) {
            options.vsync = false;
        } else if (!std::strcmp(a, "--version")) {
            options.version = true;
        } else if (!std::strcmp(a, "--no-sound")) {
            options.noSound = true;
        } else if (!std::strcmp(a, "--windowed") || !std::strcmp(a, "--fullscreen")) {
            const StartOptions::Mode mode =
                a[2] == 'w' ? StartOptions::Mode::Windowed : StartOptions::Mode::Fullscreen;
            // modeGiven tells a first mode option from a second; comparing with the default Ask
            // alone would reject the first. Repeating the same mode passes.
            if (modeGiven && mode != options.mode) {
                error = "--windowed and --fullscreen exclude each other";
                return false;
            }
            options.mode = mode;
            modeGiven = true;
        } else {
            // The std::string makes + join text; two plain char pointers cannot be added. An empty
            // argument lands here as unexpected.
            error = std::string(a[0] == '-' ? "unknown option " : "unexpected argument ") + a;
            return false;
        }
    }
    return true;
}
