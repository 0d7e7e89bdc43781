// The terminal: the song as heard, drawn with ncurses. ncurses keeps a copy
// of what the terminal shows and sends only the cells that changed, knows
// every terminal's control codes from the terminfo database, reads the
// keys' escape sequences whole, follows a resize, and gives the terminal
// back as it found it; none of that is written by hand here.
#pragma once

#include <escapement/player.h>

#include <cstdint>
#include <string>
#include <vector>

// What the screen shows: everything the drawing reads.
struct View {
    std::string place;      // "2/5 path"
    std::string title, format;
    const char* rules = "";
    escapement_state state{};
    int orders = 0, rows = 0, channels = 0;
    double seconds = 0, length = -1;
    int subsong = 0, subsongs = 1;
    std::vector<escapement_channel_state> channel;
    int cursor = 0;         // the channel under the cursor
    int volume = 100;
    bool paused = false, loop = false, instruments = false;
    std::string message;    // the last line about a file it could not play
    const escapement_player* player = nullptr; // the song heard, for its cells and names
    bool mod = false;
};

// A terminal program's keys, as screenKey returns them.
enum Key {
    keyNone = -1,
    keyLeft = 0x1000, keyRight, keyUp, keyDown, keyResize, keyEscape,
};

// Starts the screen on the terminal; false when it is not one ncurses can drive.
bool screenStart();
// Gives the terminal back as it was.
void screenStop();
// Waits for a key up to `milliseconds` (a character, a Key, or keyNone).
int screenKey(int milliseconds);
// Draws the view; only what changed since the last draw reaches the terminal.
void screenDraw(const View& view);
// The columns of channels that fit, for the cursor; the terminal's size.
int screenChannelColumns();
int screenLines();
int screenColumns();
// Written to the terminal by a crash handler: what gives it back at once.
const char* screenEmergencyText();
