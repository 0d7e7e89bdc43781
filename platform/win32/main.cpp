// Process entry on Windows: the runtime's start-up calls WinMain, whose four
// arguments the intro ignores.
#include "shell/intro.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return introMain(); }
