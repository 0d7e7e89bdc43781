// The show's texts: byte strings in the PC text-mode character set of the
// font atlas (box-drawing pieces, small symbols 2, 3, 7, 14, and 0xF0).
#pragma once

extern const unsigned char* const rimTexts[3];   // 53 characters each; slot 2 is the hidden one
extern const unsigned char* const titleLines[2]; // 27 characters in 3 ... 3; 26 in 2 ... 2
extern const unsigned char* const pageSlots[6];  // the typewriter pages, CR line breaks
extern const unsigned char* const creditTable[16]; // ring text, then five credit triples
extern const unsigned char* const scrollText;
