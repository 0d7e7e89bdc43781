// Frames as 8-bit RGB images, top row first: PNG files and the labelled
// contact sheet.
#pragma once
#include "tools/common/image.h"

#include <string>
#include <vector>

// The back buffer of the current GL context (read bottom-up, turned over).
Image readBackBuffer(int width, int height);

bool writePng(const std::string& path, const Image& image);

// The frames at half size in rows of up to four, each with its label under
// it, drawn in a small built-in pixel font (digits, '.', '-', ':', 's').
Image contactSheet(const std::vector<Image>& frames, const std::vector<std::string>& labels);
