// SDL back-end: the keyboard for a message box on X11. SDL draws the box in
// a process of its own and leaves its focus to the window manager; with none
// (an unattended party machine, a bare X server) the keys go elsewhere. While
// a box is up, a watcher on a connection of its own gives the box with that
// title the input focus, and answers Y and N as Return (Yes) and Escape (No)
// by sending those keys to it.
#pragma once

namespace platform {
namespace sdl {

class QuestionFocus {
public:
    // Starts watching for a mapped top-level window titled `caption`; with
    // `yesNo`, Y and N answer it. Does nothing unless SDL's video runs on X11.
    QuestionFocus(const char* caption, bool yesNo);
    ~QuestionFocus(); // stops the watcher and waits for it
    QuestionFocus(const QuestionFocus&) = delete;
    QuestionFocus& operator=(const QuestionFocus&) = delete;

private:
    struct Watcher;
    Watcher* watcher;
};

} // namespace sdl
} // namespace platform
