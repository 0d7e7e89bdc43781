// A straightforward mixer, one frame at a time with every boundary tested per
// frame, that must give bit-identical results to the run-cutting mixer.
#pragma once

#include "music/render.h"

void referenceMixVoices(Voice* voices, int count, float* output, int n, MixerPath path = MixerPath::portable);
// fillBlock with the reference mixer: the block renderer's own tick and
// position steps around it.
void referenceFillBlock(Song* song, float* mix, int16_t* pcm, PositionRecord& record);
