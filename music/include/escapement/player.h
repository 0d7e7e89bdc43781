/*
 * escapement/player.h: the escapement module player as a C library.
 *
 * It reads XM modules (format versions 1.02 to 1.04), MOD modules (31-sample
 * MODs of 1 to 32 channels, 15-sample ones, Soundtracker 2.6 and Ice Tracker
 * files), S3M modules (their AdLib instruments play nothing) and IT modules
 * (all 64 channels, with the notes their new note actions leave playing)
 * and renders them to interleaved
 * stereo PCM (left, right), 16-bit signed or 32-bit float, at any rate from
 * 8,000 to 192,000 frames a second (44,100 unless asked). C89; no global
 * state: every song is an escapement_player of its own.
 *
 * Threads: each player may be used from any one thread at a time; different
 * players may be used from different threads at once, with no locking.
 * Opening and freeing players may also run in several threads at once.
 *
 * Memory: the library allocates a player in escapement_open_memory() or
 * escapement_open_file() and releases it, with everything it holds, in
 * escapement_free(). The bytes given to escapement_open_memory() are read
 * during the call only. Strings returned by the library belong to the player
 * and stay valid until it is freed. Buffers given to escapement_render()
 * belong to the caller.
 *
 * Errors: functions that can fail return an ESCAPEMENT_ERROR_ code (a
 * negative number); 0 or a count is success. Opening fails with null and
 * fills an escapement_error when one is given.
 */
#ifndef ESCAPEMENT_PLAYER_H
#define ESCAPEMENT_PLAYER_H

#include <stddef.h>

#if defined(_WIN32) && defined(ESCAPEMENT_PLAYER_SHARED_BUILD)
#define ESCAPEMENT_API __declspec(dllexport)
#elif defined(__GNUC__) || defined(__clang__)
#define ESCAPEMENT_API __attribute__((visibility("default")))
#else
#define ESCAPEMENT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes. */
#define ESCAPEMENT_OK 0
#define ESCAPEMENT_ERROR_ARGUMENT (-1) /* a null player, buffer or path; an index, count or kind out of range */
#define ESCAPEMENT_ERROR_OPEN (-2)     /* the file cannot be opened, or cannot be read to its end */
#define ESCAPEMENT_ERROR_MODULE (-3)   /* not a module the player reads; the reason says what is wrong */
#define ESCAPEMENT_ERROR_MEMORY (-4)   /* out of memory */
#define ESCAPEMENT_ERROR_RATE (-5)     /* an output rate outside ESCAPEMENT_RATE_MIN..MAX, or changed mid-song */

/* Why an open failed: the code and one line of text ("" after a success). */
typedef struct escapement_error {
    int code;
    char reason[160];
} escapement_error;

/* The playback rules, chosen when a module is opened. INTRO plays every
 * module the way the intro plays its own song; TRACKER follows the trackers'
 * behaviours where they differ. */
#define ESCAPEMENT_RULES_INTRO 0
#define ESCAPEMENT_RULES_TRACKER 1
/* Added to the rules at the open (ESCAPEMENT_RULES_TRACKER |
 * ESCAPEMENT_OPEN_FACTS): a player for the module's facts and the song's
 * length and loop target only. The samples' data is neither read nor kept
 * (their lengths and loops are), nor the pattern cells that do not change the
 * song's course, which makes the open of a large module many times faster; escapement_render on such a player sets the rate with 0
 * frames and refuses more (ESCAPEMENT_ERROR_ARGUMENT). */
#define ESCAPEMENT_OPEN_FACTS 0x100

/* The module's format. */
#define ESCAPEMENT_FORMAT_XM 1
#define ESCAPEMENT_FORMAT_MOD 2
#define ESCAPEMENT_FORMAT_S3M 3
#define ESCAPEMENT_FORMAT_IT 4

/* The sample kinds escapement_render() writes: 16-bit signed values, or
 * floats where 1.0 is the 16-bit value 32768 (not clipped). */
#define ESCAPEMENT_INT16 0
#define ESCAPEMENT_FLOAT 1

