#include "deck.h"

#include "platform/sdl/sound_stream.h"

#include <algorithm>
#include <cstring>

namespace stream = platform::sdl::soundStream;

namespace {
// The device's latency: 2048 frames (46 ms at 44,100 Hz) of the sound
// server, or SDL's buffer of as many. The stream's thread renders a chunk
// in well under a millisecond at a time-critical priority; a larger one
// only delays what a key changes.
constexpr int deviceFrames = 2048;
} // namespace

bool Deck::open(long rate, std::string& reason) {
    paused_ = true;
    streaming_ = false;
    // The stream plays at the songs' rate: a device that takes another is
    // SDL's to convert to, the server's or ALSA's to resample for.
    if (!stream::open(int(rate), deviceFrames, reason)) return false;
    open_ = true;
    rate_ = rate;
    return true;
}

void Deck::close() {
    if (open_) {
        stream::close();
        open_ = false;
    }
    collect();
    for (Stretch& s : stretches_) retire(s.song.player);
    stretches_.clear();
    retire(current_.player);
    retire(next_.player);
    current_ = next_ = DeckSong{};
    for (escapement_player* p : retired_) free(p);
    retired_.clear();
}

// Before the device is open there is no stream thread to hold off.
void Deck::lock() {
    if (open_) stream::lock();
}
void Deck::unlock() {
    if (open_) stream::unlock();
}

// Paused, the stream takes no more sound: what the device holds still
// plays, and the heard position follows it to where the sound stops.
void Deck::pause(bool paused) {
    if (paused == paused_ || !open_) return;
    paused_ = paused;
    if (!streaming_) {
        streaming_ = true;
        stream::start(fill, this);
    } else {
        stream::pause(paused);
    }
}

bool Deck::failed() const { return open_ && stream::failed(); }

void Deck::fill(void* self, uint8_t* out, uint32_t bytes) {
    static_cast<Deck*>(self)->fillFrames(reinterpret_cast<int16_t*>(out), int(bytes / 4));
}

void Deck::logStart(const DeckSong& song, int64_t start) {
    if (startedCount_ == startRoom) return; // the main thread is far behind; the stretch is not shown
    started_[startedCount_++] = Stretch{start, song};
}

void Deck::fillFrames(int16_t* out, int frames) {
    int done = 0;
    while (done < frames) {
        if (!current_.player) {
            if (!next_.player) {
                if (silentFrom_ < 0) silentFrom_ = framesOut_ + done;
                std::memset(out + 2 * done, 0, size_t(frames - done) * 4);
                break;
            }
            current_ = next_;
            next_ = DeckSong{};
            silentFrom_ = -1;
            logStart(current_, framesOut_ + done);
        }
        if (current_.leadTaken < current_.leadFrames) {
            const int n = std::min(frames - done, current_.leadFrames - current_.leadTaken);
            std::memcpy(out + 2 * done, current_.lead + 2 * current_.leadTaken, size_t(n) * 4);
            current_.leadTaken += n;
            done += n;
            continue;
        }
        const int wanted = frames - done;
        long n = escapement_render(current_.player, out + 2 * done, wanted, ESCAPEMENT_INT16, rate_);
        if (n < 0) n = 0;
        done += int(n);
        // The song ended inside this chunk (or cannot render): the next one
        // goes on from the following frame. Its stretch still holds it.
        if (n < wanted) current_ = DeckSong{};
    }
    const int volume = volumePercent;
    if (volume != 100)
        for (int i = 0; i < 2 * frames; i++) {
            const long v = long(out[i]) * volume / 100;
            out[i] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
    framesOut_ += frames;
}

bool Deck::hasNext() {
    lock();
    const bool has = next_.player != nullptr;
    unlock();
    return has;
}

void Deck::setNext(DeckSong song) {
    lock();
    escapement_player* old = next_.player;
    next_ = song;
    unlock();
    retire(old);
}

void Deck::dropNext() { setNext(DeckSong{}); }

void Deck::skip() {
    lock();
    escapement_player* old = current_.player;
    current_ = DeckSong{};
    unlock();
    retire(old);
}

void Deck::replace(DeckSong song) {
    lock();
    escapement_player* old = current_.player;
    current_ = song;
    logStart(current_, framesOut_);
    unlock();
    retire(old);
}

void Deck::retire(escapement_player* player) {
    if (player && std::find(retired_.begin(), retired_.end(), player) == retired_.end()) retired_.push_back(player);
}

void Deck::free(escapement_player* player) {
    leads_.erase(player);
    escapement_free(player);
}

const int16_t* Deck::keepLead(escapement_player* player, std::vector<int16_t> frames) {
    std::vector<int16_t>& kept = leads_[player];
    kept = std::move(frames);
    return kept.data();
}

int64_t Deck::framesOut() {
    lock();
    const int64_t out = framesOut_;
    unlock();
    return out;
}

// Every frame the stream played came from fillFrames: its count of bytes
// heard is the deck's frame heard.
int64_t Deck::heardFrame() { return open_ ? int64_t(stream::bytesHeard() / 4) : 0; }

void Deck::collect() {
    lock();
    for (int i = 0; i < startedCount_; i++) stretches_.push_back(started_[i]);
    startedCount_ = 0;
    escapement_player* playing[2] = {current_.player, next_.player};
    unlock();
    // A player no stretch holds and the stream's thread no longer plays is freed.
    for (auto it = retired_.begin(); it != retired_.end();) {
        escapement_player* p = *it;
        const bool held = p == playing[0] || p == playing[1] ||
                          std::any_of(stretches_.begin(), stretches_.end(), [p](const Stretch& s) { return s.song.player == p; });
        if (held) {
            ++it;
        } else {
            free(p);
            it = retired_.erase(it);
        }
    }
}

const Stretch* Deck::heardStretch(int64_t frame) {
    collect();
    // Stretches whose successor is heard already are over.
    while (stretches_.size() > 1 && stretches_[1].start <= frame) {
        escapement_player* p = stretches_.front().song.player;
        stretches_.pop_front();
        lock();
        const bool playing = p == current_.player || p == next_.player;
        unlock();
        if (!playing && std::none_of(stretches_.begin(), stretches_.end(), [p](const Stretch& s) { return s.song.player == p; }))
            retire(p);
    }
    if (stretches_.empty() || stretches_.front().start > frame) return stretches_.empty() ? nullptr : &stretches_.front();
    return &stretches_.front();
}

bool Deck::stateAt(const Stretch& stretch, int64_t frame, escapement_state& state, escapement_channel_state* channels, int count,
                   int& written) {
    lock();
    const int64_t local = std::max<int64_t>(0, frame - stretch.start) + stretch.song.offset;
    const int n = escapement_state_at(stretch.song.player, double(local), &state, channels, count);
    unlock();
    written = n < 0 ? 0 : n;
    return n >= 0;
}

bool Deck::drained() {
    lock();
    const bool idle = !current_.player && !next_.player;
    const int64_t end = silentFrom_;
    unlock();
    return idle && end >= 0 && heardFrame() >= end;
}
