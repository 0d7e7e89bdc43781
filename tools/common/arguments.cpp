/*
 * Reads numbers out of command-line text: the channel and order readers cut it at its separators
 * and leave each piece to parseCount, which refuses an empty one, so "1,,3" and "5:" fail.
 */
#include "tools/common/arguments.h"

#include <cstdlib>

bool parseCount(const std::string& text, long low, long high, long& value) {
    // Nine digits, leading zeros included, fit even a 32-bit long, so atol cannot overflow.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::atol(text.c_str());
    return value >= low && value <= high;
}

bool parseChannels(const std::string& text, uint64_t& mask) {
    mask = 0;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        const std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const size_t dash = item.find('-');
        long first, last;
        if (!parseCount(item.substr(0, dash), 1, maxChannels, first)) return false;
        last = first;
        if (dash != std::string::npos && (!parseCount(item.substr(dash + 1), 1, maxChannels, last) || last < first)) return false;
        // "1,3-5" gives 0x1D; a bad later item leaves the earlier bits in the mask.
        for (long c = first; c <= last; c++) mask |= uint64_t(1) << (c - 1);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

bool parseOrderRow(const std::string& text, int& order, int& row) {
    const size_t colon = text.find(':');
    long o, r = 0;
    if (!parseCount(text.substr(0, colon), 0, 255, o) || (colon != std::string::npos && !parseCount(text.substr(colon + 1), 0, 255, r)))
        return false;
    // Stored only once both parts are good, so a failure leaves the caller's values alone.
    order = int(o);
    row = int(r);
    return true;
}
