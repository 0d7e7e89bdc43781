/*
 * Searches the X server for the captioned window from a thread of its own, then looks after that
 * window's focus and keys until it is unmapped or destroyed, when the search starts again. The
 * constructor opens the connection and hands it to the thread, which does all further requests on
 * it and closes it. The destructor raises the stop flag, joins the thread and only then restores
 * the error handler, which is shared by the whole process.
 */
#include "platform/sdl/question_focus.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace platform {
namespace sdl {

namespace {

// The box can vanish between two requests; a request about a window that is
// gone must not end the program (Xlib's own handler exits).
int ignoreError(Display*, XErrorEvent*) { return 0; }

// Falls back to WM_NAME when the UTF-8 property is absent or differs, so a window with just the
// older title is found too.
bool titled(Display* display, Window window, Atom utf8Name, Atom utf8, const std::string& caption) {
    bool match = false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length 256 counts 32-bit units, so up to 1024 bytes of title arrive; a longer caption
    // cannot match here.
    if (XGetWindowProperty(display, window, utf8Name, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        match = type == utf8 && format == 8 && caption == std::string(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (match) return true;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        match = caption == name;
        XFree(name);
    }
    return match;
}

// A viewable window with that title among the root's children or, under a
// window manager, among its frames' children.
Window findTitled(Display* display, Window parent, int depth, Atom utf8Name, Atom utf8, const std::string& caption) {
    Window rootReturn = 0, parentReturn = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count)) return 0;
    Window found = 0;
    // XQueryTree lists children bottom to top, so the index runs down: with 3 children it visits
    // 2, 1, 0.
    for (unsigned int i = count; i-- > 0 && !found;) { // topmost first
        XWindowAttributes attributes;
        // A child destroyed since the query fails here and is skipped; an unmapped frame is
        // skipped along with its children.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        if (titled(display, children[i], utf8Name, utf8, caption))
            found = children[i];
        else if (depth > 0)
            found = findTitled(display, children[i], depth - 1, utf8Name, utf8, caption);
    }
    if (children) XFree(children);
    return found;
}

void sendKey(Display* display, Window window, KeySym key) {
    XKeyEvent event = {};
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.time = CurrentTime;
    event.same_screen = True;
    // Key events carry a keycode, not a keysym, so the display's current keymap has to supply it.
    event.keycode = XKeysymToKeycode(display, key);
    for (int type : {KeyPress, KeyRelease}) {
        event.type = type;
        XEvent any;
        any.xkey = event;
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &any);
    }
    XFlush(display);
}

} // namespace

struct QuestionFocus::Watcher {
    std::atomic<bool> stop{false};
    std::thread thread;
    // Xlib keeps one error handler per process, so the old one is held here for the destructor.
    XErrorHandler previousHandler = nullptr;
};

QuestionFocus::QuestionFocus(const char* caption, bool yesNo) : watcher(nullptr) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    watcher = new Watcher;
    // SDL's own connection waits idle in this process while the box is up.
    watcher->previousHandler = XSetErrorHandler(ignoreError);
    // The caption is copied into the thread's own string, so the thread does not depend on the
    // caller's buffer.
    watcher->thread = std::thread([display, title = std::string(caption), yesNo, w = watcher] {
        const Atom utf8Name = XInternAtom(display, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        Window box = 0;
        bool gotFocus = false; // once it has had the focus, the person decides where it goes
        while (!w->stop.load()) {
            if (!box) {
                box = findTitled(display, DefaultRootWindow(display), 1, utf8Name, utf8, title);
                gotFocus = false;
                if (box) XSelectInput(display, box, KeyPressMask | StructureNotifyMask);
            }
            if (box) {
                // The focus is requested again on each pass until the server reports the box as
                // its owner, since one request may fail or be overridden.
                if (!gotFocus) {
                    Window focused = 0;
                    int revert = 0;
                    XGetInputFocus(display, &focused, &revert);
                    gotFocus = focused == box;
                    if (!gotFocus) {
                        XRaiseWindow(display, box);
                        XSetInputFocus(display, box, RevertToPointerRoot, CurrentTime);
                    }
                }
                XFlush(display);
                // Reading just what is pending keeps XNextEvent from blocking, so the stop flag is
                // still seen on the next pass.
                while (XPending(display)) {
                    XEvent event;
                    XNextEvent(display, &event);
                    if (event.type == DestroyNotify || event.type == UnmapNotify) {
                        box = 0;
                    } else if (yesNo && event.type == KeyPress && !event.xkey.send_event) {
                        // Index 0 is the unshifted keysym, so Y or N counts with Shift held as
                        // well.
                        const KeySym key = XLookupKeysym(&event.xkey, 0);
                        if (key == XK_y) sendKey(display, box, XK_Return);
                        if (key == XK_n) sendKey(display, box, XK_Escape);
                    }
                }
            }
            SDL_Delay(20);
        }
        XCloseDisplay(display);
    });
}

QuestionFocus::~QuestionFocus() {
    if (!watcher) return;
    watcher->stop.store(true);
    // The thread reads the stop flag inside the watcher, so it must have ended before the delete.
    watcher->thread.join();
    XSetErrorHandler(watcher->previousHandler);
    delete watcher;
}

} // namespace sdl
} // namespace platform
