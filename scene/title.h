// The opening titles: glowing 3D letters with mirror images, and the
// orbiting stars around them.
#pragma once

constexpr float titleGlyph = 0.1f;                         // half size of a letter quad
constexpr float titleOrigin[3] = {2.45f, -1.5f, -2.7f}; // line centre x, mirror line y, base depth z

// Collapse step: from titleCollapseStart on, titleCollapse grows from 0 to
// titleGlyph in 0.72 seconds and then stays there.
void updateTitleCollapse();

// The title line in the perspective view; sets additive blending, textures
// the letters and leaves texturing off.
void drawTitle();
