// Deterministic maths for the sample synthesiser: only +, -, *, / and exact
// library calls (floor, ldexp, frexp), so the generated song is the same byte
// for byte with any C library. Accuracy is far below one 16-bit step.
#pragma once
#include <cstdint>

namespace songgen {

constexpr double kPi = 3.14159265358979323846;

// sin(x) for any finite x, error below 1e-13.
double detSin(double x);
double detCos(double x);
// e^x for x in about -700..700.
double detExp(double x);
// log2(x) for x > 0.
double detLog2(double x);
// 2^x.
double detExp2(double x);

// Soft saturation: odd, monotonic, tends to +-1.
double softClip(double x);

// xorshift32 noise in [-1, 1); one generator per sound with its own seed.
class Noise {
public:
    explicit Noise(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    double next();

private:
    uint32_t state;
};

}  // namespace songgen
