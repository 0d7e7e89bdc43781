// The trackers' notation of a pattern cell ("C-4 01 v40 A0F") and of times.
#pragma once

#include <escapement/player.h>

#include <string>

// Width of one cell as cellText writes it.
constexpr int cellWidth = 14;

// Note, instrument, volume column and effect, dots where the cell has none.
std::string cellText(const escapement_cell& cell, bool mod);
// "C-4", "C#4", "===" for a key off, "..." for none.
std::string noteText(int note);
// "m:ss", or "h:mm:ss" from an hour on; "-:--" for a negative time.
std::string timeText(double seconds);
