// Web back-end: the canvas as the window, a WebGL context without alpha, the
// keys from the page, and presentation after each animation frame.
#include "platform/platform.h"
#include "platform/web/gl11.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <cstdio>
#include <deque>

namespace platform {

namespace {
EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
bool canvasSized = false;
bool quitPosted = false;
std::deque<Event> events;
char detail[160] = "";
const char* const canvas = "#canvas";

int virtualKey(const EmscriptenKeyboardEvent& e) {
    const unsigned code = e.keyCode;
    if (code == 27) return KEY_ESCAPE;
    if (code == 13) return KEY_RETURN;
    if (code >= 112 && code <= 123) return KEY_F1 + int(code - 112);
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == ' ') return int(code);
    return -1;
}

// Escape in full screen only leaves full screen, as the browser does with
// it; the key may come while the browser is leaving it already, so a press
// just after full screen ended counts as that one too. The page notes when
// full screen ends (Module.fullScreenLeftAt, from performance.now()).
EM_JS(int, escapeLeavesFullScreen, (), {
    if (document.fullscreenElement) {
        document.exitFullscreen();
        return 1;
    }
    const left = Module.fullScreenLeftAt;
    return left !== undefined && performance.now() - left < 500 ? 1 : 0;
});

// Every key goes to the intro as on the desktop, but for Escape in full
// screen; the browser's own meaning stays away only from the keys the intro
// acts on (F1 to F3 and Return), so its reload and its other keys still work.
EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void*) {
    const int key = virtualKey(*e);
    if (key < 0) return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    if (key == KEY_ESCAPE && down && escapeLeavesFullScreen()) return EM_TRUE;
    events.push_back({down ? EventType::KeyDown : EventType::KeyUp, key, false});
    return key == KEY_F1 || key == KEY_F2 || key == KEY_F3 || key == KEY_RETURN;
}

EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    events.push_back({EventType::Activate, 0, bool(e->hidden)});
    return EM_FALSE;
}
} // namespace

const char* failureDetail() { return detail; }

// The page's own area is the desktop.
void desktopSize(int& width, int& height) {
    width = 800;
    height = 500;
    double w = 0, h = 0;
    if (emscripten_get_element_css_size("body", &w, &h) == EMSCRIPTEN_RESULT_SUCCESS && w >= 1 && h >= 1) {
        width = int(w);
        height = int(h);
    }
}

// Full screen is the page's business (a click on the canvas).
bool changeDisplayMode(int, int, int) { return true; }
void restoreDisplayMode() {}

bool createStep(CreateStep step, const WindowRequest& request) {
    switch (step) {
    case CreateStep::ClassRegistration: return true;
    case CreateStep::WindowCreation:
        canvasSized =
            emscripten_set_canvas_element_size(canvas, request.right, request.bottom) == EMSCRIPTEN_RESULT_SUCCESS;
        if (!canvasSized) std::snprintf(detail, sizeof detail, "no canvas %s on the page", canvas);
        return canvasSized;
    case CreateStep::GetDeviceContext:
    case CreateStep::ChoosePixelFormat:
    case CreateStep::SetPixelFormat: return true;
    case CreateStep::CreateContext: {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.alpha = EM_FALSE; // the blends read destination alpha as 1
        attributes.depth = EM_TRUE;
        attributes.stencil = EM_FALSE;
        attributes.antialias = EM_FALSE;
        attributes.premultipliedAlpha = EM_FALSE;
        attributes.preserveDrawingBuffer = EM_FALSE;
        attributes.majorVersion = 1;
        context = emscripten_webgl_create_context(canvas, &attributes);
        if (context <= 0) std::snprintf(detail, sizeof detail, "no WebGL in this browser");
        return context > 0;
    }
    case CreateStep::MakeCurrent:
        if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS || !gl11Start()) {
            std::snprintf(detail, sizeof detail, "the WebGL context took no shaders");
            return false;
        }
        return true;
    case CreateStep::Show:
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKey);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKey);
        emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, onVisibility);
        return true;
    }
    return false;
}

bool hasHandle(ReleaseStep step) {
    switch (step) {
    case ReleaseStep::MakeCurrentNone:
    case ReleaseStep::DeleteContext: return context > 0;
    case ReleaseStep::ReleaseDeviceContext: return false;
    case ReleaseStep::DestroyWindow: return canvasSized;
    case ReleaseStep::ClassRemoval: return false;
    }
    return false;
}

bool releaseStep(ReleaseStep step) {
    switch (step) {
    case ReleaseStep::MakeCurrentNone: emscripten_webgl_make_context_current(0); return true;
    case ReleaseStep::DeleteContext:
        emscripten_webgl_destroy_context(context);
        context = 0;
        return true;
    case ReleaseStep::DestroyWindow:
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
        canvasSized = false;
        return true;
    default: return true;
    }
}

bool pollEvent(Event& event) {
    if (quitPosted) {
        quitPosted = false;
        event = {EventType::Quit, 0, false};
        return true;
    }
    if (events.empty()) return false;
    event = events.front();
    events.pop_front();
    return true;
}

void postQuit() { quitPosted = true; }

// The browser shows the canvas when the animation callback returns.
void swapBuffers() { gl11Flush(); }

// The browser paces frames by its own animation callback: no control here.
bool setSwapInterval(int) { return false; }

void showCursor(bool) {}

} // namespace platform