/* Output rates, in frames a second. Every rate from ESCAPEMENT_RATE_MIN to
 * ESCAPEMENT_RATE_MAX is rendered natively: the tick length, every voice's
 * step and the volume ramps (128 frames at 44,100 Hz, the same time at the
 * others) are computed for it, with no resampling after the mix.
 * ESCAPEMENT_RATE is the intro's rate and the rate a player starts at. */
#define ESCAPEMENT_RATE 44100
#define ESCAPEMENT_RATE_MIN 8000
#define ESCAPEMENT_RATE_MAX 192000

typedef struct escapement_player escapement_player;

/* A position in the song. */
typedef struct escapement_position {
    int order;      /* position in the order list, from 0 */
    int row;        /* row of the pattern, from 0 */
    int tick;       /* tick of the row, from 0 */
    double seconds; /* frames rendered since the open or the last seek, in seconds */
    long clock_ms;  /* the player's own song clock, which the intro's pictures follow: whole
                       milliseconds counted per mixed run, so it falls behind `seconds` */
} escapement_position;

/* The library's version, "major.minor.patch". */
ESCAPEMENT_API const char* escapement_version(void);
/* The mixer's inner loops on this processor: "avx2", "sse2" or "portable"
 * (the environment variable ESCAPEMENT_SIMD may name a slower one that the
 * processor has). Every one gives the same frames. */
ESCAPEMENT_API const char* escapement_mixer(void);

/* Opens a module from `size` bytes at `data` (read during the call only),
 * with the rules ESCAPEMENT_RULES_INTRO or ESCAPEMENT_RULES_TRACKER. Null on
 * failure: ESCAPEMENT_ERROR_ARGUMENT (null data, a size above 2 GiB, unknown
 * rules), ESCAPEMENT_ERROR_MODULE (the reason says why, e.g. "not an XM,
 * MOD, S3M or IT module", or for an S3M made only of AdLib instruments "S3M of
 * AdLib instruments only: nothing the player plays"), ESCAPEMENT_ERROR_MEMORY;
 * `error` may be null. The format is told by the contents, never by a name:
 * an XM by its first 17 bytes, an IT by "IMPM" at byte 0, an S3M by "SCRM"
 * at byte 44, a MOD by its
 * signature at 1080 (or a plausible 15-sample header). A damaged or cut file
 * plays what can be read of it. */
ESCAPEMENT_API escapement_player* escapement_open_memory(const void* data, size_t size, int rules, escapement_error* error);
/* The same from a file: ESCAPEMENT_ERROR_OPEN when it cannot be opened or
 * read to its end. A pipe or device is read no further than 256 MiB. */
ESCAPEMENT_API escapement_player* escapement_open_file(const char* path, int rules, escapement_error* error);
/* Releases the player; null is ignored. */
ESCAPEMENT_API void escapement_free(escapement_player* player);

/* The module's facts; 0, or "" for strings, for a null player or an index
 * out of range. Instruments and samples count from 0; a MOD has 31
 * instruments of one sample each, named alike, an S3M one instrument of one
 * sample per instrument it stores, an IT its instruments (their samples the
 * ones their note-sample tables name, a sample counted in each instrument
 * that names it) or, without instruments, one instrument per sample. */
ESCAPEMENT_API const char* escapement_title(const escapement_player* player);
/* The program that wrote the file, as far as the file shows it: the name its
 * header gives, or what its signature and layout tell ("FastTracker 2 or
 * compatible", "ModPlug Tracker 1.10 - 1.16", "Generic ProTracker or
 * compatible"); "" when nothing does. */
ESCAPEMENT_API const char* escapement_tracker(const escapement_player* player);
ESCAPEMENT_API int escapement_format(const escapement_player* player);
ESCAPEMENT_API int escapement_rules(const escapement_player* player);
ESCAPEMENT_API int escapement_channels(const escapement_player* player);
ESCAPEMENT_API int escapement_orders(const escapement_player* player);
ESCAPEMENT_API int escapement_patterns(const escapement_player* player);
ESCAPEMENT_API int escapement_instruments(const escapement_player* player);
ESCAPEMENT_API const char* escapement_instrument_name(const escapement_player* player, int instrument);
ESCAPEMENT_API int escapement_samples(const escapement_player* player, int instrument);
/* 1 for an S3M's AdLib (FM synthesis) instrument, which the player does not
 * play (its notes are silent); 0 otherwise. */
