// The module loader: a module file, read through a source's file
// callbacks, becomes a Song whose patterns are unpacked five-byte cells and
// whose samples are 16-bit values with a guard value behind each loop.
// Four formats are read, told apart by their contents (never by a name):
// XM (format versions 1.02 to 1.04), the MOD family (15- and 31-sample MODs,
// Soundtracker 2.6 / Ice Tracker), S3M and IT.
#pragma once

#include "music/module_file.h"
#include "music/song.h"

// Why a load was refused, one line ("" after a success).
struct LoadError {
    char reason[160];
};
// A new song read from `name` of `source`, or null; `error` (when given) then
// says why. The song plays by the given rules (music/rules.h). Loads of
// different songs may run at once in different threads. With `factsOnly`
// the samples' data is neither read nor allocated (their lengths, loops and
// settings are), and of the patterns only the cells that steer the song's
// flow are kept (steersFlow; a pattern without one has no cells): such a
// song gives its facts and its length, and no sound.
Song* songLoad(const ModuleSource& source, ModuleName name, SampleProvider provider, RuleSet rules = RuleSet::intro,
               LoadError* error = nullptr, bool factsOnly = false);
// Releases a song and everything it owns; null is ignored.
void releaseSong(Song* song);
// The format: an XM when the first 17 bytes are "Extended Module: ", an IT
// when the first 4 are "IMPM", an S3M
// when bytes 44..47 are "SCRM", a MOD
// when bytes 1080..1083 are a MOD signature or 1464..1467 "MTN\0" or "IT10",
// or when the first 600 bytes are a plausible 15-sample header (and its
// patterns fit in the file); anything else is refused ("not an XM, MOD, S3M
// or IT module") before more is read. An input larger than
// moduleSizeLimit (256 MiB) is refused then too ("too large to be a module").
// Every read past the end yields zeros, so a truncated file loads what it has.
// A read that stops before the end the file's size gives (an I/O error, or a
// file shrinking while it is read) fails the load ("the file could not be
// read to its end"): a song made of part of the bytes would play wrong.
//
// XM, read in file order (little-endian fields). Limits, checked before
// anything is allocated:
//  - format versions 1.02 and 1.03: the instruments with their sample
//    headers come before the patterns, all sample data after them; 1.02
//    stores a pattern's row count less one in a byte (an 8-byte pattern
//    header). 1.00 and 1.01: rejected, saying so; every other version is
//    read as 1.04.
//  - channel count 0 or above 32: rejected; cells are laid out per channel
//    and the engine has 32 channels, so no clamp could keep the rows right.
//  - song length 0: rejected (nothing to play); above 256: clamped to 256,
//    the size of the order table.
//  - restart position not below the song length: clamped to 0.
//  - stored pattern count above 256: rejected; the format has 256 at most,
//    and this bounds the cell memory to 256 x 256 rows x 32 channels.
//  - no position of the order list naming a stored pattern: rejected, there
//    is nothing to play (positions naming a pattern not stored play 64
//    empty rows when another one is stored).
//  - a pattern's cells start at its stored header length from its start
//    (9 when a smaller length is stored).
//  - pattern rows above 256: rejected; 0 rows: one empty row, so every
//    pattern has a row 0 to play.
//  - instrument count above 128: clamped to 128; cells cannot name more.
//  - samples per instrument above 255 (maxInstrumentSamples): rejected; above
//    16 and more sample headers than the rest of the file holds: rejected.
//    The note map is used as stored; a number naming no sample plays silence.
//  - tempo 0 in the header: 125, the format's default (0 would divide by
//    zero); above 999: 999.
//  - cell notes 98..254 (no such note): stored as 0, no note; 97 is key-off.
//  - envelopes: point counts above 12 clamped to 12; point values above 64
//    clamped to 64; the points end at the first one whose tick is not above
//    the one before (the engine's tick counter only counts up); a sustain
//    point, or a loop, that names a point not in use (or a loop whose start
//    lies after its end) is switched off.
//  - instrument header sizes smaller than the bytes already read: the next
//    part is read from where the reading stands, never from before it. A
//    header that ends past the end of the file when no instrument before it
//    has a sample with data: rejected, there is nothing to play (after one
//    that has sound, the file loads what it holds, as a cut file does).
//  - sample data: delta-coded 8- or 16-bit values; a 16-bit sample of an odd
//    byte length has length / 2 values and its data takes the odd byte too.
//    An 8-bit sample whose header's reserved byte (the one before the name)
//    is 0xAD is packed: a table of 16 signed 8-bit deltas, then
//    (length + 1) / 2 bytes of two 4-bit table indices each, low nibble
//    first; it is unpacked to the same values at load.
//  - sample lengths beyond the bytes left in the file: clamped to what is
//    there, so memory stays bounded by the file size; loops starting at or
//    beyond the (clamped) length: no loop; loops reaching past it: shortened
//    to end at the length.
//
// MOD (big-endian fields): signatures M.K., M!K!, M&K!, N.T., FLT4, FEST,
// NSMS, LARD (4 channels), 1CHN..9CHN, 10CH..32CH, TDZ1..TDZ9, FA01..FA08,
// CD61 (6), CD81, OKTA, OCTA (8), FLT8 (8, each pattern stored as two
// 4-channel patterns, channels 1-4 then 5-8; the order entries count those,
// so pattern = entry / 2). An M.K. file whose size is exactly header +
// patterns x 2048 + sample bytes (and not the 4-channel size) has 8
// channels. Refused: more than 32 channels; 00CH..09CH (two digits name 10
// or more). Without a signature at 1080: "MTN\0" or "IT10" at 1464 is
// Soundtracker 2.6 / Ice Tracker: 31 samples, no finetune, the order count
// at 950, the stored track count at 951, four track numbers per order
// position at 952, 64-row single tracks from 1468; position i plays pattern
// i of its four tracks (a track beyond the stored count is empty). Else a
// 15-sample Soundtracker file (4 channels, no finetune, orders at 470,
// patterns at 600) when every volume is at most 64, every sample name is
// text or zeros, some sample has data, the order count is 1..128, all 128
// order entries are below 64 and the patterns they name fit in the file; a
// loop start that does not fit as words is in bytes (the first
// Soundtrackers'). The song it becomes: 31 instruments of one sample (volume
// at most 64, finetune x 16; 0 for NoiseTracker's M&K! and N.T., which had
// none; pan centre), no envelopes; the patterns stored = 1 + the highest of
// the 128 order entries (only those the song plays when the file is too
// short for all); notes from the classic periods, nearest note; pans
// left-right-right-left per four channels (16 and 240), as a set-panning
// volume column on each cell that names an instrument; effects 0-F the XM
// effects of the same letter, except that 100, 200, A00, E10, E20, EA0, EB0
// and F00 are no effect, 500 is 300, 600 is 400, and C above 64 is C64; the
// period table at the Amiga's PAL clock (3546895 / the MOD's period, which
// is a quarter of the engine's), speed 6, 125 BPM; a restart position that
// is not a position of the song is 0. Sample data is plain signed 8-bit, or
// "ADPCM", 16 signed deltas and (length + 1) / 2 bytes of two 4-bit indices
// (low nibble first), each value the one before plus its delta; a loop of
// one word or less is no loop. E5x sets the MOD finetune x (-8..7) x 16.
//
// S3M (little-endian; parapointers are file offsets / 16): the channels
// are the header's 32 slots up to the last one that is on and plays
// samples (a cell of a slot that is off, unused or AdLib is dropped); none:
// rejected. Orders: 254 is left out, 255 ends the list (none left:
// rejected); Bxx names the kept position of the stored one (one past a
// skip marker: the next kept one). Instrument and pattern counts above 128
// and 256: the rest is not read. A pattern's packed bytes beyond the file
// read as row ends. Instruments: type 1 a sample (8- or 16-bit, unsigned
// when the header's format word is 2, else signed; stereo: the right
// channel's values after the left's; an 8-bit mono one of packing byte 4
// is 4-bit ADPCM as a MOD's, signed, any other packing byte is ignored),
// 2 and above AdLib (no sample; Instrument::adlib); a file whose
// only instruments with sound are AdLib: rejected. Volumes above 64: 64;
// C4 speed 0: 8363. Cells: notes above octave 7 or semitone 11 are none,
// 254 is a key-off (a cut: no envelope), volumes above 64 are 64. Speed 0
// or 255: 6; tempo below 33: 125.

