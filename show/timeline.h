// The show's director: the periodic block (run by the 0.01-second step) and
// the event dispatch on every change of the row being heard.
#pragma once

void runPeriodicBlock();
void dispatchEvents();

void triggerFlash();
void triggerBeat();
void triggerFade();