ESCAPEMENT_API int escapement_instrument_adlib(const escapement_player* player, int instrument);
/* An IT's song message, lines ended by '\n'; "" without one (and for the
 * other formats). */
ESCAPEMENT_API const char* escapement_message(const escapement_player* player);
/* 1 for an IT that plays its notes through instruments, 0 for one of
 * samples alone and for the other formats. */
ESCAPEMENT_API int escapement_instrument_mode(const escapement_player* player);
ESCAPEMENT_API const char* escapement_sample_name(const escapement_player* player, int instrument, int sample);
/* A sample's length and its loop's length in frames (0 without a loop),
 * as the player holds it; 0 for one the instrument does not have. */
ESCAPEMENT_API long escapement_sample_length(const escapement_player* player, int instrument, int sample);
ESCAPEMENT_API long escapement_sample_loop_length(const escapement_player* player, int instrument, int sample);
/* The speed (ticks a row) and tempo (beats a minute) the song starts with,
 * the order position it restarts at when it wraps, and its frequency table:
 * 1 linear, 0 the Amiga's periods. */
ESCAPEMENT_API int escapement_initial_speed(const escapement_player* player);
ESCAPEMENT_API int escapement_initial_tempo(const escapement_player* player);
ESCAPEMENT_API int escapement_restart_position(const escapement_player* player);
ESCAPEMENT_API int escapement_linear_frequencies(const escapement_player* player);

/* The song's length in seconds from its start to where it ends (it jumps
 * back to a row already played, or wraps past its last order position; the
 * rows a pattern loop repeats are no end), found by running its ticks
 * without mixing; what has been rendered and the position stay as they
 * were. The ticks are counted in frames of the rate rendered at (of
 * ESCAPEMENT_RATE before the first render), so the figure may differ by a
 * few frames a tick from one rate to another. -1 when it does not end
 * within `limit` seconds, for a negative or NaN limit and for a null
 * player. The search goes 1e9 seconds (about 31 years) at the farthest: a
 * larger limit, HUGE_VAL or INFINITY, is that one, so that it finds the end
 * of any song that has one. */
ESCAPEMENT_API double escapement_length(escapement_player* player, double limit);

/* Where the song goes when it ends (the row already played that it returns
 * to), found as escapement_length finds the end: 0 with `order` and `row`
 * set, -1 when it does not end within `limit` seconds (limits as for
 * escapement_length), or ESCAPEMENT_ERROR_ARGUMENT for a null player or
 * pointer. */
ESCAPEMENT_API int escapement_loop_target(escapement_player* player, double limit, int* order, int* row);
/* The song plays `times` times through (1 to 1000000, 1 at the open) before
 * it ends: each return to a row already played leads on from there, and the
 * `times`-th one is the end that escapement_length, escapement_loop_target
 * and escapement_stop_at_end find. Takes effect from the start or the next
 * seek. ESCAPEMENT_ERROR_ARGUMENT for a count out of range. */
ESCAPEMENT_API int escapement_set_loops(escapement_player* player, int times);

/* One cell of a pattern: note (0 none, 1..96, 97 key off, 98 an IT's note
 * cut), instrument (0 none), volume column byte, effect (0..35: the digits
 * and the letters A..Z of XM's notation) and its parameter. The effects of
 * other formats that XM has no letter for keep their own tracker's: an
 * S3M's U (fine vibrato), J00 and S00 (the channel's last arpeggio and S
 * command again), S6x (fine pattern delay) and A of 32 and more (speed),
 * an IT's M and N (channel volume and its slide) and S7x (note actions,
 * envelope switches). */
typedef struct escapement_cell {
    unsigned char note, instrument, volume, effect, parameter;
} escapement_cell;
/* A tick about to be heard. */
typedef struct escapement_tick {
    double frame;     /* the output frame its sound starts at, counted from the open or the
                         last seek (a whole number; a double to hold any length in C89) */
    int order, row, tick;
    int channels;     /* the cells of the row, one a channel */
    const escapement_cell* cells;
} escapement_tick;
typedef void (*escapement_tick_handler)(void* context, const escapement_tick* tick);
/* Calls `handler` with `context` once for each tick the song plays, as
 * escapement_render reaches it (the frames of a block, 884 frames, are mixed
 * at once, so it may come up to 884 frames before the tick's frame is handed
 * out); null stops it. The tick and its cells are valid during the call. */
