// escapement-play: modules through the sound device, one after another, with
// the song as heard on the terminal (or a line per file without one).
#include "deck.h"
#include "notation.h"
#include "play_list.h"
#include "screen.h"

#include "tools/common/arguments.h"
#include "tools/common/option_table.h"

#include <escapement/player.h>

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {
// printHelp puts the rows of the option table between this text and usageTail.
const char* const usageHead =
    "usage: escapement-play [options] FILE|FOLDER...\n"
    "Plays XM, MOD, S3M and IT modules through the sound device, one after another\n"
    "with no gap; a folder plays the modules in it, by name. On a terminal it shows\n"
    "the song as heard; otherwise it writes a line per file. '--' ends the options.\n"
    "options:\n";
const char* const usageTail =
    "keys: space pause, q or Escape quit, left/right the previous/next order, n/p\n"
    "the next/previous file, 1-9 and 0 mute channels 1-10 (shifted: 11-20), [ and ]\n"
    "move the channel cursor, s solo the channel under it, + and - the volume,\n"
    "l loop the song, r switch the rules, , and . the previous/next subsong, i the\n"
    "instruments' names\n"
    "exit status: 0 a file played, 1 none did (or the sound device failed), 2 bad\n"
    "usage, 128 + the signal when SIGINT, SIGTERM or SIGHUP ended it\n";

// The :: is needed: without it the name would find this one-argument function and not the shared
// one.
int usageError(const std::string& message) { return ::usageError("escapement-play", message); }

// The settings as the program uses them: orders, rows and subsongs count from 0, even where the
// user counts from 1.
struct Options {
    int rules = ESCAPEMENT_RULES_TRACKER;
    long loops = 1, rate = ESCAPEMENT_RATE, volume = 100;
    int startOrder = 0, startRow = 0;
    int subsong = 0;
    // One bit a channel, bit 0 the first; 0 stands for an option not given.
    uint64_t mute = 0, solo = 0;
    bool shuffle = false, repeat = false;
    std::vector<std::string> paths;
    bool help = false, version = false; // print the help or the version, and end
};

using Row = OptionRow<Options>;
// What a row's function returns when it has taken its value; otherwise it returns the message for
// the user.
const std::string ok;

// Every option, in the order of --help.
const Row table[] = {
    {"--rules", nullptr, "SET",
     "tracker (default): each file as its tracker played it;\n"
     "intro: as the intro plays its own song",
     [](Options& o, const char* v) {
         if (!std::strcmp(v, "tracker")) o.rules = ESCAPEMENT_RULES_TRACKER;
         else if (!std::strcmp(v, "intro")) o.rules = ESCAPEMENT_RULES_INTRO;
         else return std::string("unknown rule set '") + v + "' (intro or tracker)";
         return ok;
     }},
    {"--loops", nullptr, "N", "each song N times through (default 1)",
     [](Options& o, const char* v) {
         return parseCount(v, 1, 1000000, o.loops) ? ok : std::string("not a count of loops from 1: '") + v + "'";
     }},
    {"--subsong", nullptr, "N", "each file's N-th song of its order list (from 1;\n"
     "default 1)",
     [](Options& o, const char* v) {
         long n;
         if (!parseCount(v, 1, 256, n)) return std::string("not a subsong from 1: '") + v + "'";
         // '--subsong 3' stores 2. The comma makes the assignment first and then yields ok as the
         // result.
         return o.subsong = int(n - 1), ok;
     }},
    {"--start", nullptr, "ORDER[:ROW]", "each song from where it first plays that row (from 0)",
     [](Options& o, const char* v) {
         return parseOrderRow(v, o.startOrder, o.startRow) ? ok
                                                           : "not an order and row: '" + std::string(v) + "' (ORDER or ORDER:ROW, from 0)";
     }},
    {"--mute", nullptr, "LIST", "channels to silence (from 1; numbers and ranges: 1,3-5)",
     [](Options& o, const char* v) {
         return parseChannels(v, o.mute) ? ok : std::string("not a list of channels from 1 to 64: '") + v + "' (like 1,3-5)";
     }},
    {"--solo", nullptr, "LIST", "silence every channel but these",
     [](Options& o, const char* v) {
         return parseChannels(v, o.solo) ? ok : std::string("not a list of channels from 1 to 64: '") + v + "' (like 1,3-5)";
     }},
    {"--rate", nullptr, "HZ", "frames a second, 8000 to 192000 (default 44100)",
     [](Options& o, const char* v) {
         return parseCount(v, ESCAPEMENT_RATE_MIN, ESCAPEMENT_RATE_MAX, o.rate) ? ok
                                                                                 : std::string("not a rate from 8000 to 192000: '") + v + "'";
     }},
    {"--volume", nullptr, "PERCENT", "0 to 200 (default 100)",
     [](Options& o, const char* v) {
         return parseCount(v, 0, 200, o.volume) ? ok : std::string("not a volume from 0 to 200: '") + v + "'";
     }},
    {"--shuffle", nullptr, nullptr, "the list in a random order", [](Options& o, const char*) { return o.shuffle = true, ok; }},
    {"--repeat", nullptr, nullptr, "the list again from its start when it ends",
     [](Options& o, const char*) { return o.repeat = true, ok; }},
    helpRow<Options>(),
    versionRow<Options>(),
};

void printHelp() {
    std::fputs(usageHead, stdout);
    std::fputs(optionsHelp(table).c_str(), stdout);
    std::fputs(usageTail, stdout);
}

// Returns an exit status when the program is to end now, or -1 to go on and play; main tells the
// two apart by the sign.
int parseOptions(int argc, char** argv, Options& o) {
    const OptionsRead read = readOptions(
        argc, argv, table, o, [&](const char* path) { return o.paths.push_back(path), true; },
        [](const Options& settings) { return settings.help || settings.version; });
    switch (read.problem) {
    case OptionProblem::none:
    case OptionProblem::stopped: break;
    case OptionProblem::unknown: return usageError("unknown option " + read.name);
    case OptionProblem::unwantedValue: return usageError(read.name + " takes no value");
    case OptionProblem::missingValue: return usageError("missing value after " + read.name);
    case OptionProblem::badValue: return usageError(read.wrong);
    }
    // Help and version come before the checks below, so that '--help' alone is not refused for
    // want of a module.
    if (o.help) return printHelp(), 0;
    if (o.version) return printVersionLine("escapement-play"), 0;
    if (o.paths.empty()) return usageError("no module to play");
    // Player keeps a single mute mask and fills it from one of the two.
    if (o.mute && o.solo) return usageError("--mute and --solo are one choice: give one");
    return -1;
}

// The signals that end the program: a flag the main loop reads.
std::atomic<int> stopSignal{0};
// A handler may interrupt the program anywhere, so this one only stores a number. The loop in
// Player::run sees it on its next pass and leaves by the normal way, giving back the screen and
// the device.
void onStop(int signal) { stopSignal.store(signal); }

// A crash: the terminal is given back first (its saved modes and the codes
// that leave the full screen), then the signal takes its course.
termios savedTerminal;
// These are globals because onCrash is given nothing but the signal's number. Until the modes have
// been read, savedTerminal holds nothing worth restoring.
bool terminalSaved = false;
bool screenOn = false;
// Only calls that are allowed inside a signal handler give the terminal back: write and tcsetattr,
// no stdio, whose locks the crashed code may hold.
void onCrash(int signal) {
    if (screenOn) {
        const char* text = screenEmergencyText();
        ssize_t ignored = write(STDOUT_FILENO, text, std::strlen(text));
        (void)ignored;
    }
    if (terminalSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    // With the default action back in place, raise ends the process by the same signal, as its
    // parent expects to see; without it this handler would run again.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Text from a file with anything but printable ASCII as spaces, the spaces
// at its end dropped: a title writes no control codes.
std::string printable(const std::string& text) {
    std::string s = text;
    // Works byte by byte: a two-byte UTF-8 letter in a path becomes two spaces.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A format other than the three named comes out as XM, so a new one needs its own branch here.
const char* formatName(int format) {
    return format == ESCAPEMENT_FORMAT_MOD   ? "MOD"
           : format == ESCAPEMENT_FORMAT_S3M ? "S3M"
           : format == ESCAPEMENT_FORMAT_IT  ? "IT"
                                             : "XM";
}

// Joins the play list, the deck and the terminal, on the main thread. run keeps the deck supplied
// with a prepared next song and shows the one being heard; key acts on that heard song, which lags
// behind what the stream renders. To move to another place or file, key has a new player prepared,
// drops the waiting next song, replaces the current one and sets queued_, from which run then
// finds the successor.
class Player {
public:
    // --solo becomes its complement: solo on channel 2 is bit 1, so the mask has every other bit
    // set. From here on there is only the mute mask. The options are held by reference and must
    // outlive the Player.
    explicit Player(const Options& o) : options_(o), rules_(o.rules), mutes_(o.solo ? ~o.solo : o.mute), volume_(int(o.volume)) {}

    int run();

private:
    // Opens entry `entry` as the options say, or says why it cannot.
    bool prepare(int entry, DeckSong& song, int order, int row, int subsong);
    // From `entry` on in the list (backwards with step -1), the first that
    // opens; false when none does.
    bool prepareFrom(int entry, int step, DeckSong& song);
    int following(int entry, int step) const;
    void note(const std::string& line);
    void key(int k, const Stretch* heard, const escapement_state& state);
    void applyMutes();
    View view(const Stretch* heard, const escapement_state& state, int64_t frame);

    const Options& options_;
    std::vector<std::string> list_;
    // Parallel to list_. A file that failed to open is marked and passed over later, so --repeat
    // does not report it again on each round.
    std::vector<bool> unreadable_;
    Deck deck_;
    // The r key changes this, and files opened afterwards follow it too.
    int rules_;
    uint64_t mutes_;
    int volume_;
    bool loop_ = false, instruments_ = false, quit_ = false;
    int cursor_ = 0;
    // run looks for the next song after this entry; -1 once the list has come to its end.
    int queued_ = -1;   // the entry of the song handed to the deck last
    // Counted when a song is first heard, not when it is prepared; 0 at the end gives exit status
    // 1.
    int played_ = 0;    // songs that started
    bool screen_ = false;
    std::string message_;
    std::vector<std::string> notes_;
    // Sized once for the largest song, so that stateAt can fill it on each pass; view copies out
    // the channels the song has.
    std::vector<escapement_channel_state> channels_ = std::vector<escapement_channel_state>(maxChannels);
};

void Player::note(const std::string& line) {
    if (screen_) {
        // On the screen now, and on standard error once it is given back.
        message_ = line;
        notes_.push_back(line);
    } else {
        std::fprintf(stderr, "escapement-play: %s\n", line.c_str());
    }
}

// The entry one step on, or -1 past either end without --repeat. Adding count keeps the remainder
// from going negative: in a list of 5, a step of -1 from entry 0 gives (-1 + 5) % 5 = 4.
int Player::following(int entry, int step) const {
    const int next = entry + step, count = int(list_.size());
    if (next >= 0 && next < count) return next;
    if (!options_.repeat) return -1;
    return (next + count) % count;
}

// The tick that starts a row, as the song first plays it.
struct RowWatch {
    int order, row;
    // Negative until the row is reached, then the frame its first tick begins at.
    double frame = -1;
};
// Called by the player while it renders. Tick 0 is the row's start; once frame is set it stays, so
// a row that is played again later does not move it.
void watchRow(void* context, const escapement_tick* tick) {
    auto* w = static_cast<RowWatch*>(context);
    if (w->frame < 0 && tick->tick == 0 && tick->order == w->order && tick->row == w->row) w->frame = tick->frame;
}

// Plays the song silently from its start to where it first reaches the row
// (as xmrender's --start does: speed, tempo and every channel as they are
// there); the frames rendered past it go to `lead`. A row the song does not
// reach is sought afresh. False for a row the song does not have.
bool playTo(escapement_player* p, int order, int row, long rate, DeckSong& song, std::vector<int16_t>& lead) {
    // The order is tested first, so the pattern is not looked up for an order past the end of the
    // list.
    if (order >= escapement_orders(p) || row >= escapement_pattern_rows(p, escapement_order_pattern(p, order))) return false;
    RowWatch watch{order, row};
    escapement_on_tick(p, watchRow, &watch);
    // 884 stereo frames of two values each. This also bounds the lead: at most one block, about 20
    // ms at 44,100 Hz, is rendered past the row.
    std::vector<int16_t> block(884 * 2);
    int64_t rendered = 0;
    for (;;) {
        const long n = escapement_render(p, block.data(), 884, ESCAPEMENT_INT16, rate);
        if (watch.frame >= 0) {
            // The watched frame counts from the song's start, so the frames of earlier blocks are
            // taken off to find it in this one. With the row at frame 2000 and 1768 rendered
            // before, from is 232 and the lead holds the block's last 652 frames.
            const int64_t from = int64_t(watch.frame) - rendered;
            lead.assign(block.begin() + 2 * from, block.begin() + 2 * (n > 0 ? n : 0));
            song.offset = int64_t(watch.frame);
            break;
        }
        // A short block means the song ended without playing the row.
        if (n < 884) {
            // Never reached from the start (behind a jump): from the row itself, afresh.
            escapement_seek(p, order, row);
            song.offset = 0;
            break;
        }
        rendered += n;
    }
    // The callback points at watch on this stack frame; left in place, it would be called with a
    // dead pointer once the stream renders the song.
    escapement_on_tick(p, nullptr, nullptr);
    return true;
}

// Opens the entry and sets its player up with the present rules, mutes and loop setting. On
// success the song holds the player; on a later failure it is freed here and nothing is handed on.
// Only a file that does not open is marked unreadable: a missing subsong or row says nothing
// against the file itself.
bool Player::prepare(int entry, DeckSong& song, int order, int row, int subsong) {
    escapement_error error;
    escapement_player* p = escapement_open_file(list_[size_t(entry)].c_str(), rules_, &error);
    if (!p) {
        note(printable(list_[size_t(entry)]) + ": " + error.reason);
        unreadable_[size_t(entry)] = true;
        return false;
    }
    song = DeckSong{};
    escapement_set_loops(p, int(options_.loops));
    // What is heard lags behind what is rendered, and Deck::stateAt asks for the state at the
    // heard frame, so the player has to keep past ones.
    escapement_keep_state(p, 1.0);
    escapement_stop_at_end(p, loop_ ? 0 : 1);
    // applyMutes reaches only the songs already in the deck, so a new player gets the mask here.
    for (int c = 0; c < escapement_channels(p) && c < maxChannels; c++) escapement_mute(p, c, mutes_ >> c & 1);
    song.subsongs = escapement_subsongs(p, 3600);
    // Subsong 0 is the default and needs no selection. The message counts from 1 again, as the
    // user does.
    if (subsong > 0 && escapement_select_subsong(p, subsong) != ESCAPEMENT_OK) {
        note(printable(list_[size_t(entry)]) + ": no subsong " + std::to_string(subsong + 1) + " (it has " + std::to_string(song.subsongs) + ")");
        escapement_free(p);
        return false;
    }
    song.subsong = subsong;
    // The length from the song's start to its end (none past an hour).
    song.length = escapement_length(p, 3600);
    std::vector<int16_t> lead;
    // Order 0, row 0 is the plain start and needs no silent playing.
    if ((order > 0 || row > 0) && !playTo(p, order, row, options_.rate, song, lead)) {
        note(printable(list_[size_t(entry)]) + ": no row " + std::to_string(row) + " at order " + std::to_string(order));
        escapement_free(p);
        return false;
    }
    song.player = p;
    song.entry = entry;
    if (!lead.empty()) {
        // Two values make a frame. song.lead is a bare pointer, so the deck takes the vector over
        // and keeps it until the player is freed.
        song.leadFrames = int32_t(lead.size() / 2);
        song.lead = deck_.keepLead(p, std::move(lead));
    }
    return true;
}

// Tries the entry itself first, then goes on by step. tried limits the walk to one round: with
// --repeat, following never returns -1 here, and a list where nothing opens would be gone through
// forever.
bool Player::prepareFrom(int entry, int step, DeckSong& song) {
    for (int tried = 0; entry >= 0 && tried < int(list_.size()); tried++, entry = following(entry, step)) {
        if (unreadable_[size_t(entry)]) continue;
        if (prepare(entry, song, options_.startOrder, options_.startRow, options_.subsong)) return true;
    }
    return false;
}

void Player::applyMutes() {
    const uint64_t mutes = mutes_;
    // Sets the current and the prepared next song alike, so that a mute still holds when the next
    // one begins.
    deck_.withSongs([mutes](escapement_player* p) {
        for (int c = 0; c < escapement_channels(p) && c < maxChannels; c++) escapement_mute(p, c, mutes >> c & 1);
    });
}

// heard is null until a song has begun, and the keys that need its position then do nothing. state
// is that song's state at the frame being heard.
void Player::key(int k, const Stretch* heard, const escapement_state& state) {
    const int channels = heard ? escapement_channels(heard->song.player) : 0;
    // The shifted digits of a US keyboard from 1 to 0; the place in the string is the channel's
    // offset from 10.
    const char* shifted = "!@#$%^&*()";
    if (k == 'q' || k == 'Q' || k == keyEscape) {
        quit_ = true;
    } else if (k == ' ') {
        deck_.pause(!deck_.paused());
    } else if (k == keyRight || k == keyLeft) {
        if (!heard) return;
        const int order = state.order + (k == keyRight ? 1 : -1);
        // Right from the last order leaves the song, and the prepared next one goes on.
        if (order >= escapement_orders(heard->song.player)) {
            deck_.skip();
            return;
        }
        DeckSong song;
        // Left from the first order starts the song again. If the preparation fails, the current
        // song simply plays on.
        if (prepare(heard->song.entry, song, order < 0 ? 0 : order, 0, heard->song.subsong)) {
            // The waiting song must go, since queued_ is set back below. If entry 0 were replaced
            // with entry 1 still waiting, run would look for the successor of 0 once 1 had begun,
            // and play 1 twice.
            deck_.dropNext();
            deck_.replace(song);
            queued_ = song.entry;
        }
    } else if (k == 'n' || k == 'N') {
        // queued_ stays as it is: the song that takes over is the one it already names.
        deck_.skip();
    } else if (k == 'p' || k == 'P') {
        if (!heard) return;
        // The first file of the list (without --repeat) starts again.
        DeckSong song;
        const int before = following(heard->song.entry, -1);
        const int from = before >= 0 ? before : heard->song.entry;
        // Searches backwards, so an unreadable file is passed over: from entry 2 with entry 1
        // unreadable, entry 0 plays.
        if (prepareFrom(from, -1, song)) {
            deck_.dropNext();
            deck_.replace(song);
            queued_ = song.entry;
        }
    } else if ((k >= '0' && k <= '9') || (k && std::strchr(shifted, k))) {
        // '1' to '9' give 0 to 8, '0' gives 9, and '#' gives 10 + 2 = 12, the 13th channel. The
        // condition tests k before strchr, which would also find the zero that ends the string.
        const int c = k >= '0' && k <= '9' ? (k == '0' ? 9 : k - '1') : 10 + int(std::strchr(shifted, k) - shifted);
        if (c < channels) {
            mutes_ ^= uint64_t(1) << c;
            applyMutes();
        }
    } else if (k == '[' || k == ']') {
        // The upper limit is applied first, then 0: with no song heard channels is 0, and the
        // cursor ends at 0 rather than -1.
        cursor_ = std::max(0, std::min(channels - 1, cursor_ + (k == ']' ? 1 : -1)));
    } else if (k == 's' || k == 'S') {
        if (cursor_ >= channels) return;
        // Shifting a 64-bit value by 64 is undefined, so the full set of channels is written out
        // as all ones.
        const uint64_t all = channels >= maxChannels ? ~uint64_t(0) : (uint64_t(1) << channels) - 1;
        const uint64_t alone = all & ~(uint64_t(1) << cursor_);
        // With 4 channels and the cursor on the second, all is 1111 and alone 1101; a second press
        // finds that mask and unmutes everything. Bits above the song's channels, which --solo
        // sets, are left out of the comparison.
        mutes_ = (mutes_ & all) == alone ? 0 : alone;
        applyMutes();
    } else if (k == '+' || k == '=' || k == '-') {
        // '=' is the unshifted + key on a US keyboard. Steps of 10 stay within 0 to 200, the range
        // of --volume.
        volume_ = std::max(0, std::min(200, volume_ + (k == '-' ? -10 : 10)));
        // Atomic, so the stream's thread picks it up at its next chunk without a lock.
        deck_.volumePercent = volume_;
    } else if (k == 'l' || k == 'L') {
        loop_ = !loop_;
        const bool stop = !loop_;
        // Reaches the songs already in the deck; those opened later take loop_ in prepare.
        deck_.withSongs([stop](escapement_player* p) { escapement_stop_at_end(p, stop ? 1 : 0); });
    } else if (k == 'r' || k == 'R') {
        if (!heard) return;
        // Changed before prepare, which opens the file with rules_. The song goes on from the
        // start of the row being heard.
        rules_ = rules_ == ESCAPEMENT_RULES_TRACKER ? ESCAPEMENT_RULES_INTRO : ESCAPEMENT_RULES_TRACKER;
        DeckSong song;
        if (prepare(heard->song.entry, song, state.order, state.row, heard->song.subsong)) {
            deck_.dropNext();
            deck_.replace(song);
            queued_ = song.entry;
        }
    } else if (k == ',' || k == '.') {
        if (!heard) return;
        const int subsong = heard->song.subsong + (k == '.' ? 1 : -1);
        DeckSong song;
        // The range is tested first, so a key past either end prepares nothing. The choice holds
        // for this file; the next one opens with the subsong of the options again.
        if (subsong >= 0 && subsong < heard->song.subsongs && prepare(heard->song.entry, song, 0, 0, subsong)) {
            deck_.dropNext();
            deck_.replace(song);
            queued_ = song.entry;
        }
    } else if (k == 'i' || k == 'I') {
        instruments_ = !instruments_;
    }
}

// Gathers what the screen shows at one heard frame. Without a song only the general settings are
// filled in. The view borrows the song's player, so it is to be used before the deck next collects
// players.
View Player::view(const Stretch* heard, const escapement_state& state, int64_t frame) {
    View v;
    v.paused = deck_.paused();
    v.loop = loop_;
    v.volume = volume_;
    v.instruments = instruments_;
    v.message = message_;
    v.rules = rules_ == ESCAPEMENT_RULES_TRACKER ? "tracker" : "intro";
    v.state = state;
    if (!heard) return v;
    const escapement_player* p = heard->song.player;
    v.player = p;
    v.place = std::to_string(heard->song.entry + 1) + "/" + std::to_string(list_.size()) + " " + printable(list_[size_t(heard->song.entry)]);
    v.title = printable(escapement_title(p));
    const int format = escapement_format(p);
    v.mod = format == ESCAPEMENT_FORMAT_MOD;
    const std::string tracker = printable(escapement_tracker(p));
    v.format = std::string(formatName(format)) + (tracker.empty() ? "" : " (" + tracker + ")");
    v.subsong = heard->song.subsong;
    v.subsongs = heard->song.subsongs;
    v.orders = escapement_orders(p);
    v.rows = escapement_pattern_rows(p, state.pattern);
    v.channels = escapement_channels(p);
    // Device frames since the stretch began, plus the song's frame it began with. At 44,100 Hz, a
    // stretch begun at 88200 with offset 44100 shows 2 seconds at device frame 132300. The max
    // covers a stretch whose first frame is not heard yet.
    v.seconds = double(std::max<int64_t>(0, frame - heard->start) + heard->song.offset) / double(options_.rate);
    v.length = heard->song.length;
    v.channel.assign(channels_.begin(), channels_.begin() + std::min<size_t>(channels_.size(), size_t(v.channels)));
    // Only the view's cursor is limited; cursor_ stays, so a later song with more channels finds
    // it where it was.
    v.cursor = std::min(cursor_, std::max(0, v.channels - 1));
    return v;
}

// One line for a view, to tell whether the screen must be drawn again.
std::string signature(const View& v, int lines, int columns) {
    char text[256];
    std::snprintf(text, sizeof text, "%s|%d|%d|%d|%d|%d|%d|%d|%d|%d|%ld|%d|%d|%d|%d|%d|", v.place.c_str(), v.state.order, v.state.pattern,
                  v.state.row, v.state.speed, v.state.tempo, v.volume, v.paused, v.loop, v.instruments, long(v.seconds), v.cursor, lines,
                  columns, int(v.rules[0]), v.subsong);
    std::string s = std::string(text) + v.message;
    for (const escapement_channel_state& c : v.channel) {
        // The meters change in whole cells.
        const int level = c.level > 0 ? int(20 * std::log10(double(c.level))) : -99;
        // Steps of 3 dB from -60 up, as letters: a level of 0.1 is -20 dB, which gives 40 / 3 = 13
        // and the letter n. Silence falls below the range and ends at a.
        s += char(c.muted ? 'm' : 'a' + std::max(0, std::min(25, (level + 60) / 3)));
    }
    return s;
}

// Sets up in a fixed order: the first song, the terminal, the signals, the device. A list with
// nothing to play thus ends before the terminal is touched, with its messages on standard error.
int Player::run() {
    list_ = playList(options_.paths);
    unreadable_.assign(list_.size(), false);
    if (options_.shuffle) {
        std::random_device seed;
        std::mt19937 random(seed());
        std::shuffle(list_.begin(), list_.end(), random);
    }
    // Both are needed: keys come from standard input and the screen goes to standard output.
    const bool terminal = isatty(STDOUT_FILENO) && isatty(STDIN_FILENO);
    DeckSong first;
    if (list_.empty() || !prepareFrom(0, 1, first)) {
        if (list_.empty()) std::fprintf(stderr, "escapement-play: no modules in the folders given\n");
        return 1;
    }
    deck_.volumePercent = volume_;
    // The deck is not open yet, so its lock does nothing; the stream's first chunk finds this song
    // and makes it the current one.
    deck_.setNext(first);
    queued_ = first.entry;
    if (terminal) {
        // Read before the screen starts, so that onCrash can put back the modes the user had.
        terminalSaved = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
        screen_ = screenStart();
        screenOn = screen_;
    }
    for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, onStop);
    // When the reader of a pipe goes away, writes now fail instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, onCrash);
    // The device last, with the first song ready: it plays from its first buffer.
    std::string reason;
    if (!deck_.open(options_.rate, reason)) {
        if (screen_) screenStop();
        deck_.close();
        std::fprintf(stderr, "escapement-play: no sound device: %s\n", reason.c_str());
        return 1;
    }
    // The deck opens paused; this first call starts the stream.
    deck_.pause(false);

    int lastEntry = -1;
    const Stretch* lastStretch = nullptr;
    std::string drawn;
    int status = 0;
    while (!quit_ && !stopSignal.load()) {
        if (deck_.failed()) {
            note("the sound device stopped");
            status = 1;
            break;
        }
        // The next song is ready before the current one ends.
        if (!deck_.hasNext() && queued_ >= 0) {
            // The stream has taken the queued song as its current one, or a key dropped it, so the
            // successor of queued_ is due. Opening it here leaves the stream's thread free of file
            // work.
            const int after = following(queued_, 1);
            DeckSong song;
            if (after >= 0 && prepareFrom(after, 1, song)) {
                deck_.setNext(song);
                queued_ = song.entry;
            } else {
                queued_ = -1; // the list is at its end
            }
        }
        // Read once per pass, so that the stretch, the state and the time shown belong to the same
        // frame.
        const int64_t frame = deck_.heardFrame();
        const Stretch* heard = deck_.heardStretch(frame);
        escapement_state state{};
        int written = 0;
        if (heard) deck_.stateAt(*heard, frame, state, channels_.data(), int(channels_.size()), written);
        if (heard && (heard != lastStretch || heard->song.entry != lastEntry)) {
            {
                // A jump within a song begins a new stretch of the same entry; only a change of
                // entry counts as a song started and gets its line.
                if (heard->song.entry != lastEntry) played_++;
                if (!screen_ && heard->song.entry != lastEntry) {
                    const std::string& path = list_[size_t(heard->song.entry)];
                    const std::string subsong = heard->song.subsongs > 1 ? ", subsong " + std::to_string(heard->song.subsong + 1) + "/" +
                                                                         std::to_string(heard->song.subsongs)
                                                                   : "";
                    std::printf("%d/%zu %s: %s (%s, %s%s)\n", heard->song.entry + 1, list_.size(), printable(path).c_str(),
                                printable(escapement_title(heard->song.player)).c_str(),
                                formatName(escapement_format(heard->song.player)),
                                timeText(heard->song.length).c_str(), subsong.c_str());
                    std::fflush(stdout);
                }
            }
            lastEntry = heard->song.entry;
            lastStretch = heard;
        }
        // queued_ is tested first because the deck can be empty for a moment with files still to
        // come, as after a skip. drained then waits until the device has played its last frame.
        if (queued_ < 0 && deck_.drained()) break;
        if (screen_) {
            const View v = view(heard, state, frame);
            const std::string now = signature(v, screenLines(), screenColumns());
            if (now != drawn) {
                screenDraw(v);
                drawn = now;
            }
            const int k = screenKey(10);
            // A signature is never empty, so clearing the old one forces a drawing at the new
            // size.
            if (k == keyResize) drawn.clear();
            else if (k != keyNone) key(k, heard, state);
        } else {
            // Keeps the loop from spinning, yet notices a new song or a signal within about 20 ms.
            usleep(20000);
        }
    }
    if (screen_) {
        // The screen is given back before the notes are written, or they would vanish with it.
        screenStop();
        screenOn = false;
        for (const std::string& line : notes_) std::fprintf(stderr, "escapement-play: %s\n", line.c_str());
    }
    // Deck declares no destructor, so the stream and the players it still owns are given up here.
    deck_.close();
    // SIGINT is 2 and gives 130. A signal takes precedence over the status of a stopped device.
    if (stopSignal.load() == SIGINT || stopSignal.load() == SIGTERM || stopSignal.load() == SIGHUP) status = 128 + stopSignal.load();
    // Quitting before a song was heard also counts as none played, status 1.
    return status ? status : played_ > 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = parseOptions(argc, argv, options);
    // 0 and above is a finished run, such as after --help; only -1 goes on to play.
    if (parsed >= 0) return parsed;
    Player player(options);
    return player.run();
}
