/*
 * Gathers what is known about one module and appends it to a string, as aligned text or as one
 * JSON object. infoOf checks the input, opens a player, lets printInfo ask and format, and frees
 * the player; printInfoOf then sends the string to standard output. printInfo first fetches the
 * answers both forms share, then either writes the JSON and returns or falls through to the text.
 * The audible end is the one fact found by rendering, block by block, and only when the options
 * ask for it.
 */
#include "tools/xmrender/info.h"

#include "tools/xmrender/outputs.h"
#include "tools/xmrender/player_setup.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// What the file says of itself beyond the player's facts: its format with
// the version or signature.
struct FileHead {
    std::string format;  // "XM 1.04", "MOD M.K.", "MOD (15 samples)", "S3M", "IT"
};

// Ends at the first zero byte or at `size`, turns bytes outside printable ASCII into '?', and
// drops trailing spaces only. The bytes need no terminator.
std::string trimmed(const unsigned char* bytes, size_t size) {
    std::string text;
    // Stopping at a zero makes the result shorter than `size`; readHead depends on this when it
    // checks that a signature has all four characters.
    for (size_t i = 0; i < size && bytes[i]; i++) text += bytes[i] >= 32 && bytes[i] < 127 ? char(bytes[i]) : '?';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Reads the start of the file directly; `format` is the player's own verdict, so the bytes only
// refine it and do not decide which kind of module this is.
FileHead readHead(const char* path, int format) {
    FileHead head;
    // 1084 is 1080 plus the four signature bytes used below. The zero fill gives a short file
    // defined values at the offsets read here.
    unsigned char bytes[1084] = {};
    size_t size = 0;
    if (std::FILE* file = std::fopen(path, "rb")) {
        size = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
    }
    if (format == ESCAPEMENT_FORMAT_XM) {
        char version[16];
        // The version's low byte comes first: bytes 04 01 at offsets 58 and 59 print as "1.04".
        // Two bytes give at most "255.255", which fits the 16 characters.
        std::snprintf(version, sizeof version, "%d.%02d", bytes[59], bytes[58]);
        head.format = std::string("XM ") + version;
        return head;
    }
    if (format == ESCAPEMENT_FORMAT_S3M || format == ESCAPEMENT_FORMAT_IT) {
        head.format = format == ESCAPEMENT_FORMAT_IT ? "IT" : "S3M";
        return head;
    }
    // A file too short to reach the signature gets an empty one, and so lands in the 15-sample
    // case.
    const std::string signature = size >= 1084 ? trimmed(bytes + 1080, 4) : "";
    // All four characters must survive trimming. "M.K." does; four bytes with a zero among them do
    // not, and count as no signature.
    head.format = signature.size() == 4 ? "MOD " + signature : "MOD (15 samples)";
    return head;
}

// A name as a module stores it, less the spaces trackers pad names with.
std::string shownName(const char* name) {
    std::string text = name;
    // For a name of spaces only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The result includes the surrounding quotes, so format strings place it with a bare %s.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') out += std::string("\\") + char(c);
        else if (c < 32 || c >= 127) { // the module's bytes as the code points of their values: valid JSON
            // Backslash, 'u', four digits and the terminator take seven of the eight characters.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else out += char(c);
    }
    return out + "\"";
}

// printf onto the end of `out`.
__attribute__((format(printf, 2, 3))) void add(std::string& out, const char* format, ...) {
    char small[512];
    std::va_list args, again;
    va_start(args, format);
    // The first vsnprintf uses up `args`, so a second pass over the same arguments needs its own
    // copy, made before that call.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    // vsnprintf returns the full length even when it cuts the text: 511 characters still fit
    // beside the terminator, 512 take the branch below. A negative result adds nothing.
    if (n >= 0 && size_t(n) < sizeof small) out += small;
    else if (n > 0) {
        // One character more for the terminator vsnprintf writes; the append then leaves it out,
        // so no zero byte ends up in `out`.
        std::string big(size_t(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, again);
        out.append(big.data(), size_t(n));
    }
    va_end(again);
}

// The last frame that is not silent, plus one: the song rendered to its end.
int64_t audibleEnd(escapement_player* player, const Options& options, int64_t lengthFrames) {
    // Without this the render would not stop by itself at the song's end, and only maxFrames would
    // bound the loop.
    escapement_stop_at_end(player, 1);
    // Two interleaved 16-bit values per frame, left and right.
    std::vector<int16_t> block(size_t(blockFrames) * 2);
    int64_t done = 0, end = 0;
    Progress progress(!options.quiet, secondsOfAudio(options.rate), "audible end ");
    // A negative length means no end was found within the limit, so the limit itself becomes the
    // progress bar's total.
    progress.setTotal(lengthFrames < 0 ? options.maxFrames : lengthFrames);
    for (;; progress.update(done)) {
        // The last request is cut to what is left of maxFrames, so a song without an end stops
        // exactly at the limit.
        const long asked = long(options.maxFrames - done < blockFrames ? options.maxFrames - done : blockFrames);
        if (asked <= 0) break;
        const long take = escapement_render(player, block.data(), asked, ESCAPEMENT_INT16, options.rate);
        if (take <= 0) break;
        // `i` counts single values, so i / 2 is the frame within the block. With done = 1000, a
        // non-zero value at i = 7 is in frame 1003 and sets end to 1004. A song that is silent
        // throughout returns 0.
        for (long i = 0; i < 2 * take; i++)
            if (block[size_t(i)] != 0) end = done + i / 2 + 1;
        done += take;
    }
    progress.finish(done);
    return end;
}

int printInfo(escapement_player* player, const Options& options, std::string& out) {
    const FileHead head = readHead(options.input, escapement_format(player));
    // Negative when the song does not end within maxSeconds; both forms test for that before
    // printing the length.
    const double length = escapement_length(player, options.maxSeconds);
    int loopOrder = -1, loopRow = -1;
    const bool loops = escapement_loop_target(player, options.maxSeconds, &loopOrder, &loopRow) == ESCAPEMENT_OK;
    // Rounded to the nearest frame: 2.5 s at 44100 Hz gives 110250.
    const int64_t lengthFrames = length < 0 ? -1 : std::llround(length * double(options.rate));
    const int64_t audible = options.audible ? audibleEnd(player, options, lengthFrames) : -1;
    const bool json = options.json;
    // The songs of the order list, each with its length as --loops counts it.
    const int subsongs = escapement_subsongs(player, options.maxSeconds);
    // Collected once here because both forms list them. The player counts subsongs from 0, while
    // the output adds one to match --subsong.
    std::vector<int> subsongOrders;
    std::vector<double> subsongLengths;
    for (int k = 0; k < subsongs; k++) {
        subsongOrders.push_back(escapement_subsong_order(player, k));
        subsongLengths.push_back(escapement_subsong_length(player, k, options.maxSeconds));
    }
    const char* rules = options.rules == ESCAPEMENT_RULES_TRACKER ? "tracker" : "intro";
    const char* frequencies = escapement_linear_frequencies(player) ? "linear" : "amiga";
    if (json) {
        add(out, "{\n  \"title\": %s,\n  \"format\": %s,\n  \"tracker\": %s,\n", jsonString(shownName(escapement_title(player))).c_str(),
                    jsonString(head.format).c_str(), jsonString(escapement_tracker(player)).c_str());
        // These two keys appear only for IT modules; a reader of the JSON must expect them to be
        // absent otherwise.
        if (escapement_format(player) == ESCAPEMENT_FORMAT_IT)
            add(out, "  \"instrument_mode\": %s,\n  \"message\": %s,\n", escapement_instrument_mode(player) ? "true" : "false",
                        jsonString(escapement_message(player)).c_str());
        add(out, "  \"channels\": %d,\n  \"orders\": %d,\n  \"restart\": %d,\n  \"patterns\": %d,\n", escapement_channels(player),
                    escapement_orders(player), escapement_restart_position(player), escapement_patterns(player));
        add(out, "  \"frequencies\": \"%s\",\n  \"speed\": %d,\n  \"tempo\": %d,\n  \"rules\": \"%s\",\n  \"rate\": %ld,\n  \"loops\": %ld,\n",
                    frequencies, escapement_initial_speed(player), escapement_initial_tempo(player), rules, options.rate, options.loops);
        if (length < 0) add(out, "  \"length\": null,\n");
        else add(out, "  \"length\": {\"seconds\": %.6f, \"frames\": %lld},\n", length, (long long)lengthFrames);
        if (!loops) add(out, "  \"loop\": null,\n");
        else add(out, "  \"loop\": {\"order\": %d, \"row\": %d},\n", loopOrder, loopRow);
        add(out, "  \"subsong\": %d,\n  \"subsongs\": [", escapement_subsong(player) + 1);
        for (int k = 0; k < subsongs; k++) {
            // Leaves the object open after "length": the branch below closes it, with "null}" or
            // with "}}" for the nested object and this one.
            add(out, "%s{\"number\": %d, \"order\": %d, \"length\": ", k ? ", " : "", k + 1, subsongOrders[size_t(k)]);
            if (subsongLengths[size_t(k)] < 0) add(out, "null}");
            else add(out, "{\"seconds\": %.6f, \"frames\": %lld}}", subsongLengths[size_t(k)],
                             (long long)std::llround(subsongLengths[size_t(k)] * double(options.rate)));
        }
        add(out, "],\n");
        // The key stays in the object even when the end was not asked for, as null.
        if (!options.audible) add(out, "  \"audible_end\": null,\n");
        else add(out, "  \"audible_end\": {\"seconds\": %.6f, \"frames\": %lld},\n", double(audible) / double(options.rate), (long long)audible);
        add(out, "  \"instruments\": [");
        for (int i = 0; i < escapement_instruments(player); i++) {
            // The comma goes before each entry but the first, so the list has no trailing one.
            // "adlib" is written only when true.
            add(out, "%s\n    {\"number\": %d, \"name\": %s, %s\"samples\": [", i ? "," : "", i + 1,
                        jsonString(shownName(escapement_instrument_name(player, i))).c_str(),
                        escapement_instrument_adlib(player, i) ? "\"adlib\": true, " : "");
            for (int s = 0; s < escapement_samples(player, i); s++)
                add(out, "%s{\"number\": %d, \"name\": %s, \"length\": %ld, \"loop_length\": %ld}", s ? ", " : "", s + 1,
                            jsonString(shownName(escapement_sample_name(player, i, s))).c_str(), escapement_sample_length(player, i, s),
                            escapement_sample_loop_length(player, i, s));
            add(out, "]}");
        }
        add(out, "\n  ]\n}\n");
        return 0;
    }
    add(out, "title        %s\nformat       %s\ntracker      %s\n", shownName(escapement_title(player)).c_str(), head.format.c_str(), escapement_tracker(player));
    add(out, "channels     %d\norders       %d (restart at %d)\npatterns     %d\ninstruments  %d\n", escapement_channels(player),
                escapement_orders(player), escapement_restart_position(player), escapement_patterns(player), escapement_instruments(player));
    add(out, "frequencies  %s\nspeed        %d\ntempo        %d\nrules        %s\n", frequencies, escapement_initial_speed(player),
                escapement_initial_tempo(player), rules);
    if (length < 0) add(out, "length       none within %s s\n", options.maxSecondsText);
    else add(out, "length       %.3f s (%lld frames at %ld Hz%s)\n", length, (long long)lengthFrames, options.rate,
                     options.loops > 1 ? (", " + std::to_string(options.loops) + " times through").c_str() : "");
    if (loops) add(out, "loops to     order %d row %d\n", loopOrder, loopRow);
    else add(out, "loops to     -\n");
    add(out, "subsongs     %d%s\n", subsongs,
                subsongs > 1 ? (" (playing " + std::to_string(escapement_subsong(player) + 1) + ")").c_str() : "");
    // A single song is already covered by the length line above, so the list appears only from two
    // songs on.
    for (int k = 0; k < subsongs && subsongs > 1; k++) {
        if (subsongLengths[size_t(k)] < 0) add(out, "  subsong %3d  from order %d, no end within %s s\n", k + 1, subsongOrders[size_t(k)], options.maxSecondsText);
        else add(out, "  subsong %3d  from order %d, %.3f s\n", k + 1, subsongOrders[size_t(k)], subsongLengths[size_t(k)]);
    }
    if (options.audible) add(out, "audible end  %.3f s (%lld frames)\n", double(audible) / double(options.rate), (long long)audible);
    if (escapement_format(player) == ESCAPEMENT_FORMAT_IT) {
        add(out, "mode         %s\n", escapement_instrument_mode(player) ? "instruments" : "samples");
        // The message, line by line as the file holds it (its bytes as shown names are: text or '?').
        const std::string message = escapement_message(player);
        size_t start = 0;
        // An empty message prints nothing, and a final newline adds no blank line because start
        // then equals the size. "a\n\nb" prints three lines, the middle one empty, with the label
        // on the first only.
        while (start < message.size()) {
            size_t end = message.find('\n', start);
            if (end == std::string::npos) end = message.size();
            std::string line;
            for (size_t k = start; k < end; k++) line += message[k] >= 32 && message[k] < 127 ? message[k] : '?';
            add(out, "%s%s\n", start == 0 ? "message      " : "             ", line.c_str());
            start = end + 1;
        }
    }
    for (int i = 0; i < escapement_instruments(player); i++) {
        add(out, "instrument %3d  %s%s\n", i + 1, shownName(escapement_instrument_name(player, i)).c_str(),
                    escapement_instrument_adlib(player, i) ? "  (AdLib: not played)" : "");
        for (int s = 0; s < escapement_samples(player, i); s++) {
            const long loop = escapement_sample_loop_length(player, i, s);
            // Names are padded to 22 columns to align the lengths; a longer name is not cut but
            // pushes the rest right.
            add(out, "  sample %3d  %-22s  %ld frames", s + 1, shownName(escapement_sample_name(player, i, s)).c_str(), escapement_sample_length(player, i, s));
            if (loop) add(out, ", loop of %ld", loop);
            add(out, "\n");
        }
    }
    return 0;
}

} // namespace

// `out` is touched only once the player is open, so a failure up to there leaves it as it was.
int infoOf(const Options& options, std::string& out) {
    if (const int status = checkInput(options)) return status;
    int status = 0;
    // The facts and the length need no sample data; the audible end needs the sound.
    escapement_player* player = openPlayer(options, status, -1, !options.audible);
    if (!player) return status;
    status = printInfo(player, options, out);
    escapement_free(player);
    return status;
}

int printInfoOf(const Options& options) {
    std::string out;
    const int status = infoOf(options, out);
    // After a failure `out` is still empty, so nothing is printed and only the status carries the
    // result.
    std::fputs(out.c_str(), stdout);
    return status;
}