// IT (little-endian; offsets are file offsets): orders as an S3M's (254
// skipped, 255 ends; none left: rejected). Counts above 255 instruments,
// 4000 samples and 256 patterns: the rest is not read; a pattern of 0 rows
// or offset 0 has 64 empty rows, one above 256 rows is cut to 256. The
// channels are those up to the last one any pattern names (all 64 a file
// can name: channelLimit); a channel the header
// turns off (+128) keeps its effects, not its notes. Packed bytes, sample
// data and compressed blocks beyond the file read as zeros (rows end, a
// block's values stop); a compressed block that names a width the format
// has not stops there. Volumes above 64 (global ones above 128): the top;
// C5 speed 0: 8363. A compressed sample is at most 8 values per byte left
// in the file. A stereo sample's right channel follows its left one (a
// compressed one's blocks after all of the left's). Envelope points end at the first tick not above the one
// before; a loop naming a point not in use is off. Sample mode: one
// instrument per sample (as an S3M). Instrument mode: the song owns the
// samples (Song::sharedSamples), each instrument names those of its table.

// Values of the XM file that differ from the song model's: the sample
// header's type byte (the loop in bits 0 and 1, 16-bit data in bit 4) and the
// cell's key-off note. The envelope and song flags are stored as the model
// keeps them (ENVELOPE_*, SONG_LINEAR_FREQUENCIES).
enum : uint8_t {
    XM_FORWARD_LOOP = 1,
    XM_PINGPONG_LOOP = 2, // wins when both loop bits are set
    XM_16_BIT = 16,
    XM_KEY_OFF = 97,
};
