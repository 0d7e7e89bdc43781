// One glBegin/glEnd batch for the pieces of the shape builders: each piece's
// modelview is kept on the CPU (Affine) and applied to its corners, and the
// builders' own begin and end calls only select which primitives pass.
#pragma once
#include "scene/affine.h"

// Loads the identity modelview, opens glBegin(mode) and routes the builders
// into the batch; only their primitives of that mode are drawn.
void beginBatch(unsigned mode);
// The modelview of the pieces that follow.
void setBatchTransform(const Affine& transform);
// Closes the batch and sends the builders to GL directly again.
void endBatch();
