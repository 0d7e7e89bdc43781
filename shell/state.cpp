/*
 * Holds the shell's single state record; a reset assigns a fresh one, so newly added fields are
 * covered too.
 */
#include "shell/state.h"

ShellState shell;

void resetShellState() { shell = ShellState{}; }
