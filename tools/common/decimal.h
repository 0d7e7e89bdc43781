// The one reader of the decimal numbers the tools take on their command
// lines (seconds, times, spans): plain decimal only, digits with an
// optional fraction ("90", "2.5", ".5", "5."), no sign, spaces, exponent,
// hexadecimal, infinity or NaN.
#pragma once

#include <cstdint>
#include <string>

// The count of digits of a plain decimal, or -1 for anything else.
int plainDecimalDigits(const std::string& text);

// The number as the nearest double; false for anything but a plain decimal
// of at most `maxDigits` digits.
bool parseDecimal(const std::string& text, double& value, int maxDigits = 12);

// A plain decimal of any length times `rate`, rounded to the nearest whole
// number (a half up), worked out on the digits themselves so that no length
// of fraction is lost; past 2^52 it saturates. False for anything but a
// plain decimal.
bool parseDecimalTimes(const std::string& text, int64_t rate, int64_t& product);
