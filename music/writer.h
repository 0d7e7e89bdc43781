// Who wrote a file, told from what the file shows: the name its header
// gives, its signature, and the marks trackers leave in the layout. The
// loaders gather the marks; these set Song::writer (which chooses the
// switches of music/rules.cpp that only some writers' files get) and
// Song::trackerName (the writer as shown to a user).
#pragma once

#include "music/song.h"

// What an XM file shows of its writer besides its name.
struct XmWriterMarks {
    uint32_t headerSize = 276;        // FastTracker 2 writes 276
    bool fullEmptyInstrument = false; // an instrument without samples has a whole 263-byte header
    bool chunkAfterSamples = false;   // a chunk (4-letter name, size) follows the last sample
    bool laterChunk = false;          // that chunk is one of the later extension chunks
    bool titleWithNul = false;        // the song title is padded with NULs (FastTracker 2 padded it with spaces)
    bool beforeVersion104 = false;    // a layout older than 1.04, which only FastTracker 2's early versions wrote
};

// An XM's writer, from the 20 bytes of the header's tracker name and the marks.
void tellXmWriter(Song* song, const char* name, const XmWriterMarks& marks);
// A MOD's writer, from its 4-byte signature (null: a 15-sample file), the
// channels its layout holds and whether a sample with data has a stored
// loop length of 0 (ProTracker writes 1 word for no loop).
void tellModWriter(Song* song, const uint8_t* signature, int channels, bool loopLengthZero = false);
// An S3M's writer, from its header's "created with" word: the tracker in
// the top 4 bits, its version in BCD below (0x1320: Scream Tracker 3.20);
// and from the header's first 0x60 bytes (null: not known), where ModPlug
// Tracker, which wrote 3.20's word too, left its marks.
void tellS3mWriter(Song* song, uint16_t createdWith, const uint8_t* header = nullptr);
// An IT's writer, from its header's "created with" word: 0x0yxx is Impulse
// Tracker y.xx; Schism Tracker writes 0x1xxx, OpenMPT 0x5xxx.
void tellItWriter(Song* song, uint16_t createdWith);
// The writer of any format, and the name shown for it (copied, cut to fit).
void setWriter(Song* song, Writer writer, const char* name);
