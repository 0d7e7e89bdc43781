// The opening titles: glowing 3D letters with mirror images, and the
// orbiting stars around them.
#pragma once

void drawTitle();
