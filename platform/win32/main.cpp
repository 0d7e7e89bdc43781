// Process entry on Windows: the runtime's start-up calls WinMain; the
// command line comes from the runtime's parsed copy of it.
#include "shell/intro.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace {
// A program of the window subsystem has no console of its own: when started
// from one, its --help, --version and error lines go to that console. (Where
// standard output is already a file or a pipe, as under Wine, it stays so.)
void useParentConsole() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    useParentConsole();
    return introMain(__argc, __argv);
}
