/*
 * Turns the player's tick callbacks into a list of row and note starts, then turns that list into
 * a table, JSON or WAV cues. The tick handler appends to the Watcher it gets as context, so events
 * lie in playing order, each row start before the notes of its first tick. Frames are stored as
 * the player counts them; both consumers subtract the skip and drop what falls outside the output.
 */
#include "tools/xmrender/events.h"

#include <string>

namespace {
// The slide can come from the effect or from the volume column (F0 and up); the cell's note is
// then the slide's target, not a new start.
bool startsTonePortamento(const escapement_cell& c) { return c.effect == 0x3 || c.effect == 0x5 || c.volume >= 0xF0; }

// Notes count from 1, so 1 is C-0, 49 is C-4 (48 / 12 = 4, remainder 0) and 96 is B-7.
std::string noteName(int note) {
    static const char* names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == 97) return "off";
    if (note == 98) return "cut";
    if (note < 1 || note > 96) return "-";
    return names[(note - 1) % 12] + std::to_string((note - 1) / 12);
}

char effectLetter(int effect) { return effect < 10 ? char('0' + effect) : effect < 36 ? char('A' + effect - 10) : '?'; }

} // namespace

extern "C" void watchTick(void* context, const escapement_tick* tick) {
    Watcher& w = *static_cast<Watcher*>(context);
    const int64_t frame = int64_t(tick->frame);
    // Set once: passing the same row again in a loop does not move it. It is found even when no
    // events are wanted.
    if (w.startFrame < 0 && tick->tick == 0 && tick->order == w.startOrder && tick->row == w.startRow)
        w.startFrame = frame;
    if (!w.wanted) return;
    if (tick->tick == 0) w.events.push_back(Event{frame, tick->order, tick->row, 0, -1, {}});
    for (int c = 0; c < tick->channels; c++) {
        const escapement_cell& cell = tick->cells[c];
        if (cell.note < 1 || cell.note > 96 || startsTonePortamento(cell)) continue;
        // A note delay (E D x) holds the note to tick x.
        const int delay = cell.effect == 0xE && (cell.parameter >> 4) == 0xD ? cell.parameter & 15 : 0;
        // A delay past the row's last tick never matches, so that note leaves no event.
        if (tick->tick == delay) w.events.push_back(Event{frame, tick->order, tick->row, tick->tick, c, cell});
    }
}

void writeEvents(std::FILE* out, const std::vector<Event>& events, int64_t skip, int64_t frames, long rate, bool json) {
    if (json)
        std::fputs("[", out);
    else
        std::fputs("frame\tseconds\tkind\torder\trow\ttick\tchannel\tnote\tinstrument\tvolume\teffect\tparameter\n",
                   out);
    // Cleared only after an event is written, so skipped ones leave no stray comma.
    bool first = true;
    for (const Event& e : events) {
        const int64_t at = e.frame - skip;
        if (at < 0 || at >= frames) continue;
        const double seconds = double(at) / double(rate);
        const bool row = e.channel < 0;
        if (json) {
            std::fprintf(
                out,
                "%s\n{\"frame\": %lld, \"seconds\": %.6f, \"kind\": \"%s\", \"order\": %d, \"row\": %d, \"tick\": %d",
                first ? "" : ",", (long long)at, seconds, row ? "row" : "note", e.order, e.row, e.tick);
            if (!row)
                std::fprintf(out,
                             ", \"channel\": %d, \"note\": %d, \"instrument\": %d, \"volume\": %d, \"effect\": \"%c\", "
                             "\"parameter\": %d",
                             e.channel + 1, e.cell.note, e.cell.instrument, e.cell.volume, effectLetter(e.cell.effect),
                             e.cell.parameter);
            std::fputs("}", out);
        } else if (row) {
            std::fprintf(out, "%lld\t%.6f\trow\t%d\t%d\t%d\t-\t-\t-\t-\t-\t-\n", (long long)at, seconds, e.order, e.row,
                         e.tick);
        } else {
            std::fprintf(out, "%lld\t%.6f\tnote\t%d\t%d\t%d\t%d\t%s\t%d\t%02X\t%c\t%02X\n", (long long)at, seconds,
                         e.order, e.row, e.tick, e.channel + 1, noteName(e.cell.note).c_str(), e.cell.instrument,
                         e.cell.volume, effectLetter(e.cell.effect), e.cell.parameter);
        }
        first = false;
    }
    if (json) std::fputs("\n]\n", out);
}

std::vector<WavCue> orderCues(const std::vector<Event>& events, int64_t skip, int64_t frames) {
    std::vector<WavCue> cues;
    int lastOrder = -1;
    for (const Event& e : events) {
        if (e.channel >= 0) continue;
        const int64_t at = e.frame - skip;
        const bool entered = e.row == 0 && e.order != lastOrder;
        // Updated for rows before the output and for rows other than 0 too, so a repeat within the
        // same order adds no second cue.
        lastOrder = e.order;
        if (entered && at >= 0 && at < frames) cues.push_back(WavCue{uint32_t(at), "order " + std::to_string(e.order)});
    }
    return cues;
}
