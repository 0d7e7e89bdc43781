// The intro's entry: asks for the display mode, opens the window, runs the
// show until Escape or a close, and returns the process exit code.
#pragma once

int introMain();
