#include "tools/common/decimal.h"

#include <cstdlib>
#include <vector>

int plainDecimalDigits(const std::string& text) {
    int digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits++;
        else if (c == '.' && points == 0)
            points++;
        else
            return -1;
    }
    return digits > 0 ? digits : -1;
}

bool parseDecimal(const std::string& text, double& value, int maxDigits) {
    const int digits = plainDecimalDigits(text);
    if (digits < 0 || digits > maxDigits) return false;
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

bool parseDecimalTimes(const std::string& text, int64_t rate, int64_t& product) {
    if (plainDecimalDigits(text) < 0) return false;
    constexpr int64_t saturated = int64_t(1) << 52;
    int64_t whole = 0;
    size_t c = 0;
    for (; c < text.size() && text[c] != '.'; c++)
        whole = whole >= saturated ? saturated : whole * 10 + (text[c] - '0');
    std::vector<int> fraction;
    if (c < text.size())
        for (c++; c < text.size(); c++) fraction.push_back(text[c] - '0');
    // Exact: product = whole x rate + floor(0.f x rate + 1/2). 0.f x rate + 1/2
    // is (f x rate x 2 + 10^k) / (2 x 10^k); long division of the digits of
    // f x 2 x rate by 10^k is the integer part of f x 2 x rate / 10^k.
    std::vector<int> digits(fraction.size() + 8, 0); // f x 2 x rate, least significant digit first
    const int64_t factor = rate * 2;
    int64_t carry = 0;
    size_t at = 0;
    for (size_t i = fraction.size(); i-- > 0; at++) {
        const int64_t v = fraction[i] * factor + carry;
        digits[at] = int(v % 10);
        carry = v / 10;
    }
    for (; carry; at++) {
        digits[at] = int(carry % 10);
        carry /= 10;
    }
    // Digits at positions k and up are the integer part of f x 2 x rate / 10^k.
    int64_t twice = 0; // floor(f x 2 x rate), below 2 x rate
    for (size_t i = at; i-- > fraction.size();) twice = twice * 10 + digits[i];
    const int64_t part = (twice + 1) / 2; // floor(f x rate + 1/2)
    product = whole >= saturated / rate ? saturated : whole * rate + part;
    return true;
}
