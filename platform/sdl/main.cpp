// Process entry on SDL platforms: the intro takes no command line.
#include "shell/intro.h"

int main(int, char**) { return introMain(); }
