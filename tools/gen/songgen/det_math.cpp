/*
 * Computes sines, powers, logarithms and noise with plain arithmetic and series of fixed length.
 * The functions first bring the argument into a small range where the series converges fast, then
 * undo the reduction exactly or by a symmetry. detCos and detExp only rescale or shift their
 * argument and pass it on.
 */
#include "tools/gen/songgen/det_math.h"

#include <cmath>

namespace songgen {

namespace {

// Taylor series of sin on |x| <= pi/2.
double sinSeries(double x) {
    double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k <= 11; ++k) {
        term = -term * x2 / double((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

}  // namespace

double detSin(double x) {
    const double twoPi = 2.0 * kPi;
    x -= twoPi * std::floor(x / twoPi + 0.5);  // now in [-pi, pi]
    // Mirrors about pi/2, where the sine is unchanged: 2.5 becomes about 0.64.
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    return sinSeries(x);
}

double detCos(double x) { return detSin(x + kPi / 2); }

double detExp2(double x) {
    double whole = std::floor(x);
    double fraction = x - whole;  // 0..1
    const double ln2 = 0.69314718055994530942;
    double y = fraction * ln2;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 20; ++k) {
        term = term * y / double(k);
        sum += term;
    }
    // For x = -1.5, whole is -2 and the series gives 2^0.5, so the result is 1.4142 / 4 = 0.3536.
    return std::ldexp(sum, int(whole));
}

double detExp(double x) { return detExp2(x * 1.44269504088896340736); }

double detLog2(double x) {
    int exponent = 0;
    double m = std::frexp(x, &exponent);  // m in [0.5, 1)
    // ln m = 2 atanh(z), z = (m - 1) / (m + 1) in [-1/3, 0)
    double z = (m - 1.0) / (m + 1.0);
    double z2 = z * z;
    double term = z;
    double sum = 0.0;
    for (int k = 0; k < 40; ++k) {
        sum += term / double(2 * k + 1);
        term *= z2;
    }
    return double(exponent) + 2.0 * sum * 1.44269504088896340736;
}

double softClip(double x) { return x / (1.0 + (x < 0 ? -x : x)); }

double Noise::next() {
    // A zero state would stay zero for good; the constructor replaces a zero seed.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return double(int32_t(state)) / 2147483648.0;
}

}  // namespace songgen