ESCAPEMENT_API int escapement_on_tick(escapement_player* player, escapement_tick_handler handler, void* context);

/* Renders the next `frames` stereo frames into `buffer` (2 x frames values
 * of the kind ESCAPEMENT_INT16 or ESCAPEMENT_FLOAT) at `rate` frames a
 * second. A render sets the rate while no frame has been rendered since
 * the open or the last seek, a render of 0 frames too (it renders nothing,
 * and the next one may set another rate); from the first frame rendered
 * the rate is fixed, and the renders until the next seek must ask for it,
 * even for 0 frames. Returns the
 * frames written (all of them, unless the player stops at the song's end:
 * see escapement_stop_at_end), or ESCAPEMENT_ERROR_ARGUMENT,
 * ESCAPEMENT_ERROR_RATE (a rate outside ESCAPEMENT_RATE_MIN..MAX, or
 * another rate than the one set, before the next seek; nothing is
 * rendered), ESCAPEMENT_ERROR_ARGUMENT for frames > 0 on a player opened
 * with ESCAPEMENT_OPEN_FACTS. The frames are the same whatever counts the calls ask for. */
ESCAPEMENT_API long escapement_render(escapement_player* player, void* buffer, long frames, int kind, long rate);
/* With `stop` != 0, rendering stops where the song ends (the end
 * escapement_length finds, counted from the start or the last seek):
 * escapement_render then gives the frames up to the end and 0 after it.
 * With 0 (the default) the song plays on as the module says. */
ESCAPEMENT_API int escapement_stop_at_end(escapement_player* player, int stop);
/* Where the song is after the frames rendered so far: the order, row and
 * tick reached at the end of the block (884 frames) that holds the last frame
 * rendered (all 0 before the first call). ESCAPEMENT_ERROR_ARGUMENT for a
 * null player or position. */
ESCAPEMENT_API int escapement_get_position(const escapement_player* player, escapement_position* position);
/* Plays on from row `row` of order position `order`, afresh: no notes
 * sounding, speed, tempo and global volume as at the song's start, the
 * seconds counted from 0 again. ESCAPEMENT_ERROR_ARGUMENT for an order or
 * row the song does not have. */
ESCAPEMENT_API int escapement_seek(escapement_player* player, int order, int row);
/* Mutes (muted != 0) or unmutes channel `channel` (from 0); a muted
 * channel plays on silently. ESCAPEMENT_ERROR_ARGUMENT for a channel the
 * module does not have. */
ESCAPEMENT_API int escapement_mute(escapement_player* player, int channel, int muted);
/* Mutes every channel but `channel`; -1 unmutes them all. */
ESCAPEMENT_API int escapement_solo(escapement_player* player, int channel);

/* Subsongs: an order list may hold more than one song. The first starts at
 * order position 0; each next one at the first position that none before it
 * reached (and whose pattern the module has), and ends where it reaches a
 * position of an earlier one, or where a song ends (as escapement_length
 * finds it). A player plays the first unless another is selected. */

/* Finds the subsongs, each ending within `limit` seconds (a song that does
 * not end within it is the last: no later one is told apart; limits as for
 * escapement_length), by running
 * their ticks without mixing; what has been rendered and the position stay
 * as they were. Returns their count (1 or more), or
 * ESCAPEMENT_ERROR_ARGUMENT, ESCAPEMENT_ERROR_MEMORY. */
ESCAPEMENT_API int escapement_subsongs(escapement_player* player, double limit);
/* The order position subsong `subsong` (from 0) starts at, and its length
 * in seconds as escapement_length counts it (with the loops set), -1 when
 * it does not end within `limit`; for the subsongs escapement_subsongs last
 * found. ESCAPEMENT_ERROR_ARGUMENT (or -1 for the length) for a subsong out
 * of range. */
ESCAPEMENT_API int escapement_subsong_order(const escapement_player* player, int subsong);
ESCAPEMENT_API double escapement_subsong_length(escapement_player* player, int subsong, double limit);
/* Plays subsong `subsong` from its start, afresh, as a seek to its order
 * position does; the song's end, its length (escapement_length) and its loop
 * target are then that subsong's, and later seeks stay in it. The subsongs
 * are those escapement_subsongs found, or, before it is called, those
 * within 1200 seconds each. ESCAPEMENT_ERROR_ARGUMENT for a subsong out of
 * range. */
