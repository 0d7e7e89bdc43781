// The sound device and the songs in flight. The sound stream's thread
// renders the current song straight into what it writes to the device and,
// when the song ends, goes on with the next one prepared beforehand, within
// the same chunk: no frame of silence between songs. Each song's start (and
// each seek) is logged with the device frame it begins at, so that the main
// thread can tell which song and which of its frames are being heard (the
// stream says which frame that is, from the device's own latency), and ask
// that song its state.
#pragma once

#include <escapement/player.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct DeckSong {
    escapement_player* player = nullptr;
    int entry = -1;        // its place in the play list
    double length = -1;    // seconds from its start to its end, -1 none found
    int subsong = 0, subsongs = 1; // the one of the order list's songs it plays, from 0
    // A song started at a later place was played silently up to it: the
    // frames it had rendered past that place are handed out first, and its
    // frames count from its start.
    const int16_t* lead = nullptr; // owned by the deck from setNext or replace on
    int32_t leadFrames = 0, leadTaken = 0;
    int64_t offset = 0;    // the song's frame that is the stretch's first
};

// One stretch of the device's frames played by one song.
struct Stretch {
    int64_t start = 0;     // the device frame of the song's frame `song.offset`
    DeckSong song;
};

class Deck {
public:
    // Opens the default device at `rate`, paused; false with the reason.
    bool open(long rate, std::string& reason);
    void close();
    // Starts or stops the sound.
    void pause(bool paused);
    bool paused() const { return paused_; }
    // The device stopped (unplugged, its server gone).
    bool failed() const;

    // Whether the song after the current one is ready.
    bool hasNext();
    // Hands over the song to play when the current one ends (or now, when
    // none plays). The deck owns it from here.
    void setNext(DeckSong song);
    // Drops the prepared next song (its player is freed later).
    void dropNext();
    // Ends the current song now: the next one goes on at once (none: silence).
    void skip();
    // Replaces the current song by `song`, which starts at the next frame.
    void replace(DeckSong song);
    // Runs `action` on the current song's player with the stream's thread held
    // off; false when none plays.
    template <typename Action> bool withCurrent(Action action) {
        lock();
        const bool playing = current_.player != nullptr;
        if (playing) action(current_.player);
        unlock();
        return playing;
    }
    // The same on the current song's and the prepared next song's players.
    template <typename Action> void withSongs(Action action) {
        lock();
        if (current_.player) action(current_.player);
        if (next_.player) action(next_.player);
        unlock();
    }
    // The device frame being heard now.
    int64_t heardFrame();
    // The stretch that holds `frame`, or null; and the song's state there
    // (false when it has kept none yet). Stretches wholly heard are retired.
    const Stretch* heardStretch(int64_t frame);
    bool stateAt(const Stretch& stretch, int64_t frame, escapement_state& state, escapement_channel_state* channels,
                 int count, int& written);
    // Nothing plays, nothing is prepared, and all of it has been heard.
    bool drained();
    // The frames handed to the device so far.
    int64_t framesOut();

    std::atomic<int> volumePercent{100}; // applied by the stream's thread: 0..200
    // Keeps a song's lead frames until its player is freed; their address.
    const int16_t* keepLead(escapement_player* player, std::vector<int16_t> frames);

private:
    static void fill(void* self, uint8_t* out, uint32_t bytes);
    void fillFrames(int16_t* out, int frames);
    void lock();
    void unlock();
    void logStart(const DeckSong& song, int64_t start);
    void retire(escapement_player* player);
    void free(escapement_player* player);

    bool open_ = false;      // the sound stream is open
    bool streaming_ = false; // and was started
    long rate_ = 44100;
    bool paused_ = true;
    // Shared with the stream's thread, under its lock.
    DeckSong current_, next_;
    int64_t framesOut_ = 0;
    int64_t silentFrom_ = -1;    // the first frame of silence after the last song, -1 while one plays
    // What the stream's thread did since the main thread last looked: the songs
    // it started (it allocates nothing; the main thread moves them on).
    static constexpr int startRoom = 8;
    Stretch started_[startRoom];
    int startedCount_ = 0;
    // The main thread's.
    void collect();
    std::deque<Stretch> stretches_;          // in order of start
    std::deque<escapement_player*> retired_; // no longer played: freed once no stretch holds them
    std::map<escapement_player*, std::vector<int16_t>> leads_;
};
