// The show's texts: byte strings in the PC text-mode character set of the
// font atlas (box-drawing pieces, small symbols 2, 3, 7, 14, and 0xF0).
#pragma once

extern const unsigned char* const rimTexts[3]; // 53 characters each; slot 2 is the hidden one