ESCAPEMENT_API int escapement_select_subsong(escapement_player* player, int subsong);
/* The subsong playing (0 unless another was selected). */
ESCAPEMENT_API int escapement_subsong(const escapement_player* player);

/* What a front end shows while the song plays: the pattern cells, and the
 * song's and every channel's state as they were at a given output frame.
 * Sound reaches the listener some time after it is rendered (a device's
 * queue and buffers); a front end asks for the frame being heard (the frames
 * rendered less those still queued) and shows the song as it was there. */

/* The pattern order position `order` plays, or ESCAPEMENT_ERROR_ARGUMENT for
 * an order the song does not have. */
ESCAPEMENT_API int escapement_order_pattern(const escapement_player* player, int order);
/* The rows of pattern `pattern`; ESCAPEMENT_ERROR_ARGUMENT for a pattern the
 * module does not have. */
ESCAPEMENT_API int escapement_pattern_rows(const escapement_player* player, int pattern);
/* Copies the cells of row `row` of pattern `pattern`, one a channel, into
 * `cells` (room for `count`); returns the cells written (the channels, at
 * most `count`), or ESCAPEMENT_ERROR_ARGUMENT for a pattern or row the module
 * does not have, a null pointer or a negative count. A player opened with
 * ESCAPEMENT_OPEN_FACTS holds only the cells that steer the song. */
ESCAPEMENT_API int escapement_pattern_row(const escapement_player* player, int pattern, int row, escapement_cell* cells,
                                          int count);

/* Keeps the state of the last `seconds` of rendered frames (0 to 10; 0
 * keeps none, as at the open): the memory is allocated here, once, and the
 * renders only write into it. ESCAPEMENT_ERROR_ARGUMENT for a time out of
 * range, ESCAPEMENT_ERROR_MEMORY. Kept from the next block rendered; a seek
 * clears what was kept. While it is kept each render measures the channels'
 * levels as well, which costs a little time; the frames are the same. */
ESCAPEMENT_API int escapement_keep_state(escapement_player* player, double seconds);

/* The song's state at a frame. */
typedef struct escapement_state {
    double frame;   /* the frame asked for, counted as escapement_tick's frames */
    int order, pattern, row, tick; /* the tick playing at that frame */
    int speed;      /* ticks a row */
    int tempo;      /* beats a minute */
    int global_volume; /* 0..64 */
} escapement_state;

/* One channel's state at a frame. */
typedef struct escapement_channel_state {
    int note;       /* the note sounding (1..96), 0 when the channel is silent */
    int instrument; /* its instrument (1..), 0 when silent */
    int sample;     /* its sample of that instrument (from 0), -1 when silent */
    int volume;     /* the channel's volume, 0..64 */
    int pan;        /* the channel's pan, 0 left to 255 right, 128 the centre */
    int effect, parameter; /* the effect of the row playing and its parameter, as in escapement_cell */
    int muted;      /* 1 when muted by escapement_mute or escapement_solo */
    float level;    /* the peak of what the channel's voices mixed in the block of 884 frames
                       that holds the frame, 1.0 the top of the 16-bit scale (it may pass 1.0) */
} escapement_channel_state;

/* The state at output frame `frame` (counted from the open or the last seek,
 * as escapement_tick's frames), from what escapement_keep_state kept: the
 * song's position at the tick playing there (`state` may be null), and the
 * channels' states as the block that holds the frame left them (up to
 * `count` into `channels`, which may be null with a count of 0). A frame
 * before what is kept gives the oldest kept, one past what is rendered the
 * latest. Returns the channels written, or ESCAPEMENT_ERROR_ARGUMENT when
 * nothing is kept (escapement_keep_state was not called, or no block has
 * been rendered since the open or the seek). */
ESCAPEMENT_API int escapement_state_at(const escapement_player* player, double frame, escapement_state* state,
                                       escapement_channel_state* channels, int count);

#ifdef __cplusplus
}
#endif

#endif /* ESCAPEMENT_PLAYER_H */
