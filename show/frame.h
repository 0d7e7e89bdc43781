// One complete frame into the back buffer: the clock, the timeline and the
// layers in their fixed order.
#pragma once

bool renderFrame(); // always true
