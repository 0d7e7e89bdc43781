/*
 * Holds the show's two shared globals; a reset assigns a freshly default-initialised record.
 */
#include "show/state.h"

DirectorState director;
Song* song = nullptr;

void resetDirectorState() { director = DirectorState{}; }
