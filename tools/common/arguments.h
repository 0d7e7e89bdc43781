// The values the programs' command lines share: whole numbers in a range,
// lists of channels, a place in the order list.
#pragma once

#include <cstdint>
#include <string>

// A whole number from `low` to `high`, digits only.
bool parseCount(const std::string& text, long low, long high, long& value);
// The channels a song has at most (an IT's 64).
constexpr int maxChannels = 64;
// Channels from 1 to maxChannels: "1,3-5". Bit c - 1 of the mask for channel c.
bool parseChannels(const std::string& text, uint64_t& mask);
// "ORDER" or "ORDER:ROW", both from 0 to 255 (the row 0 when not given).
bool parseOrderRow(const std::string& text, int& order, int& row);
