/*
 * Draws a View on the terminal through curses and turns key presses into plain codes. screenStart
 * must succeed before the drawing and key calls, since they work on the screen curses sets up
 * there; screenStop ends it. screenDraw rebuilds the whole picture on each call, taking its text
 * from the View and notation.h and its pattern rows and names from the player. Between draws it
 * remembers only the first channel shown, which follows the cursor.
 */
#include "screen.h"

#include "notation.h"

#include <curses.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
bool started = false;
char emergency[256] = "";
int firstColumn = 0; // the first channel shown

// What the terminal's own strings for leaving a full-screen program are
// (its normal screen, a visible cursor, plain text, the keypad as it was).
void noteEmergencyText() {
    emergency[0] = '\0';
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
        const char* text = tigetstr(name);
        // tigetstr gives null for a string the terminal lacks and -1 for a name that is no string
        // capability. The strict comparison leaves room for the terminator, and a string that
        // would not fit is skipped whole, since half a control sequence would be useless.
        if (text && text != reinterpret_cast<const char*>(-1) && std::strlen(emergency) + std::strlen(text) < sizeof emergency)
            std::strcat(emergency, text);
    }
}

// Bytes outside printable ASCII become spaces, so control codes in a module's names do not reach
// the terminal. A name of nothing but blanks comes back empty, which screenDraw relies on to skip
// samples.
std::string trimmed(const char* text) {
    std::string s = text;
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

void put(int y, int x, const std::string& text, int width) {
    // The width test matters beyond saving work: mvaddnstr takes a negative count as "the whole
    // string". Callers may therefore pass rows and widths that a small terminal does not have.
    if (width <= 0 || y < 0 || y >= LINES) return;
    mvaddnstr(y, x, text.c_str(), width);
}

// A bar of `width` cells for a level (a peak, 1.0 the 16-bit top), on a
// scale of decibels from -48 to 0.
int levelCells(float level, int width) {
    // Keeps zero away from the logarithm; written as a negation, it catches NaN too.
    if (!(level > 0)) return 0;
    const double db = 20 * std::log10(double(level));
    // For example, level 0.5 is about -6 dB, so part is 0.87 and 10 of 11 cells are filled. Below
    // -48 dB the result is negative, above 1.0 it exceeds the width; both are clamped.
    const double part = (db + 48) / 48;
    const int cells = int(std::lround(part * width));
    return cells < 0 ? 0 : cells > width ? width : cells;
}
} // namespace

bool screenStart() {
    // newterm reports failure by returning null, where initscr would end the program.
    if (!newterm(nullptr, stdout, stdin)) return false;
    started = true;
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // Milliseconds curses waits after an escape byte to tell the Escape key from the start of a
    // key's sequence.
    set_escdelay(25);
    curs_set(0);
    // Has to follow newterm, which loads the terminal description that tigetstr reads.
    noteEmergencyText();
    return true;
}

void screenStop() {
    if (!started) return;
    started = false;
    endwin();
}

const char* screenEmergencyText() { return emergency; }

int screenKey(int milliseconds) {
    timeout(milliseconds);
    const int c = getch();
    switch (c) {
    case ERR: return keyNone;
    case KEY_LEFT: return keyLeft;
    case KEY_RIGHT: return keyRight;
    case KEY_UP: return keyUp;
    case KEY_DOWN: return keyDown;
    case KEY_RESIZE: return keyResize;
    case 27: return keyEscape;
    // Characters and other curses codes pass through unchanged; the Key values from 0x1000 up lie
    // above both.
    default: return c;
    }
}

int screenLines() { return LINES; }
int screenColumns() { return COLS; }

// Four columns go to the row number and one to each separator: 80 columns give 76 / 15 = 5
// channels.
int screenChannelColumns() { return std::max(1, (COLS - 4) / (cellWidth + 1)); }

