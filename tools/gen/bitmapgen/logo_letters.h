// The logo's lettering as a coverage mask: a word set in an outline font,
// fitted to a width, and the steps of its extrusion behind the faces.
#pragma once
#include "image.h"
#include <string>
#include <vector>

namespace bitmapgen {

struct LetterLayout {
    const char* word = "escapement";
    double stretch = 1.0;    // height over width of the letters, against their design
    double tracking = 0.0;   // extra space between letters, pixels
    double inkWidth = 0.0;   // width the word and its extrusion are fitted to, pixels
    int extrusionDepth = 0;  // steps of depth behind the face
    double extrusionX = 0.0; // offset of one step, pixels (y downwards)
    double extrusionY = 1.0;
};

// The word's coverage (0..1) in a plane of the given size, centred together
// with its extrusion. False with a message when the font cannot be used.
bool renderLetters(const std::string& fontPath, const LetterLayout& layout, int width, int height,
                   Mask& coverage, std::string& error);

// For each pixel: the step (1..extrusionDepth) of the nearest shifted copy of
// the faces that covers it, 0 where none does.
std::vector<int> extrusionSteps(const Mask& coverage, const LetterLayout& layout);

} // namespace bitmapgen