void screenDraw(const View& v) {
    erase();
    const int width = COLS;
    char line[512];
    attron(A_BOLD);
    std::snprintf(line, sizeof line, "%s", v.title.empty() ? "(untitled)" : v.title.c_str());
    put(0, 0, line, width);
    attroff(A_BOLD);
    std::snprintf(line, sizeof line, "%s", v.place.c_str());
    // Right-aligned, but at least two columns after the title; with a long title, put cuts the end
    // of the place or drops it.
    const int placeAt = std::max(int(std::strlen(v.title.empty() ? "(untitled)" : v.title.c_str())) + 2, width - int(v.place.size()));
    put(0, placeAt, line, width - placeAt);
    std::snprintf(line, sizeof line, "%s, %d channels, %s rules", v.format.c_str(), v.channels, v.rules);
    if (v.subsongs > 1) std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line), ", subsong %d/%d", v.subsong + 1, v.subsongs);
    put(1, 0, line, width);
    std::snprintf(line, sizeof line, "order %02d/%02d  pattern %02d  row %02d/%02d  speed %d  tempo %d  volume %d%%%s%s",
                  v.state.order, std::max(0, v.orders - 1), v.state.pattern, v.state.row, std::max(0, v.rows - 1), v.state.speed,
                  v.state.tempo, v.volume, v.loop ? "  [loop]" : "", v.paused ? "  [paused]" : "");
    put(2, 0, line, width);
    // The time and a bar of it.
    const std::string time = timeText(v.seconds) + " / " + timeText(v.length);
    put(3, 0, time, width);
    const int barWidth = width - int(time.size()) - 3;
    if (barWidth > 4) {
        // An unknown or zero length leaves the bar empty and avoids the division.
        const double part = v.length > 0 ? std::min(1.0, v.seconds / v.length) : 0;
        std::string bar(size_t(barWidth), '-');
        bar.front() = '[';
        bar.back() = ']';
        // The brackets take two cells: a bar of 66 at a quarter of the song fills 16 of 64.
        const int filled = int(part * (barWidth - 2));
        for (int i = 0; i < filled; i++) bar[size_t(1 + i)] = '=';
        put(3, int(time.size()) + 1, bar, barWidth);
    }
    const int keyLine = LINES - 1;
    const int top = 5, bottom = keyLine - (v.message.empty() ? 1 : 2); // rows top..bottom for the pattern
    if (!v.message.empty()) put(keyLine - 1, 0, v.message, width);
    // The keys, as many as fit.
    std::string keys;
    for (const char* item : {"space pause", "q quit", "<> order", "n/p file", "1-0 mute", "[] channel", "s solo", "+- volume", "l loop",
                             "r rules", ",. subsong", "i names"}) {
        const size_t more = (keys.empty() ? 0 : 2) + std::strlen(item);
        if (keys.size() + more > size_t(width)) break;
        keys += keys.empty() ? item : std::string("  ") + item;
    }
    put(keyLine, 0, keys, width);

    const int columns = screenChannelColumns();
    // Scrolls just far enough to show the cursor: with 5 columns from channel 0, cursor 7 moves
    // the first to 3. The last step pulls the view back when the terminal widens or the next song
    // has fewer channels.
    if (v.cursor < firstColumn) firstColumn = v.cursor;
    if (v.cursor >= firstColumn + columns) firstColumn = v.cursor - columns + 1;
    if (firstColumn > std::max(0, v.channels - columns)) firstColumn = std::max(0, v.channels - columns);
    const int shown = std::min(columns, v.channels - firstColumn);

    if (v.instruments && v.player) {
        // The instruments' names (and their samples' where they differ), in columns.
        std::vector<std::string> names;
        const int count = escapement_instruments(v.player);
        for (int i = 0; i < count; i++) {
            std::snprintf(line, sizeof line, "%02X %s", i + 1, trimmed(escapement_instrument_name(v.player, i)).c_str());
            names.push_back(line);
            for (int s = 0; s < escapement_samples(v.player, i); s++) {
                const std::string sample = trimmed(escapement_sample_name(v.player, i, s));
                if (!sample.empty() && sample != trimmed(escapement_instrument_name(v.player, i))) {
                    // Three spaces, to line the sample up with the instrument name after its two
                    // digits and space.
                    names.emplace_back(3, ' ');
                    names.back() += sample;
                }
            }
        }
        // One row more than the pattern gets, because the list also uses the channel header's row.
        const int height = std::max(1, bottom - top + 2);
        const int columnWidth = 27;
        for (size_t i = 0; i < names.size(); i++) {
            // Fills downwards, then across: with a height of 18, entry 20 lands in the second
            // column, third row.
            const int x = int(i) / height * columnWidth;
            if (x + 4 > width) break;
            put(top - 1 + int(i) % height, x, names[i], std::min(columnWidth - 1, width - x));
        }
        refresh();
        return;
    }
    // One column a channel: its number, a level meter, muted or not.
    for (int k = 0; k < shown; k++) {
        const int c = firstColumn + k;
        const int x = 4 + k * (cellWidth + 1);
        // The states may be fewer than the channels; a channel without one gets its number but no
        // meter.
        const escapement_channel_state* s = size_t(c) < v.channel.size() ? &v.channel[size_t(c)] : nullptr;
        std::snprintf(line, sizeof line, "%2d", c + 1);
        if (c == v.cursor) attron(A_REVERSE);
        put(4, x, line, 2);
        if (c == v.cursor) attroff(A_REVERSE);
        if (s && s->muted) {
            put(4, x + 3, "muted", cellWidth - 3);
        } else if (s) {
            const int cells = levelCells(s->level, cellWidth - 3);
            put(4, x + 3, std::string(size_t(cells), '#'), cellWidth - 3);
        }
    }
    // The pattern around the row heard, that row highlighted; above and
    // below it the end of the order before and the start of the one after,
    // dimmed.
    if (v.player && bottom >= top) {
        std::vector<escapement_cell> cells(size_t(std::max(1, v.channels)));
        const int middle = (top + bottom) / 2;
        const int before = v.state.order > 0 ? escapement_order_pattern(v.player, v.state.order - 1) : -1;
        const int after = v.state.order + 1 < v.orders ? escapement_order_pattern(v.player, v.state.order + 1) : -1;
        const int beforeRows = before >= 0 ? escapement_pattern_rows(v.player, before) : 0;
        for (int y = top; y <= bottom; y++) {
            int row = v.state.row + (y - middle), pattern = v.state.pattern;
            bool near = false;
            if (row < 0 && before >= 0 && beforeRows + row >= 0) {
                pattern = before;
                row += beforeRows;
                near = true;
            } else if (row >= v.rows && after >= 0) {
                pattern = after;
                row -= v.rows;
                near = true;
            }
            const int n = escapement_pattern_row(v.player, pattern, row, cells.data(), int(cells.size()));
            // The line was already erased, so a row the player does not give stays blank.
            if (n < 0) continue;
            std::snprintf(line, sizeof line, v.rows > 100 ? "%03d " : "%02d  ", row);
            std::string text = line;
            for (int k = 0; k < shown && firstColumn + k < n; k++) {
                text += cellText(cells[size_t(firstColumn + k)], v.mod);
                text += k + 1 < shown ? "|" : "";
            }
            // near is tested first, since a neighbour's row can have the same number as the one
            // playing.
            const int attributes = near ? A_DIM : row == v.state.row ? A_REVERSE | A_BOLD : 0;
            if (attributes) attron(attributes);
            put(y, 0, text, width);
            if (attributes) attroff(attributes);
        }
    }
    refresh();
}
